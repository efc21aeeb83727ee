#include "mem/CachingAllocator.h"

#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using hx::mem::CachingAllocator;

struct Tagged : CachingAllocator<Tagged, 2, 16350> {
    explicit Tagged(uint32_t t) { std::memset(tag, int(t & 0xFF), sizeof tag); }
    unsigned char tag[100];
};

// Threads allocate and free from one pool at random; every object keeps its own bytes (no two
// live objects share an element) and the pool ends with nothing handed out.
TEST(CachingAllocatorThreads, ConcurrentAllocateAndFreeKeepElementsApart)
{
    constexpr int cThreads = 8;
    constexpr int cSteps = 20000;
    std::vector<std::thread> threads;
    std::vector<int> failures(cThreads, 0);
    for (int t = 0; t < cThreads; ++t) {
        threads.emplace_back([t, &failures] {
            std::mt19937 rng(uint32_t(t) + 1);
            std::vector<std::pair<Tagged*, uint32_t>> live;
            for (int step = 0; step < cSteps; ++step) {
                if (live.empty() || rng() % 100 < 55) {
                    uint32_t const tag = rng();
                    live.emplace_back(new Tagged(tag), tag);
                    continue;
                }
                size_t const i = rng() % live.size();
                auto [object, tag] = live[i];
                for (unsigned char b : object->tag)
                    failures[size_t(t)] += b != (tag & 0xFF);
                delete object;
                live[i] = live.back();
                live.pop_back();
            }
            for (auto [object, tag] : live) {
                for (unsigned char b : object->tag)
                    failures[size_t(t)] += b != (tag & 0xFF);
                delete object;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
    auto const state = Tagged::poolState();
    EXPECT_EQ(state.localAllocatedBlocks, 0);
    EXPECT_EQ(state.localAllocatedMemory, 0);
    EXPECT_EQ(state.freeElements, state.chunksHeld * state.elementsPerChunk);
    EXPECT_EQ(state.localVirtualAllocatedBlocks, state.chunksHeld * state.elementsPerChunk);
}

// Buffers built, shared, copied and dropped on several threads at once draw their atoms and
// blocks from the pools; the larger ones take runs of whole blocks under one hold of the pools.
TEST(CachingAllocatorThreads, BuffersOnManyThreadsShareThePools)
{
    std::vector<std::thread> threads;
    std::vector<int> mismatches(6, 0);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t, &mismatches] {
            std::string const text(3000 + size_t(t) * 7777, char('a' + t));
            for (int round = 0; round < 300; ++round) {
                hx::mem::MemoryAtomList buffer(text.data(), uint32_t(text.size()));
                hx::mem::MemoryAtomList copy(buffer);
                hx::mem::MemoryAtomList deep;
                buffer.copy(deep);
                std::string back;
                std::string deepBack;
                copy.read(back, copy.size());
                deep.read(deepBack, deep.size());
                mismatches[size_t(t)] += back != text || deepBack != text;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

} // namespace
