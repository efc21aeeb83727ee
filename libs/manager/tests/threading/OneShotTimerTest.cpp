/*
 * Checks that a one-shot timer calls back once, on the thread that started it and not before its
 * time, and that restarting, stopping or destroying it cancels the earlier call. The tests start
 * timers inside worker tasks and record the calls in the fixture. To show that a call did not
 * happen, they wait until the global time-out list is empty or further ticks have run, then send
 * an empty task through the worker's queue.
 */
#include "time/OneShotTimer.h"
#include "time/LayerTimer.h"
#include "time/Time.h"
#include "time/TimeOutTimer.h"

#include "TicksRun.h"

#include "hx_test/Eventually.h"
#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

using hx::test::eventually;
using hx::test::runOn;
using hx::time::LayerTimer;
using hx::time::OneShotTimer;
using hx::time::TimeOutTimer;

namespace {

class OneShot : public ::testing::Test {
protected:
    // Releases the layer timer after each test, so that none carries its state into the next.
    void TearDown() override { LayerTimer::releaseSingleton(); }

    // What the calls did, in order, by name.
    std::vector<std::string> calls()
    {
        std::lock_guard guard(mLock);
        return mCalls;
    }
    // The returned callable fills the three vectors under one lock, so the same index in each
    // describes the same call. It keeps a pointer to the fixture, which must outlive the timers.
    std::function<void()> record(std::string const& name)
    {
        return [this, name] {
            std::lock_guard guard(mLock);
            mCalls.push_back(name);
            mThreads.push_back(pthread_self());
            mAtMs.push_back(hx::time::time_ms());
        };
    }
    // Two more layer-timer ticks: a time-out that was due would have been queued by then.
    static void twoMoreTicks() { ASSERT_TRUE(hx::test::awaitTicksRun(LayerTimer::get(), 2)); }
    static bool noTimeOutPending()
    {
        // The list is shared with the code that expires time-outs, so even the check for emptiness
        // needs its lock.
        hx::threading::ScopedLock guard(TimeOutTimer::gTimeOutList);
        return TimeOutTimer::gTimeOutList.empty();
    }

    std::mutex mLock;
    std::vector<std::string> mCalls;
    std::vector<pthread_t> mThreads;
    std::vector<uint64_t> mAtMs;
};

TEST_F(OneShot, CallsOnceOnTheStartingThreadAndNeverEarly)
{
    hx::test::Worker worker("owner");
    OneShotTimer timer;
    uint64_t startedMs = 0;
    runOn(worker, [&] {
        startedMs = hx::time::time_ms();
        timer.start(50, record("due"), "due");
        EXPECT_TRUE(timer.isPending());
    });
    ASSERT_TRUE(eventually([&] { return calls().size() == 1; }));
    twoMoreTicks();
    runOn(worker, [&] { EXPECT_FALSE(timer.isPending()); });
    // calls() takes this same non-recursive mutex, so from here on the vectors are read directly.
    std::lock_guard guard(mLock);
    EXPECT_EQ(mCalls, std::vector<std::string> { "due" });
    EXPECT_TRUE(pthread_equal(mThreads[0], worker.getSystemId()));
    // The start time was taken before start(), so 50 ms after it is a true lower bound; lateness
    // is not checked.
    EXPECT_GE(mAtMs[0], startedMs + 50);
}

TEST_F(OneShot, StartingAgainReplacesThePendingCallAndStopCancelsIt)
{
    hx::test::Worker worker;
    OneShotTimer timer;
    runOn(worker, [&] {
        timer.start(20, record("replaced"), "first");
        timer.start(20, record("kept"), "second");
    });
    // Wait for the second call to run first, or the third start would replace it as well.
    ASSERT_TRUE(eventually([&] { return !calls().empty(); }));
    runOn(worker, [&] {
        timer.start(20, record("stopped"), "third");
        timer.stop();
        EXPECT_FALSE(timer.isPending());
    });
    ASSERT_TRUE(eventually([] { return noTimeOutPending(); }));
    twoMoreTicks();
    runOn(worker, [] {});
    EXPECT_EQ(calls(), std::vector<std::string> { "kept" });
}

// The time-out has come and its call waits in the owner's queue behind the running task; the
// task then cancels the timer, by stop or by destroying it.
TEST_F(OneShot, ACallAlreadyQueuedNeverRunsAfterStopOrDestruction)
{
    for (bool destroy : { false, true }) {
        SCOPED_TRACE(destroy ? "destroyed" : "stopped");
        hx::test::Worker worker;
        auto timer = std::make_unique<OneShotTimer>();
        runOn(worker, [&] {
            timer->start(0, record("late"), "queued");
            ASSERT_TRUE(eventually([] { return noTimeOutPending(); }));
            if (destroy)
                timer.reset();
            else
                timer->stop();
        });
        // A queued call would run ahead of this empty task, so an empty record now means it was
        // dropped.
        runOn(worker, [] {});
        EXPECT_TRUE(calls().empty());
    }
}

} // namespace
