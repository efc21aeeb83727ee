#include "hx_test/Workers.h"

#include "threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace hx::threading;
using hx::ISingleton;
using hx::test::Latch;
using hx::test::task;

namespace {

// Threads of this process whose system name is `name`, read back from /proc.
int threadsNamed(std::string const& name)
{
    int count = 0;
    for (auto const& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) {
            ++count;
        }
    }
    return count;
}

std::string currentThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

} // namespace

TEST(ThreadPool, FirstPostStartsOneNamedHelper)
{
    ThreadPool pool(16);
    EXPECT_EQ(pool.NumberThreads(), std::make_pair(0u, 0u));
    std::string ranOn;
    SmartPtr<CountableEvent> done(new CountableEvent(1));
    pool.post(task([&] { ranOn = currentThreadName(); }, done));
    EXPECT_EQ(WaitForObject(done, cInfinite), 1);
    EXPECT_EQ(ranOn, "ThreadPool_0");
    EXPECT_EQ(pool.getNoPendingTasks(), 0u);
    EXPECT_EQ(pool.NumberThreads().first + pool.NumberThreads().second, 1u);
}

TEST(ThreadPool, SeventeenBlockingTasksGiveSixteenHelpersAndTheLastRunsWhenOneIsFree)
{
    // Declared before the pool: the helpers may still be leaving their waits when it goes.
    std::vector<std::unique_ptr<Latch>> releases;
    ThreadPool pool(16);
    SmartPtr<CountableEvent> started(new CountableEvent(1));
    started->incrementTicks(); // held until every task is posted
    for (int i = 0; i < 16; ++i) {
        releases.push_back(std::make_unique<Latch>());
        started->incrementTicks();
        Latch* release = releases.back().get();
        pool.post(task([release, started] {
            started->DecrementTicks();
            release->wait();
        }));
    }
    started->DecrementTicks();
    EXPECT_EQ(WaitForObject(started, cInfinite), 1); // all 16 run at once
    SmartPtr<CountableEvent> seventeenth(new CountableEvent(17));
    pool.post(task([] {}, seventeenth));

    EXPECT_EQ(threadsNamed("ThreadPool_0"), 16);
    EXPECT_EQ(pool.NumberThreads(), std::make_pair(16u, 0u));
    EXPECT_EQ(pool.getNoPendingTasks(), 1u);
    EXPECT_EQ(seventeenth->ticks(), 1);

    releases[5]->open();
    EXPECT_EQ(WaitForObject(seventeenth, cInfinite), 17);
    EXPECT_EQ(pool.getNoPendingTasks(), 0u);
    EXPECT_EQ(threadsNamed("ThreadPool_0"), 16);
    for (auto& release : releases) {
        release->open();
    }
}

TEST(ThreadPool, APostThatFindsTheHelperBusyStartsAnother)
{
    Latch release;
    ThreadPool pool(16);
    SmartPtr<CountableEvent> firstStarted(new CountableEvent(1));
    firstStarted->incrementTicks();
    pool.post(task([&] {
        firstStarted->DecrementTicks();
        release.wait();
    }));
    WaitForObject(firstStarted, cInfinite);
    SmartPtr<CountableEvent> second(new CountableEvent(2));
    pool.post(task([] {}, second));
    EXPECT_EQ(WaitForObject(second, cInfinite), 2);
    auto counts = pool.NumberThreads();
    EXPECT_EQ(counts.first + counts.second, 2u);
    EXPECT_GE(counts.first, 1u);
    release.open();
}

TEST(ThreadPool, WakeWithoutQueueingAndIdleCounts)
{
    ThreadPool pool(4);
    pool.post(nullptr, false); // starts a helper, queues nothing
    EXPECT_EQ(pool.getNoPendingTasks(), 0u);
    SmartPtr<CountableEvent> done(new CountableEvent(1));
    pool.post(task([] {}, done));
    WaitForObject(done, cInfinite);
    // Each helper is idle once it has found the queue empty.
    for (auto start = std::chrono::steady_clock::now(); pool.NumberThreads().first != 0;) {
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        std::this_thread::yield();
    }
    auto counts = pool.NumberThreads();
    EXPECT_EQ(counts.first, 0u);
    EXPECT_GE(counts.second, 1u);
    EXPECT_LE(counts.second, 2u);
}

TEST(ThreadPool, ATaskPostedWhileTheOnlyHelperGoesIdleStillRuns)
{
    // One helper, and a chain: each task's last step lets the poster post the next one, so every
    // post races with the helper going idle. No further post comes to wake a helper that missed
    // a task, so a task left behind stops the chain and the wait times out.
    static constexpr int cRounds = 8000;
    // Declared before the pool: the helper may still be inside the last task when the test ends,
    // and the pool's end waits for it.
    std::atomic<int> next { 0 };
    SmartPtr<CountableEvent> done(new CountableEvent(3));
    done->incrementTicks();
    ThreadPool pool(1);
    std::thread poster([&] {
        for (int round = 0; round < cRounds; ++round) {
            while (next.load() < round) {
                std::this_thread::yield(); // leaves the helper a core on a crowded machine
            }
            // A varying pause sweeps the post across the moment the helper goes idle.
            for (int spin = 0; spin < round % 41; ++spin) {
                asm volatile("" ::: "memory");
            }
            SmartPtr<hx::delegate::Foo_w_ArgsBase> link = task([&next, done, round] {
                if (round == cRounds - 1) {
                    done->DecrementTicks();
                }
                next.store(round + 1);
            });
            pool.post(link);
        }
    });
    // Only a chain that stops moving fails; a slow machine merely takes longer.
    EVENT result = cEventTimeout;
    for (int progress = -1; result != 3 && next.load() != progress;) {
        progress = next.load();
        result = WaitForObject(done, 30000);
    }
    EXPECT_EQ(result, 3) << "the chain stopped after " << next.load() << " of " << cRounds << " tasks";
    next.store(cRounds); // lets a stalled poster end
    poster.join();
}

TEST(ThreadPool, ManyPostersAllTasksRun)
{
    ThreadPool pool(2);
    SmartPtr<CountableEvent> done(new CountableEvent(3));
    std::atomic<int> ran { 0 };
    std::vector<std::thread> posters;
    for (int p = 0; p < 4; ++p) {
        posters.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                pool.post(task([&] { ran.fetch_add(1); }, done));
            }
        });
    }
    for (auto& poster : posters) {
        poster.join();
    }
    EXPECT_EQ(WaitForObject(done, 20000), 3);
    EXPECT_EQ(ran.load(), 20000);
}

TEST(ThreadPool, TasksLeftAtDeletionAreReleasedUnrun)
{
    bool ran = false;
    SmartPtr<CountableEvent> queued(new CountableEvent(1));
    {
        ThreadPool pool(1);
        Latch started;
        // Runs until the pool tells its helper to finish; the helper then takes no further task.
        pool.post(task([&] {
            started.open();
            while (!ThreadObj::currentThreadObj()->receivedFinish()) {
                std::this_thread::yield();
            }
        }));
        started.wait();
        pool.post(task([&] { ran = true; }, queued));
        EXPECT_EQ(pool.getNoPendingTasks(), 1u);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(queued->ticks(), 1); // not lowered: it never ran
}

TEST(ThreadPool, SingletonAccessorCreatesOnePoolAndANewOneAfterRelease)
{
    EXPECT_EQ(ISingleton<ThreadPool>::instance(), nullptr);
    SmartPtr<CountableEvent> done(new CountableEvent(1));
    post2pool(task([] {}, done));
    ThreadPool* first = ISingleton<ThreadPool>::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(ISingleton<ThreadPool>::createdBySingleton());
    EXPECT_EQ(ISingleton<ThreadPool>::getSingleton(ThreadPool::cDefaultMaximum), first);
    WaitForObject(done, cInfinite);
    ISingleton<ThreadPool>::releaseSingleton();
    EXPECT_EQ(ISingleton<ThreadPool>::instance(), nullptr);
    EXPECT_FALSE(ISingleton<ThreadPool>::createdBySingleton());

    // A pool made directly becomes the singleton while it lives and is not deleted by release.
    {
        ThreadPool direct(3);
        EXPECT_EQ(ISingleton<ThreadPool>::instance(), &direct);
        EXPECT_FALSE(ISingleton<ThreadPool>::createdBySingleton());
        post2pool(&direct, task([] {}, done));
        WaitForObject(done, cInfinite);
    }
    EXPECT_EQ(ISingleton<ThreadPool>::instance(), nullptr);
}
