// The reconnect delay on a worker thread, as on the main thread in the program. A fake clock and
// time-out list stand in for the process's, and fire the expiry from the test's thread, the way the
// timer's thread does; one test runs on the real time-outs.
#include "FakeTimeOuts.h"

#include "domainmodel/online/impl/ConnectionReconnectService.h"

#include "hx_test/Eventually.h"
#include "hx_test/LayerTimerRelease.h"
#include "hx_test/Workers.h"
#include "time/Time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using application::dm::ConnectionReconnectService;
using Advice = ConnectionReconnectService::RECONNECT_ADVICE;
using application::test::FakeTimeOuts;

struct ReconnectTest : testing::Test {
    ReconnectTest()
    {
        run([this] { service = std::make_unique<ConnectionReconnectService>(timeOuts.clock()); });
    }
    ~ReconnectTest() override
    {
        run([this] { service.reset(); });
    }
    void run(std::function<void()> body) { hx::test::runOn(owner, std::move(body)); }
    // A callback that records its advices under `tag`.
    ConnectionReconnectService::Callback recorder(std::string const& tag)
    {
        return [this, tag](Advice advice) { calls.push_back(tag + " " + std::to_string(advice)); };
    }
    void start(std::string const& tag)
    {
        run([&] { service->start(recorder(tag)); });
    }
    // Fires the pending time-out and lets its task run on the owner thread.
    std::vector<std::string> expire()
    {
        timeOuts.fire();
        std::vector<std::string> seen;
        run([&] { seen.swap(calls); });
        return seen;
    }

    FakeTimeOuts timeOuts;
    hx::test::Worker owner { "domain model" };
    std::unique_ptr<ConnectionReconnectService> service;
    std::vector<std::string> calls; // on the owner thread
};

} // namespace

TEST_F(ReconnectTest, TwoStartsGiveOneTimeOutAndOnlyTheFirstCallback)
{
    start("first");
    start("second");
    EXPECT_EQ(timeOuts.started,
        std::vector<std::string> { "500 application::dm::ConnectionReconnectService::createAndStartTimer (Line 48)" });
    EXPECT_EQ(expire(), std::vector<std::string> { "first 0" });
    run([&] { EXPECT_FALSE(service->isPending()); });
    // Idle again: the next start runs with its own callback.
    start("third");
    EXPECT_EQ(expire(), std::vector<std::string> { "third 0" });
    EXPECT_EQ(timeOuts.started.size(), 2u);
}

// One object through several cycles: whether clearing is due, and the advice at each expiry, by
// the time since it was made; a reset may come between.
TEST_F(ReconnectTest, AdvisesClearingOnlyAfterTheWindowAndStartsANewOne)
{
    struct Step {
        char const* what;
        uint64_t advanceMs;
        bool due;
        bool reset;
        Advice advice;
    };
    using R = ConnectionReconnectService;
    std::vector<Step> const steps {
        { "soon after construction", 500, false, false, R::RECONNECT },
        { "exactly at the deadline", 59500, false, false, R::RECONNECT },
        { "one ms past the deadline", 1, true, false, R::CLEAR_CACHE_AND_RECONNECT },
        { "the new window starts at that expiry", 60000, false, false, R::RECONNECT },
        { "and ends 60000 ms after it", 1, true, false, R::CLEAR_CACHE_AND_RECONNECT },
        { "a reset when clearing is due", 60001, true, true, R::RECONNECT },
        { "the reset's window ends", 60001, true, false, R::CLEAR_CACHE_AND_RECONNECT },
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        start("cb");
        timeOuts.advance(step.advanceMs);
        run([&] {
            EXPECT_EQ(service->shouldClearConnectionCacheBeforeReconnect(), step.due);
            // Asking changes nothing.
            EXPECT_EQ(service->shouldClearConnectionCacheBeforeReconnect(), step.due);
            if (step.reset) {
                service->resetClearConnectionCache();
                EXPECT_FALSE(service->shouldClearConnectionCacheBeforeReconnect());
            }
        });
        EXPECT_EQ(expire(), std::vector<std::string> { "cb " + std::to_string(step.advice) });
    }
}

TEST_F(ReconnectTest, StopTimerWhileIdleDoesNothing)
{
    run([&] {
        service->stopTimer();
        EXPECT_EQ(service->getCurrentTimeOutDuration(), 500);
    });
    EXPECT_EQ(timeOuts.stops, 0);
    start("cb");
    EXPECT_EQ(expire(), std::vector<std::string> { "cb 0" });
}

// Each row ends a pending time-out one way, before it fires or while its task is on the way (fired
// on the timer's thread, not yet run on the owner's); no callback follows in either case.
TEST_F(ReconnectTest, NoCallbackAfterStopTimerOrDestruction)
{
    struct Case {
        char const* what;
        bool destroy;
        bool alreadyFired;
    };
    std::vector<Case> const cases {
        { "stopTimer before the expiry", false, false },
        { "stopTimer racing the expiry", false, true },
        { "destruction before the expiry", true, false },
        { "destruction racing the expiry", true, true },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        run([&] { service = std::make_unique<ConnectionReconnectService>(timeOuts.clock()); });
        start("ended");
        run([&] {
            if (c.alreadyFired)
                timeOuts.fireElsewhere(); // its task runs after this one
            if (c.destroy)
                service.reset();
            else
                service->stopTimer();
        });
        EXPECT_EQ(timeOuts.pending(), 0u);
        run([] {});
        run([&] { EXPECT_TRUE(calls.empty()) << calls.front(); });
        if (c.destroy)
            continue;
        // A start after the stop runs a new time-out with the new callback.
        start("next");
        EXPECT_EQ(expire(), std::vector<std::string> { "next 0" });
    }
}

TEST(ReconnectOnRealTimeOuts, CallsBackOnTheOwnerThreadNoEarlierThanTheDelay)
{
    hx::test::Worker owner { "domain model" };
    std::unique_ptr<ConnectionReconnectService> service;
    std::atomic<int> advices { 0 };
    std::atomic<bool> onOwner { false };
    std::atomic<uint64_t> calledAt { 0 };
    pthread_t ownerThread {};
    uint64_t startedAt = 0;
    hx::test::runOn(owner, [&] {
        ownerThread = pthread_self();
        service = std::make_unique<ConnectionReconnectService>();
        startedAt = hx::time::time_ms();
        service->start([&](ConnectionReconnectService::RECONNECT_ADVICE advice) {
            onOwner = pthread_equal(pthread_self(), ownerThread) != 0;
            calledAt = hx::time::time_ms();
            advices += 1 + advice;
        });
    });
    ASSERT_TRUE(hx::test::eventually([&] { return advices.load() > 0; }, 10000));
    EXPECT_EQ(advices.load(), 1) << "one callback, advice 0";
    EXPECT_TRUE(onOwner.load());
    EXPECT_GE(calledAt.load() - startedAt, uint64_t(ConnectionReconnectService::cReconnectTimeoutMs));
    hx::test::runOn(owner, [&] {
        EXPECT_FALSE(service->isPending());
        service.reset();
    });
}
