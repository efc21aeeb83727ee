#include "mem/CachingAllocator.h"

#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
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
// blocks from the pools through each thread's stock.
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

template <int Tag> struct Handed : CachingAllocator<Handed<Tag>, 2, 16350> {
    uint64_t serial = 0;
};

template <class T> void expectAllGivenBack()
{
    auto const state = T::poolState();
    EXPECT_EQ(state.localAllocatedBlocks, 0);
    EXPECT_EQ(state.freeElements, state.chunksHeld * state.elementsPerChunk);
}

// One thread makes objects, another checks and drops them: the maker's stock keeps refilling from
// the pool, the dropper's keeps overflowing into it, and once both threads end every element is
// back in the pool. No object is handed out twice while it lives.
TEST(CachingAllocatorThreads, ObjectsMadeOnOneThreadAndDroppedOnAnotherGoBackToThePool)
{
    using H = Handed<1>;
    constexpr uint64_t cObjects = 50000;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<H*> queue;
    bool done = false;
    uint64_t wrong = 0;
    std::thread dropper([&] {
        uint64_t expected = 1;
        for (;;) {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return !queue.empty() || done; });
            if (queue.empty())
                return;
            H* object = queue.front();
            queue.pop_front();
            lock.unlock();
            wrong += object->serial != expected++;
            delete object;
        }
    });
    std::thread maker([&] {
        for (uint64_t i = 1; i <= cObjects; ++i) {
            H* object = new H;
            object->serial = i;
            std::lock_guard lock(mutex);
            queue.push_back(object);
            ready.notify_one();
        }
        std::lock_guard lock(mutex);
        done = true;
        ready.notify_one();
    });
    maker.join();
    dropper.join();
    EXPECT_EQ(wrong, 0u);
    expectAllGivenBack<H>();
}

// A thread-local object made before the thread's first allocation is destroyed after the thread's
// stock went back; what it releases then goes straight to the pool.
TEST(CachingAllocatorThreads, AReleaseAfterTheStockWentBackGoesToThePool)
{
    using H = Handed<2>;
    struct Holder {
        ~Holder()
        {
            for (H* object : objects)
                delete object;
        }
        std::vector<H*> objects;
    };
    std::thread thread([] {
        thread_local Holder holder;
        for (int i = 0; i < 3; ++i)
            holder.objects.push_back(new H);
        delete new H;
    });
    thread.join();
    expectAllGivenBack<H>();
}

// Releases on one thread fill its stock only up to about 96 KiB of elements; the rest goes back.
TEST(CachingAllocatorThreads, AThreadKeepsFewLargeElements)
{
    struct Large : CachingAllocator<Large, 4, 32700> {
        unsigned char payload[8140];
    };
    std::thread thread([] {
        std::vector<Large*> objects;
        for (int i = 0; i < 100; ++i)
            objects.push_back(new Large);
        for (Large* object : objects)
            delete object;
        EXPECT_LE(Large::poolState().localAllocatedBlocks, int32_t(Large::cMostStockBytes / sizeof(Large)));
        EXPECT_GT(Large::poolState().freeElements, 0);
    });
    thread.join();
    expectAllGivenBack<Large>();
}

} // namespace
