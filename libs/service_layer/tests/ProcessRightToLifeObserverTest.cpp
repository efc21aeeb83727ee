#include "process/ProcessRightToLifeObserver.h"

#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <pthread.h>

using service::ProcessRightToLifeObserver;
using namespace tavolux;

namespace {

constexpr auto cSession = hx::threading::SessionId1; // stands for session 0
char const* const cName = "client";

class RightToLife : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Observers end on the worker that made them.
        hx::test::runOn(mWorker, [this] { mObservers.clear(); });
        hx::time::LayerTimer::releaseSingleton();
    }

    ProcessRightToLifeObserver& make(PrivilegeOfProcess privilege, std::string const& name = cName)
    {
        hx::test::runOn(mWorker,
            [&] { mObservers.push_back(std::make_unique<ProcessRightToLifeObserver>(cSession, name, privilege)); });
        return *mObservers.back();
    }

    hx::ErrorID enforce(ProcessRightToLifeObserver& observer, ProcessRightToLifeObserver::OnRightLost lost = {})
    {
        hx::ErrorID result = hx::NoError;
        hx::test::runOn(mWorker, [&] { result = observer.tryEnforceMyRightToLife(lost); });
        return result;
    }

    std::string lockFile(PrivilegeOfProcess privilege, std::string const& name = cName) const
    {
        return mRuntime.dir() + service::specificSessionMutexName(0, name, privilege);
    }

    hx::test::TempDir mRuntime;
    hx::test::ScopedEnv mRuntimeEnv { "XDG_RUNTIME_DIR", mRuntime.path().c_str() };
    hx::test::Worker mWorker { "owner" };
    std::vector<std::unique_ptr<ProcessRightToLifeObserver>> mObservers;
};

TEST(RightToLifeNames, FileNamesFollowTheSessionNameAndPrivilege)
{
    struct Case {
        int32_t session;
        std::string name;
        PrivilegeOfProcess privilege;
        std::string expected;
    };
    Case const cases[] = {
        { 100007, "client", STARTED_BY_USER_AS_INTERACTIVE, "Session\\100007\\7371274830163958939" },
        // 31 bytes stay as they are, 32 are hashed.
        { 5, "abcdefghijkl", STARTED_AS_SERVICE, "Session\\5\\abcdefghijkl_STARTED_AS_SERVICE" },
        { -1, "x", SHUTDOWN_ALL_INSTANCES, "Session\\4294967295\\x_SHUTDOWN_ALL_INSTANCES" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(service::specificSessionMutexName(c.session, c.name, c.privilege), c.expected) << c.name;

    std::string const hashed = service::currentSessionMutexName("abcdefghijklm", STARTED_AS_SERVICE);
    EXPECT_FALSE(hashed.empty());
    EXPECT_EQ(hashed.find_first_not_of("0123456789"), std::string::npos) << hashed;
    EXPECT_NE(hashed.front(), '0');
    EXPECT_NE(service::currentSessionMutexName("x", PrivilegeOfProcess(9)),
        service::currentSessionMutexName("x", PrivilegeOfProcess(10)));
}

TEST(RightToLifeRule, HigherRanksMakeLowerOnesQuit)
{
    using Set = ProcessRightToLifeObserver::PrivilegeSet;
    struct Case {
        PrivilegeOfProcess own;
        Set running;
        bool mustQuit;
    };
    Case const cases[] = {
        { STARTED_AS_SERVICE, { SHUTDOWN_ALL_INSTANCES, STARTED_BY_SERVICE_AS_INTERACTIVE }, false },
        { SHUTDOWN_ALL_INSTANCES, { STARTED_AS_SERVICE }, false },
        { STARTED_BY_SERVICE_AS_INTERACTIVE, { SHUTDOWN_ALL_INSTANCES }, true },
        { STARTED_BY_SERVICE_AS_NON_INTERACTIVE, { SHUTDOWN_ALL_INSTANCES }, true },
        { STARTED_BY_SERVICE_AS_INTERACTIVE,
            { STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE, STARTED_BY_USER_AS_INTERACTIVE, STARTED_AS_SERVICE }, false },
        { STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE, { STARTED_BY_SERVICE_AS_NON_INTERACTIVE }, true },
        { STARTED_BY_USER_AS_INTERACTIVE, { STARTED_BY_SERVICE_AS_INTERACTIVE }, true },
        { STARTED_BY_USER_AS_INTERACTIVE, { SHUTDOWN_ALL_INSTANCES }, true },
        { STARTED_BY_USER_AS_INTERACTIVE,
            { STARTED_BY_USER_AS_INTERACTIVE, STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE, STARTED_AS_SERVICE }, false },
        { UNDEFINED_PRIVILEGE_MODE, { SHUTDOWN_ALL_INSTANCES }, false },
        { PrivilegeOfProcess(42), { SHUTDOWN_ALL_INSTANCES }, false },
    };
    for (Case const& c : cases)
        EXPECT_EQ(ProcessRightToLifeObserver::evualateMustQuit(c.running, c.own), c.mustQuit) << int(c.own);
}

TEST_F(RightToLife, ASecondInstanceOfTheSameKindIsRefusedUntilTheFirstEnds)
{
    ProcessRightToLifeObserver& first = make(STARTED_BY_USER_AS_INTERACTIVE);
    EXPECT_EQ(first.hasRightToLife(), hx::hx_ApplicationAlreadyRunning);
    ASSERT_EQ(enforce(first), hx::NoError);
    EXPECT_EQ(first.hasRightToLife(), hx::NoError);
    EXPECT_EQ(
        first.runningInstances(cSession), ProcessRightToLifeObserver::PrivilegeSet { STARTED_BY_USER_AS_INTERACTIVE });

    ProcessRightToLifeObserver& second = make(STARTED_BY_USER_AS_INTERACTIVE);
    EXPECT_EQ(enforce(second), hx::hx_ApplicationAlreadyRunning);
    EXPECT_EQ(second.hasRightToLife(), hx::hx_ApplicationAlreadyRunning);
    // Another session, another name or another privilege is another lock.
    EXPECT_FALSE(service::isUsedMutex(7, cName, STARTED_BY_USER_AS_INTERACTIVE));
    EXPECT_EQ(enforce(make(STARTED_BY_USER_AS_INTERACTIVE, "other")), hx::NoError);
    EXPECT_EQ(enforce(make(STARTED_AS_SERVICE)), hx::NoError);

    // Another process sees the lock: flock(1) cannot take it.
    EXPECT_EQ(
        hx::test::runTool({ "flock", "-n", "-E", "3", lockFile(STARTED_BY_USER_AS_INTERACTIVE), "true" }).status, 3);
    EXPECT_EQ(hx::test::modeOf(lockFile(STARTED_BY_USER_AS_INTERACTIVE)), 0600u);

    // The file left behind by the first is no obstacle.
    hx::test::runOn(mWorker, [this] { mObservers.erase(mObservers.begin()); });
    EXPECT_EQ(hx::test::runTool({ "flock", "-n", lockFile(STARTED_BY_USER_AS_INTERACTIVE), "true" }).status, 0);
    EXPECT_EQ(enforce(make(STARTED_BY_USER_AS_INTERACTIVE)), hx::NoError);
}

TEST_F(RightToLife, ALowerRankGivesWayAtStartAndKeepsItsLock)
{
    ASSERT_EQ(enforce(make(STARTED_BY_SERVICE_AS_INTERACTIVE)), hx::NoError);
    ProcessRightToLifeObserver& user = make(STARTED_BY_USER_AS_INTERACTIVE);
    EXPECT_EQ(enforce(user), hx::hx_AccountRestriction);
    EXPECT_EQ(user.hasRightToLife(), hx::hx_AccountRestriction);
    EXPECT_TRUE(service::isUsedMutex(0, cName, STARTED_BY_USER_AS_INTERACTIVE));
}

TEST_F(RightToLife, AHigherRankStartedLaterEndsTheWatchOnceOnTheOwnerThread)
{
    std::atomic<int> calls { 0 };
    std::atomic<pthread_t> caller {};
    ProcessRightToLifeObserver& user = make(STARTED_BY_USER_AS_INTERACTIVE);
    ASSERT_EQ(enforce(user,
                  [&] {
                      caller = pthread_self();
                      ++calls;
                  }),
        hx::NoError);
    // Lower or equal ranks do not disturb it.
    ASSERT_EQ(enforce(make(STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE)), hx::NoError);
    hx::test::sleepMs(800);
    EXPECT_EQ(calls, 0);

    ASSERT_EQ(enforce(make(STARTED_BY_SERVICE_AS_NON_INTERACTIVE)), hx::NoError);
    EXPECT_TRUE(hx::test::eventually([&] { return calls == 1; }, 2000));
    hx::test::sleepMs(800);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(pthread_equal(caller, mWorker.getSystemId()));
    EXPECT_EQ(user.hasRightToLife(), hx::hx_AccountRestriction);
}

TEST_F(RightToLife, AStoppedWatchReportsNothing)
{
    std::atomic<int> calls { 0 };
    ProcessRightToLifeObserver& user = make(STARTED_BY_USER_AS_INTERACTIVE);
    ASSERT_EQ(enforce(user, [&] { ++calls; }), hx::NoError);
    hx::test::runOn(mWorker, [&] { user.stopMonitoring(); });
    ASSERT_EQ(enforce(make(SHUTDOWN_ALL_INSTANCES)), hx::NoError);
    hx::test::sleepMs(800);
    EXPECT_EQ(calls, 0);
}

} // namespace
