#include "time/PeriodicTimer.h"
#include "time/TimeOutTimer.h"

#include "Workers.h"
#include "time/Time.h"

#include "Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using hx::time::LayerTimer;
using hx::time::PeriodicTimer;
using hx::time::TimeOutTimer;

namespace {

using hx::test::eventually;
using hx::test::sleepMs;

// The process's layer timer lives for one test.
class Timers : public ::testing::Test {
protected:
    void TearDown() override { LayerTimer::releaseSingleton(); }
};

// A task for the worker that records when it ran.
struct Recorder {
    std::mutex lock;
    std::vector<uint64_t> times;
    std::vector<uint32_t> ticks;
    std::atomic<int> running { 0 };
    int workMs = 0;

    SmartPtr<hx::delegate::Foo_w_ArgsBase> task(hx::test::Worker& worker)
    {
        SmartPtr<hx::delegate::Foo_w_ArgsBase> made = hx::test::task([this] {
            ++running;
            if (workMs)
                sleepMs(workMs);
            std::lock_guard guard(lock);
            times.push_back(hx::time::time_ms());
            ticks.push_back(LayerTimer::get().tickCount());
            --running;
        });
        made->setThreadContext(worker.getInfo());
        return made;
    }
    size_t count()
    {
        std::lock_guard guard(lock);
        return times.size();
    }
};

TEST_F(Timers, PeriodicTaskRunsAtOnceAndThenEveryPeriodOnItsThread)
{
    Recorder recorder;
    hx::test::Worker worker;
    PeriodicTimer timer;
    timer.start(recorder.task(worker), 100, "periodic", LayerTimer::QP_NORMAL);
    // The first posting is made by start itself.
    EXPECT_GE(size_t(timer.inFlight()) + recorder.count(), 1u);
    EXPECT_TRUE(timer.isRunning());
    ASSERT_TRUE(eventually([&] { return recorder.count() >= 5; }));
    timer.awaitLastCallAndStop();
    EXPECT_FALSE(timer.isRunning());
    std::lock_guard guard(recorder.lock);
    // 100 ms are 6 ticks of 16 ms; a call may run a tick late, never earlier.
    size_t const last = recorder.ticks.size() - 1;
    EXPECT_NEAR(double(recorder.ticks[last] - recorder.ticks[1]), 6.0 * double(last - 1), 1.0);
}

TEST_F(Timers, AwaitLastCallWaitsForAPostingInFlight)
{
    Recorder recorder;
    recorder.workMs = 150;
    hx::test::Worker worker;
    PeriodicTimer timer;
    timer.start(recorder.task(worker), 1000, "slow", LayerTimer::QP_NORMAL);
    ASSERT_TRUE(eventually([&] { return recorder.running.load() == 1; }));
    timer.stopTimer();
    EXPECT_FALSE(timer.isRunning()); // stopped, although the call still runs
    EXPECT_EQ(recorder.running.load(), 1);
    timer.awaitLastCallAndStop();
    EXPECT_EQ(recorder.running.load(), 0);
    EXPECT_EQ(recorder.count(), 1u);
    EXPECT_EQ(timer.inFlight(), 0);
}

TEST_F(Timers, ChangePeriodPostsAtOnceUnlessThePeriodStays)
{
    Recorder recorder;
    hx::test::Worker worker;
    PeriodicTimer timer;
    timer.start(recorder.task(worker), 5000, "change", LayerTimer::QP_NORMAL);
    ASSERT_TRUE(eventually([&] { return recorder.count() >= 1; }));
    // A restart registers a new layer-timer entry, which takes a running number.
    auto numbersTaken = [](auto change) {
        uint32_t const before = LayerTimer::GetNextIterator(LayerTimer::QP_NORMAL, 0);
        change();
        return (LayerTimer::GetNextIterator(LayerTimer::QP_NORMAL, 0) - before - 1) & 0x3FFFF;
    };
    EXPECT_EQ(numbersTaken([&] { timer.changePeriod(5000); }), 0u);
    size_t const before = recorder.count();
    uint64_t const changed = hx::time::time_ms();
    EXPECT_EQ(numbersTaken([&] { timer.changePeriod(4000); }), 1u);
    ASSERT_TRUE(eventually([&] { return recorder.count() > before; }));
    EXPECT_LT(hx::time::time_ms() - changed, 100u);
    EXPECT_TRUE(timer.isRunning());
}

TEST_F(Timers, DestroyingARunningTimerWaitsForItsPostings)
{
    Recorder recorder;
    recorder.workMs = 100;
    hx::test::Worker worker;
    {
        PeriodicTimer timer;
        timer.start(recorder.task(worker), 1000, "scoped", LayerTimer::QP_NORMAL);
        ASSERT_TRUE(eventually([&] { return recorder.running.load() == 1; }));
    }
    EXPECT_EQ(recorder.running.load(), 0);
    EXPECT_EQ(recorder.count(), 1u);
}

TEST_F(Timers, TimeOutsComeInDueOrderAndNeverEarly)
{
    LayerTimer::get();
    std::mutex lock;
    std::vector<std::pair<long, uint64_t>> calls;
    auto record = [&](long* id) {
        return [&, id] {
            std::lock_guard guard(lock);
            calls.emplace_back(*id, hx::time::time_ms());
        };
    };
    long first = 0, second = 0, third = 0, early = 0;
    uint64_t const start = hx::time::time_ms();
    third = TimeOutTimer::start(60, record(&third), "third");
    first = TimeOutTimer::start(30, record(&first), "first");
    second = TimeOutTimer::start(30, record(&second), "second");
    early = TimeOutTimer::start(-50, record(&early), "");
    EXPECT_EQ(first, third + 1);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(early, second + 1);
    EXPECT_TRUE(TimeOutTimer::isRegistered());
    ASSERT_TRUE(eventually([&] {
        std::lock_guard guard(lock);
        return calls.size() == 4;
    }));
    // The list's entry goes with the last time-out.
    EXPECT_TRUE(eventually([] { return !TimeOutTimer::isRegistered(); }));
    std::lock_guard guard(lock);
    EXPECT_EQ(calls[0].first, early);
    EXPECT_EQ(calls[1].first, first);
    EXPECT_EQ(calls[2].first, second);
    EXPECT_EQ(calls[3].first, third);
    EXPECT_GE(calls[1].second, start + 30);
    EXPECT_GE(calls[3].second, start + 60);
}

TEST_F(Timers, StoppedTimeOutsNeverRun)
{
    LayerTimer::get();
    std::atomic<int> calls { 0 };
    long const id = TimeOutTimer::start(
        100, [&] { ++calls; }, "stopped");
    EXPECT_TRUE(TimeOutTimer::isRegistered());
    EXPECT_TRUE(TimeOutTimer::stop(id));
    EXPECT_FALSE(TimeOutTimer::stop(id));
    EXPECT_FALSE(TimeOutTimer::isRegistered());
    sleepMs(200);
    EXPECT_EQ(calls.load(), 0);
    // A new time-out registers a new entry.
    long const again = TimeOutTimer::start(
        0, [&] { ++calls; }, "");
    EXPECT_TRUE(TimeOutTimer::isRegistered());
    ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));
    EXPECT_FALSE(TimeOutTimer::stop(again));
}

TEST_F(Timers, TimeOutsMayStartAndStopTimeOuts)
{
    LayerTimer::get();
    std::atomic<int> calls { 0 };
    std::atomic<long> victim { 0 };
    victim = TimeOutTimer::start(
        200, [&] { calls += 100; }, "victim");
    TimeOutTimer::start(
        10,
        [&] {
            TimeOutTimer::stop(victim);
            TimeOutTimer::start(
                10, [&] { ++calls; }, "nested");
        },
        "starter");
    ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));
    sleepMs(300);
    EXPECT_EQ(calls.load(), 1);
}

} // namespace
