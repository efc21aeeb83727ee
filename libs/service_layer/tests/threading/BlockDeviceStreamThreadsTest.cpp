// The file streams between threads: a block cache filled on one thread while another frees,
// touches and reads it (the ThreadSanitizer build runs these too), and the file streams' worker
// thread, which lives from its first use to the release of the serialization library.
#include "Serialization.h"
#include "block_device/BlockDeviceStreamCache.h"
#include "block_device/FileWorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace block_stream_threads_test {

using service::block_device::BlockDeviceStreamCache;

TEST(BlockDeviceStreamCacheThreads, FillingWhileAnotherThreadFreesKeepsTheCount)
{
    constexpr uint32_t cBlocks = 2000;
    constexpr uint32_t cBytes = 100;
    BlockDeviceStreamCache cache;
    std::atomic<bool> filling { true };
    uint64_t freed = 0;
    std::thread trimmer([&] {
        while (filling) {
            freed += cache.freeContent(3 * cBytes);
            for (uint32_t block = 0; block < cBlocks; block += 97) {
                cache.touch(block);
                hx::threading::ScopedLock hold(cache);
                if (SmartPtr<BlockDeviceStreamCache::DataChunk> chunk = cache.find(block)) {
                    EXPECT_LE(chunk->mData.size(), 2 * cBytes);
                }
            }
        }
    });
    std::vector<uint8_t> const bytes(cBytes, 0x5A);
    for (uint32_t block = 0; block < cBlocks; ++block) {
        hx::mem::MemoryAtomList piece(bytes.data(), cBytes);
        ASSERT_EQ(cache.append(block, piece, false, true, false), hx::NoError);
        ASSERT_EQ(cache.append(block, piece, false, false, true), hx::NoError);
    }
    filling = false;
    trimmer.join();
    EXPECT_EQ(cache.totalBytes() + freed, uint64_t(cBlocks) * 2 * cBytes);
    hx::mem::MemoryAtomList out;
    EXPECT_EQ(cache.move(out), hx::NoError);
    EXPECT_EQ(out.size() + freed, uint64_t(cBlocks) * 2 * cBytes) << "what was not freed is all still held";
}

using FileWorker = sl::WorkerThread<service::filesystem::FileRMI_WorkerThread_Type>;

TEST(FileRMIWorkerThread, NamedForTheFileStreamsAndEndedByTheRelease)
{
    EXPECT_FALSE(FileWorker::getSingleton());
    sl::InitializeSerialization();
    SmartPtr<hx::threading::ThreadObj> const worker = FileWorker::getSingleton();
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->getName(), "FileRMI_WorkerThread");
    EXPECT_EQ(FileWorker::getSingleton().get(), worker.get());
    sl::ReleaseSerialization();
    EXPECT_EQ(worker->getState(), hx::threading::Thread::Ended);
    EXPECT_FALSE(FileWorker::getSingleton());
}

} // namespace block_stream_threads_test
