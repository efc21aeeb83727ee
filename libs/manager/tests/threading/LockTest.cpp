#include "threading/Lockable.h"
#include "threading/ReaderWriterLockable.h"
#include "threading/SaveCounter.h"
#include "threading/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

using namespace hx::threading;

TEST(Lockable, RecursiveHoldIsCountedAndKnowsItsOwner)
{
    Lockable lock;
    EXPECT_FALSE(lock.isLockedByCurrentThread());
    lock.lock();
    lock.lock();
    EXPECT_EQ(lock.getLockCount(), 2);
    EXPECT_TRUE(lock.isLockedByCurrentThread());
    bool seenByOther = true;
    std::thread([&] {
        seenByOther = lock.isLockedByCurrentThread();
        EXPECT_FALSE(lock.try_lock());
    }).join();
    EXPECT_FALSE(seenByOther);
    lock.unlock();
    EXPECT_TRUE(lock.isLockedByCurrentThread());
    lock.unlock();
    EXPECT_FALSE(lock.isLockedByCurrentThread());
    EXPECT_EQ(lock.getOwner(), cNoThread);
}

TEST(Lockable, ScopedLockExcludesOtherThreadsAndAcceptsNull)
{
    CreateLockableType<std::map<int, int>> map;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&map, t] {
            for (int i = 0; i < 1000; ++i) {
                ScopedLock guard(map);
                map[i] += t;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ScopedLock nothing(static_cast<Lockable const*>(nullptr));
    EXPECT_EQ(map.size(), 1000u);
    EXPECT_EQ(map[999], 0 + 1 + 2 + 3);
}

TEST(Lockable, NestedHoldsStayExclusiveWhileOthersWait)
{
    Lockable lock;
    int64_t guarded = 0;
    bool nestedSeenRight = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                lock.lock();
                // Re-entering, also by try_lock, must not hand the lock to a waiter.
                bool again = lock.try_lock();
                lock.lock();
                nestedSeenRight = nestedSeenRight && again && lock.getLockCount() == 3;
                int64_t seen = guarded;
                lock.unlock();
                lock.unlock();
                guarded = seen + 1;
                nestedSeenRight = nestedSeenRight && lock.isLockedByCurrentThread();
                lock.unlock();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(nestedSeenRight);
    EXPECT_EQ(guarded, 4 * 2000);
    EXPECT_EQ(lock.getLockCount(), 0);
    EXPECT_EQ(lock.getOwner(), cNoThread);
}

TEST(ReaderWriterLockable, ReadIsReentrantForReaderAndWriter)
{
    ReaderWriterLockable rw;
    EXPECT_TRUE(rw.acquire_read());
    EXPECT_FALSE(rw.acquire_read());
    EXPECT_TRUE(rw.IsRdLocked());
    rw.release_read();
    EXPECT_FALSE(rw.IsRdLocked());
    // The single release gave the lock up: a writer gets it at once.
    rw.acquire_write();
    EXPECT_TRUE(rw.IsWrLocked());
    EXPECT_FALSE(rw.acquire_read());
    EXPECT_FALSE(rw.IsRdLocked());
    rw.release_write();
    EXPECT_FALSE(rw.IsWrLocked());
}

TEST(ReaderWriterLockable, WriteSideIsReleasedAtTheLastOfThreeReleases)
{
    ReaderWriterLockable rw;
    for (int i = 0; i < 3; ++i) {
        rw.acquire_write();
    }
    rw.release_write();
    rw.release_write();
    EXPECT_TRUE(rw.IsWrLocked());
    std::atomic<bool> readerIn { false };
    std::thread reader([&] {
        ScopedReadLock guard(&rw);
        readerIn = true;
    });
    // Checks an absence: the reader must still be shut out by the last write level.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(readerIn.load());
    rw.release_write();
    reader.join();
    EXPECT_TRUE(readerIn.load());
}

TEST(ReaderWriterLockable, ManyConcurrentReadersAreEachRecognisedOnReentry)
{
    constexpr int cReaders = 32; // well past any fixed table of reader slots
    ReaderWriterLockable rw;
    std::barrier allIn(cReaders);
    std::atomic<int> recognised { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < cReaders; ++t) {
        threads.emplace_back([&] {
            ASSERT_TRUE(rw.acquire_read());
            allIn.arrive_and_wait();
            if (!rw.acquire_read() && rw.IsRdLocked()) {
                recognised.fetch_add(1);
            }
            allIn.arrive_and_wait();
            rw.release_read();
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(recognised.load(), cReaders);
    EXPECT_EQ(rw.readerCount(), 0u);
    rw.acquire_write(); // every shared hold was given back
    rw.release_write();
}

TEST(ReaderWriterLockable, WriterExcludesReaders)
{
    ReaderWriterLockable rw;
    int value = 0;
    std::vector<std::thread> threads;
    std::atomic<int> torn { 0 };
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                ScopedWriteLock write(&rw);
                ScopedWriteLock nested(&rw);
                value += 1;
                value += 1;
            }
        });
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                ScopedReadLock read(&rw);
                if (value % 2 != 0) {
                    torn.fetch_add(1);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(value, 4 * 500 * 2);
    EXPECT_EQ(torn.load(), 0);
}

TEST(SaveCounter, AtomicAdditionsFromManyThreads)
{
    SaveCounter counter;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                counter.increment();
                counter.add(2);
                counter.decrement();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter.get(), 4u * 1000u * 2u);
}

TEST(Semaphore, TimedWaitOnEmptyQueueMarksTheTimeout)
{
    SmartPtr<Semaphore> sem(new Semaphore);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sem->Wait(100, true));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(sem->GetPendingEvents(), 1u);
    EXPECT_EQ(sem->GetNextEvent(), cEventTimeout);
    EXPECT_EQ(sem->GetNextEvent(), 0);
    EXPECT_FALSE(sem->Wait(1, false));
    EXPECT_EQ(sem->GetPendingEvents(), 0u);
}

TEST(Semaphore, ReleaseWakesAWaiterOnAnotherThreadAndLeavesTheEventQueued)
{
    Semaphore sem;
    std::thread waiter([&] { sem.Wait(); });
    sem.Release(7);
    waiter.join();
    EXPECT_FALSE(pthread_equal(sem.getOwner(), pthread_self()));
    EXPECT_TRUE(sem.Wait(0, false));
    sem.Release(0);
    sem.Release(7);
    EXPECT_EQ(sem.GetPendingEvents(7), 2u);
    EXPECT_EQ(sem.GetPendingEvents(), 3u);
    sem.Release();
    EXPECT_EQ(sem.getOwner(), cNoThread);
    EXPECT_EQ(sem.getReleaser(), pthread_self());
    EXPECT_EQ(sem.GetNextEvent(), 7);
    EXPECT_EQ(sem.GetPendingEvents(0), 2u);
}
