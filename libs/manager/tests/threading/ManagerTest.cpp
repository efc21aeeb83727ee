#include "manager.h"

#include "hx_test/Eventually.h"
#include "hx_test/Workers.h"
#include "threading/MessageLoop.h"
#include "threading/ThreadPool.h"
#include "time/LayerTimer.h"
#include "time/Time.h"
#include "time/TimeOutTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using hx::threading::ThreadPool;
using hx::time::LayerTimer;

namespace {

std::mutex gSeenLock;
std::vector<std::pair<LAYER_LIFETIME, bool>> gSeen; // phase, layer timer still there

void listener(LAYER_LIFETIME phase)
{
    std::lock_guard guard(gSeenLock);
    gSeen.emplace_back(phase, LayerTimer::instance() != nullptr);
}

std::mutex gPhaseLock;
std::vector<uint64_t> gPhaseMs; // when each phase was announced

void stampPhase(LAYER_LIFETIME)
{
    std::lock_guard guard(gPhaseLock);
    gPhaseMs.push_back(hx::time::time_ms());
}

std::atomic<int> gSlowCalls { 0 };
void slowListener(LAYER_LIFETIME)
{
    ++gSlowCalls;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Connects the slow listener for the worker's thread and answers how long the release took.
uint64_t releaseWithSlowListenerOn(hx::test::Worker& worker, uint64_t listenerWaitMs = hx::cLifetimeWaitMs)
{
    hx::getManagerLifetimeEvent()->connect(&slowListener, worker.getInfo());
    uint64_t const start = hx::time::time_ms();
    EXPECT_EQ(hx::ReleaseManager(listenerWaitMs), hx::NoError);
    uint64_t const spent = hx::time::time_ms() - start;
    hx::getManagerLifetimeEvent()->disconnect(&slowListener);
    return spent;
}

class Manager : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::lock_guard guard(gSeenLock);
        gSeen.clear();
    }
    void TearDown() override
    {
        while (hx::IsManagerInitialized())
            hx::ReleaseManager();
        hx::SaveArgcArgv(0, nullptr);
    }
};

TEST_F(Manager, StartsAndReleasesPairUp)
{
    int const count = hx::gCountManagerInitializations.load();
    EXPECT_EQ(hx::ReleaseManager(), hx::hx_LibIsNotInitialized);
    EXPECT_EQ(hx::InitializeManager(false, 0, nullptr), hx::NoError);
    EXPECT_EQ(hx::InitializeManager(false, 0, nullptr), hx::NoError);
    EXPECT_EQ(hx::gCountManagerInitializations.load(), count + 1);
    ASSERT_NE(LayerTimer::instance(), nullptr);
    ASSERT_NE(ThreadPool::instance(), nullptr);
    EXPECT_EQ(ThreadPool::managerInitializations(), count + 1);
    hx::getManagerLifetimeEvent()->connect(&listener);

    EXPECT_EQ(hx::ReleaseManager(), hx::hx_LibIsNotInitialized);
    EXPECT_TRUE(hx::IsManagerInitialized());
    EXPECT_NE(LayerTimer::instance(), nullptr);
    {
        std::lock_guard guard(gSeenLock);
        EXPECT_TRUE(gSeen.empty());
    }

    EXPECT_EQ(hx::ReleaseManager(), hx::NoError);
    EXPECT_FALSE(hx::IsManagerInitialized());
    EXPECT_EQ(LayerTimer::instance(), nullptr);
    EXPECT_EQ(ThreadPool::instance(), nullptr);
    EXPECT_EQ(hx::ReleaseManager(), hx::hx_LibIsNotInitialized);
    hx::getManagerLifetimeEvent()->disconnect(&listener);
    std::lock_guard guard(gSeenLock);
    EXPECT_EQ(gSeen,
        (std::vector<std::pair<LAYER_LIFETIME, bool>> {
            { LAYER_RELEASE_BEGINS, true }, { LAYER_RELEASE_FINISHED, false } }));
}

TEST_F(Manager, StartAfterReleaseMakesFreshServices)
{
    hx::InitializeManager(false, 0, nullptr);
    hx::ReleaseManager();
    int const count = hx::gCountManagerInitializations.load();
    hx::InitializeManager(false, 0, nullptr);
    EXPECT_EQ(hx::gCountManagerInitializations.load(), count + 1);
    EXPECT_EQ(LayerTimer::managerInitializations(), count + 1);
    EXPECT_TRUE(LayerTimer::createdBySingleton());
    EXPECT_NE(LayerTimer::instance(), nullptr);
}

TEST_F(Manager, StartBindsTheCallingThreadToTheMessageLoop)
{
    EXPECT_EQ(hx::threading::ThreadObj::currentThreadObj(), nullptr);
    hx::InitializeManager(false, 0, nullptr);
    ASSERT_NE(hx::MessageLoop::instance(), nullptr);
    EXPECT_EQ(hx::threading::ThreadObj::currentThreadObj(), hx::MessageLoop::instance());

    // The loop runs until a task stops it, and its code comes back.
    SmartPtr<hx::threading::CountableEvent> started(new hx::threading::CountableEvent(1));
    started->incrementTicks();
    hx::MessageLoop::instance()->post(hx::test::task([] { hx::MessageLoop::instance()->Stop(hx::hx_Quit); }));
    EXPECT_EQ(hx::AutoStartMessageLoop(started), hx::hx_Quit);
    EXPECT_EQ(started->ticks(), 0);

    hx::ReleaseManager();
    EXPECT_EQ(hx::MessageLoop::instance(), nullptr);
    EXPECT_EQ(hx::threading::ThreadObj::currentThreadObj(), nullptr);
}

TEST_F(Manager, SavedArgumentsStayUnlessNewOnesAreGiven)
{
    char program[] = "prog";
    char option[] = "--x";
    char* saved[] = { program, option, nullptr };
    hx::SaveArgcArgv(2, saved);
    hx::InitializeManager(false, 0, nullptr);
    EXPECT_EQ(hx::GetArgc(), 2);
    EXPECT_EQ(hx::GetArgv(), saved);
    hx::ReleaseManager();
    char* other[] = { program, nullptr };
    hx::InitializeManager(false, 1, other);
    EXPECT_EQ(hx::GetArgc(), 1);
    EXPECT_EQ(hx::GetArgv(), other);
}

TEST_F(Manager, ReleaseWaitsForListenersOnOtherThreads)
{
    hx::test::Worker worker;
    gSlowCalls = 0;
    hx::InitializeManager(false, 0, nullptr);
    uint64_t const spent = releaseWithSlowListenerOn(worker);
    EXPECT_EQ(gSlowCalls.load(), 2);
    EXPECT_GE(spent, 400u);
    // Neither phase ran into its bound.
    EXPECT_LT(spent, hx::cLifetimeWaitMs);
}

// The last time-out's tick asks for the layer timer on its way out, while the release may already
// be ending the timer thread.
TEST_F(Manager, ReleaseWhileTheLastTimeOutsTickRunsEnds)
{
    hx::InitializeManager(false, 0, nullptr);
    LayerTimer* timer = LayerTimer::instance();
    hx::test::Latch fired;
    hx::time::TimeOutTimer::start(
        0,
        [&] {
            fired.open();
            // Keeps the tick going until the release asks the timer thread to finish.
            hx::test::eventually([timer] { return timer->receivedFinish(); });
        },
        "last");
    fired.wait();
    hx::test::returnsWithin(60000, "the release", [] { EXPECT_EQ(hx::ReleaseManager(), hx::NoError); });
    EXPECT_EQ(LayerTimer::instance(), nullptr);
    EXPECT_FALSE(hx::time::TimeOutTimer::isRegistered());
}

// A listener whose thread never runs the delivery holds each phase up for the 5 s bound only. Each
// phase is timed from its own announcement, which a listener on the releasing thread hears at once.
TEST_F(Manager, ReleaseWithAListenerThatNeverAnswersIsBounded)
{
    // Far below the default bound, so a release that ignored the asked bound fails the upper checks.
    uint64_t const limitMs = 150;
    uint64_t const slackMs = 2000;
    hx::test::Latch block;
    hx::test::Worker worker;
    worker.post(hx::test::task([&] { block.wait(); }));
    hx::InitializeManager(false, 0, nullptr);
    {
        std::lock_guard guard(gPhaseLock);
        gPhaseMs.clear();
    }
    hx::getManagerLifetimeEvent()->connect(&stampPhase);
    uint64_t const spent = releaseWithSlowListenerOn(worker, limitMs);
    uint64_t const returned = hx::time::time_ms();
    hx::getManagerLifetimeEvent()->disconnect(&stampPhase);
    block.open();
    std::lock_guard guard(gPhaseLock);
    ASSERT_EQ(gPhaseMs.size(), 2u);
    EXPECT_GE(spent, 2 * limitMs);
    // The first phase also ends the services; the second only waits.
    EXPECT_GE(gPhaseMs[1] - gPhaseMs[0], limitMs);
    EXPECT_LT(gPhaseMs[1] - gPhaseMs[0], limitMs + slackMs);
    EXPECT_GE(returned - gPhaseMs[1], limitMs);
    EXPECT_LT(returned - gPhaseMs[1], limitMs + slackMs);
}

} // namespace
