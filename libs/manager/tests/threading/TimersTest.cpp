#include "time/PeriodicTimer.h"
#include "time/TimeOutTimer.h"

#include "hx_test/Workers.h"
#include "time/Time.h"

#include "TicksRun.h"

#include "hx_test/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <pthread.h>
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

// A task that records on which thread and at which layer-timer tick it ran. With a gate it waits
// for the gate to open before it ends.
struct Recorder {
    std::mutex lock;
    std::vector<uint32_t> ticks;
    std::vector<pthread_t> threads;
    std::atomic<int> running { 0 };
    hx::test::Latch* gate = nullptr;

    SmartPtr<hx::delegate::Foo_w_ArgsBase> task(hx::threading::Thread& target)
    {
        SmartPtr<hx::delegate::Foo_w_ArgsBase> made = hx::test::task([this] {
            ++running;
            if (gate)
                gate->wait();
            {
                std::lock_guard guard(lock);
                ticks.push_back(LayerTimer::get().tickCount());
                threads.push_back(pthread_self());
            }
            --running;
        });
        made->setThreadContext(target.getInfo());
        return made;
    }
    size_t count()
    {
        std::lock_guard guard(lock);
        return ticks.size();
    }
};

// Opens the gate from another thread a little later, while the test's own thread is blocked in a
// wait that must not end before the gate is open.
class LaterOpener {
public:
    explicit LaterOpener(hx::test::Latch& gate)
        : mThread([&gate] {
            sleepMs(100);
            gate.open();
        })
    {
    }
    ~LaterOpener() { mThread.join(); }

private:
    std::thread mThread;
};

// Waits until time_ms has passed `ms` and the layer timer has then ticked twice more: every
// time-out due by `ms` that is still pending would have been called by then.
void passDueTime(uint64_t ms)
{
    ASSERT_TRUE(eventually([ms] { return hx::time::time_ms() > ms; }));
    ASSERT_TRUE(hx::test::awaitTicksRun(LayerTimer::get(), 2));
}

// The task's thread is the layer timer's own here: a posting runs in the tick that made it, so the
// ticks of the calls are the ticks of the postings, whatever the load.
TEST_F(Timers, PeriodicTaskRunsAtOnceAndThenEveryPeriodOnItsThread)
{
    Recorder recorder;
    LayerTimer& target = LayerTimer::get();
    PeriodicTimer timer;
    timer.start(recorder.task(target), 100, "periodic", LayerTimer::QP_NORMAL);
    // The first posting is made by start itself.
    EXPECT_GE(size_t(timer.inFlight()) + recorder.count(), 1u);
    EXPECT_TRUE(timer.isRunning());
    ASSERT_TRUE(eventually([&] { return recorder.count() >= 6; }));
    timer.awaitLastCallAndStop();
    EXPECT_FALSE(timer.isRunning());
    std::lock_guard guard(recorder.lock);
    for (pthread_t thread : recorder.threads)
        EXPECT_TRUE(pthread_equal(thread, target.getSystemId()));
    // 100 ms are 6 ticks of 16 ms. The first periodic posting may share its tick with the one of
    // start, and a late tick runs only one posting: spacing is exact from the third call on.
    for (size_t i = 3; i < recorder.ticks.size(); ++i)
        EXPECT_EQ(recorder.ticks[i] - recorder.ticks[i - 1], 6u) << i;
}

// A task with nothing to do before some time (a sweep with nothing to sweep) is not posted until
// then, and then at the ticks of its period as before, so its phase stays.
TEST_F(Timers, AnIdlePeriodicTaskIsPostedAgainFromItsHintOnItsPeriodsGrid)
{
    Recorder recorder;
    LayerTimer& target = LayerTimer::get();
    PeriodicTimer timer;
    timer.start(recorder.task(target), 100, "sweep", LayerTimer::QP_NORMAL);
    ASSERT_TRUE(eventually([&] { return recorder.count() >= 3; }));
    timer.idleUntil(UINT64_MAX);
    ASSERT_TRUE(eventually([&] { return timer.inFlight() == 0; }));
    size_t const idleFrom = recorder.count();
    passDueTime(hx::time::time_ms() + 400);
    EXPECT_EQ(recorder.count(), idleFrom) << "posted while idle";
    uint64_t const dueQs = hx::time::time_qs() + 300000;
    timer.idleUntil(dueQs);
    ASSERT_TRUE(eventually([&] { return hx::time::time_qs() + 50000 > dueQs; }));
    EXPECT_EQ(recorder.count(), idleFrom) << "posted before its hint";
    ASSERT_TRUE(eventually([&] { return recorder.count() >= idleFrom + 3; }));
    timer.awaitLastCallAndStop();
    std::lock_guard guard(recorder.lock);
    // 100 ms are 6 ticks of 16 ms.
    EXPECT_EQ((recorder.ticks[idleFrom] - recorder.ticks[idleFrom - 1]) % 6, 0u) << "off its grid";
    for (size_t i = idleFrom + 1; i < recorder.ticks.size(); ++i)
        EXPECT_EQ(recorder.ticks[i] - recorder.ticks[i - 1], 6u) << i;
}

TEST_F(Timers, AwaitLastCallWaitsForAPostingInFlight)
{
    Recorder recorder;
    hx::test::Latch gate;
    recorder.gate = &gate;
    hx::test::Worker worker;
    PeriodicTimer timer;
    timer.start(recorder.task(worker), 1000, "slow", LayerTimer::QP_NORMAL);
    // Not an assertion: leaving here would leave the timer waiting for a gate nobody opens.
    EXPECT_TRUE(eventually([&] { return recorder.running.load() == 1; }));
    timer.stopTimer();
    EXPECT_FALSE(timer.isRunning()); // stopped, although the call still runs
    EXPECT_EQ(recorder.running.load(), 1);
    {
        LaterOpener opener(gate);
        timer.awaitLastCallAndStop();
        EXPECT_TRUE(gate.isOpen());
        EXPECT_EQ(recorder.running.load(), 0);
        EXPECT_EQ(timer.inFlight(), 0);
    }
    // Nothing of the timer's was left in the worker's queue.
    size_t const calls = recorder.count();
    EXPECT_GE(calls, 1u);
    hx::test::runOn(worker, [] {});
    EXPECT_EQ(recorder.count(), calls);
}

TEST_F(Timers, ChangePeriodPostsAtOnceUnlessThePeriodStays)
{
    // Periods far longer than the test. A layer-timer entry is first called at the first tick whose
    // count is a multiple of its period: on this test's new layer timer that is most of a minute
    // away, so only the postings made at once come.
    Recorder recorder;
    hx::test::Worker worker;
    PeriodicTimer timer;
    ASSERT_LT(LayerTimer::get().tickCount(), 100u) << "a layer timer of this test";
    // Everything posted so far has run, and ticks ran after it that a call of the entry could take.
    auto postingsRun = [&](size_t calls) {
        return eventually([&] { return recorder.count() >= calls && timer.inFlight() == 0; })
            && hx::test::awaitTicksRun(LayerTimer::get(), 2);
    };
    timer.start(recorder.task(worker), 60000, "change", LayerTimer::QP_NORMAL);
    ASSERT_TRUE(postingsRun(1));
    EXPECT_EQ(recorder.count(), 1u);
    // A restart registers a new layer-timer entry, which takes a running number.
    auto numbersTaken = [](auto change) {
        uint32_t const before = LayerTimer::GetNextIterator(LayerTimer::QP_NORMAL, 0);
        change();
        return (LayerTimer::GetNextIterator(LayerTimer::QP_NORMAL, 0) - before - 1) & 0x3FFFF;
    };
    EXPECT_EQ(numbersTaken([&] { timer.changePeriod(60000); }), 0u);
    EXPECT_EQ(size_t(timer.inFlight()) + recorder.count(), 1u) << "the same period posts nothing";
    EXPECT_EQ(numbersTaken([&] { timer.changePeriod(50000); }), 1u);
    // The change posts at once (running, a posting may be counted in both for a moment). In-flight
    // first: read after the count, it could miss a posting that ran in between.
    int32_t const inFlight = timer.inFlight();
    size_t const seen = recorder.count();
    EXPECT_GE(size_t(inFlight) + seen, 2u);
    ASSERT_TRUE(postingsRun(2));
    EXPECT_EQ(recorder.count(), 2u);
    EXPECT_TRUE(timer.isRunning());
}

TEST_F(Timers, DestroyingARunningTimerWaitsForItsPostings)
{
    Recorder recorder;
    hx::test::Latch gate;
    recorder.gate = &gate;
    hx::test::Worker worker;
    {
        // Goes after the timer: the gate opens only while the timer's destructor waits.
        std::optional<LaterOpener> opener;
        PeriodicTimer timer;
        timer.start(recorder.task(worker), 1000, "scoped", LayerTimer::QP_NORMAL);
        EXPECT_TRUE(eventually([&] { return recorder.running.load() == 1; }));
        opener.emplace(gate);
    }
    EXPECT_EQ(recorder.running.load(), 0);
    size_t const calls = recorder.count();
    EXPECT_GE(calls, 1u);
    hx::test::runOn(worker, [] {});
    EXPECT_EQ(recorder.count(), calls);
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
    std::vector<std::pair<long, unsigned long>> due; // the list's order and due times
    {
        // No time-out runs before the list is read back.
        hx::threading::ScopedLock list(TimeOutTimer::gTimeOutList);
        third = TimeOutTimer::start(300, record(&third), "third");
        first = TimeOutTimer::start(30, record(&first), "first");
        second = TimeOutTimer::start(30, record(&second), "second");
        early = TimeOutTimer::start(-50, record(&early), "");
        for (auto const& [when, info] : TimeOutTimer::gTimeOutList)
            due.emplace_back(info.id, when);
    }
    EXPECT_EQ(first, third + 1);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(early, second + 1);
    EXPECT_TRUE(TimeOutTimer::isRegistered());
    ASSERT_EQ(due.size(), 4u);
    // Due already, the negative delay leads; equal delays keep the order of their start.
    EXPECT_EQ(due[0].first, early);
    EXPECT_EQ(due[1].first, first);
    EXPECT_EQ(due[2].first, second);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard guard(lock);
        return calls.size() == 4;
    }));
    // The list's entry goes with the last time-out.
    EXPECT_TRUE(eventually([] { return !TimeOutTimer::isRegistered(); }));
    std::lock_guard guard(lock);
    for (size_t i = 0; i < due.size(); ++i) {
        EXPECT_EQ(calls[i].first, due[i].first) << i;
        EXPECT_GE(calls[i].second, due[i].second) << i;
    }
}

TEST_F(Timers, StoppedTimeOutsNeverRun)
{
    LayerTimer::get();
    std::atomic<int> calls { 0 };
    uint64_t const dueBy = hx::time::time_ms() + 100;
    long const id = TimeOutTimer::start(
        100, [&] { ++calls; }, "stopped");
    EXPECT_TRUE(TimeOutTimer::isRegistered());
    EXPECT_TRUE(TimeOutTimer::stop(id));
    EXPECT_FALSE(TimeOutTimer::stop(id));
    EXPECT_FALSE(TimeOutTimer::isRegistered());
    passDueTime(dueBy);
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
    uint64_t victimDueBy = 0;
    {
        // The starter is due first, and runs only once the victim's id is known.
        hx::threading::ScopedLock list(TimeOutTimer::gTimeOutList);
        TimeOutTimer::start(
            10,
            [&] {
                TimeOutTimer::stop(victim);
                TimeOutTimer::start(
                    10, [&] { ++calls; }, "nested");
            },
            "starter");
        victim = TimeOutTimer::start(
            200, [&] { calls += 100; }, "victim");
        victimDueBy = hx::time::time_ms() + 200;
    }
    ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));
    passDueTime(victimDueBy);
    EXPECT_EQ(calls.load(), 1);
}

// The time-outs pending when the layer timer goes go with it; those started afterwards run on
// the next layer timer (a registration kept from the old one would hold them back for ever).
TEST_F(Timers, TimeOutsStartedAfterTheLayerTimerWentRunOnTheNextOne)
{
    LayerTimer::get();
    std::atomic<int> calls { 0 };
    long const outlived = TimeOutTimer::start(
        60000, [&] { calls += 100; }, "outlived");
    LayerTimer::releaseSingleton();
    EXPECT_FALSE(TimeOutTimer::isRegistered());
    TimeOutTimer::start(
        10, [&] { ++calls; }, "after");
    EXPECT_TRUE(eventually([&] { return calls.load() == 1; }));
    EXPECT_FALSE(TimeOutTimer::stop(outlived)) << "dropped with its layer timer";
}

} // namespace
