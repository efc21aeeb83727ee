#include "manager.h"

#include "Workers.h"
#include "threading/MessageLoop.h"
#include "threading/ThreadPool.h"
#include "time/LayerTimer.h"
#include "time/Time.h"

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

std::atomic<int> gSlowCalls { 0 };
void slowListener(LAYER_LIFETIME)
{
    ++gSlowCalls;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Connects the slow listener for the worker's thread and answers how long the release took.
uint64_t releaseWithSlowListenerOn(hx::test::Worker& worker)
{
    hx::getManagerLifetimeEvent()->connect(&slowListener, worker.getInfo());
    uint64_t const start = hx::time::time_ms();
    EXPECT_EQ(hx::ReleaseManager(), hx::NoError);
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
    EXPECT_LT(spent, 4000u);
}

// A listener whose thread never runs the delivery holds each phase up for the 5 s bound only.
TEST_F(Manager, ReleaseWithAListenerThatNeverAnswersIsBounded)
{
    hx::test::Latch block;
    hx::test::Worker worker;
    worker.post(hx::test::task([&] { block.wait(); }));
    hx::InitializeManager(false, 0, nullptr);
    uint64_t const spent = releaseWithSlowListenerOn(worker);
    EXPECT_GE(spent, 2 * hx::cLifetimeWaitMs);
    EXPECT_LT(spent, 2 * hx::cLifetimeWaitMs + 1500);
    block.open();
}

} // namespace
