#include "delegate/TaskMemory.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace task_memory = hx::delegate::task_memory;

namespace {

struct Block {
    void* address;
    std::size_t size;
    unsigned char fill;
};

// Blocks handed from the threads that make them to the thread that frees them.
class Handover {
public:
    void put(Block block)
    {
        {
            std::lock_guard lock(mMutex);
            mBlocks.push_back(block);
        }
        mChanged.notify_one();
    }
    void finishOne()
    {
        {
            std::lock_guard lock(mMutex);
            --mProducers;
        }
        mChanged.notify_one();
    }
    // False when every producer has finished and nothing is left.
    bool take(Block& block)
    {
        std::unique_lock lock(mMutex);
        mChanged.wait(lock, [this] { return !mBlocks.empty() || mProducers == 0; });
        if (mBlocks.empty()) {
            return false;
        }
        block = mBlocks.front();
        mBlocks.pop_front();
        return true;
    }
    explicit Handover(int producers)
        : mProducers(producers)
    {
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<Block> mBlocks;
    int mProducers;
};

bool filledWith(Block const& block)
{
    auto const* bytes = static_cast<unsigned char const*>(block.address);
    for (std::size_t i = 0; i < block.size; ++i) {
        if (bytes[i] != block.fill) {
            return false;
        }
    }
    return true;
}

} // namespace

// Threads make blocks of every size class and beyond, fill them, and hand them to one thread that
// checks and frees them, as tasks travel. A block handed out twice while live, or reused before
// it was freed, shows up as a changed fill; the producers end while their caches hold blocks.
TEST(TaskMemory, BlocksMadeOnOneThreadAndFreedOnAnotherStayTheirOwnWhileLive)
{
    std::size_t const sizes[] = { 1, 24, 64, 65, 200, 512, 513, 4096 };
    constexpr int cProducers = 3;
    constexpr int cRounds = 3000;
    Handover handover(cProducers);
    std::vector<std::thread> producers;
    for (int p = 0; p < cProducers; ++p) {
        producers.emplace_back([&handover, &sizes, p] {
            std::vector<Block> kept;
            for (int round = 0; round < cRounds; ++round) {
                std::size_t const size = sizes[std::size_t(round) % std::size(sizes)];
                Block block { task_memory::allocate(size), size, static_cast<unsigned char>(p * 64 + round % 61 + 1) };
                std::memset(block.address, block.fill, size);
                // Some blocks stay with their maker and are freed there, the rest travel.
                if (round % 7 == 0) {
                    kept.push_back(block);
                } else {
                    handover.put(block);
                }
            }
            for (Block const& block : kept) {
                EXPECT_TRUE(filledWith(block)) << block.size;
                task_memory::release(block.address, block.size);
            }
            handover.finishOne();
        });
    }
    int freed = 0;
    int damaged = 0;
    std::vector<Block> live;
    Block block {};
    while (handover.take(block)) {
        // Hold a few blocks a while, so that live blocks from several threads overlap in time.
        live.push_back(block);
        if (live.size() < 40) {
            continue;
        }
        for (Block const& held : live) {
            damaged += filledWith(held) ? 0 : 1;
            task_memory::release(held.address, held.size);
            ++freed;
        }
        live.clear();
    }
    for (Block const& held : live) {
        damaged += filledWith(held) ? 0 : 1;
        task_memory::release(held.address, held.size);
        ++freed;
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    EXPECT_EQ(damaged, 0);
    EXPECT_EQ(freed, cProducers * (cRounds - (cRounds + 6) / 7));
}
