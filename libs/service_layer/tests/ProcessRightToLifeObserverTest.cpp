#include "RightToLifeFixture.h"

#include "hx_test/Eventually.h"
#include "hx_test/FakeSessionProbe.h"
#include "hx_test/WakeUps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using service::ProcessRightToLifeObserver;
using namespace tavolux;
using rtl_test::RightToLife;

namespace {

// 3 when a process of its own cannot lock that file now because someone holds it, 0 when it can:
// flock(1) for a user's locks, a POSIX record lock from python3 for root's, which are record locks
// that flock(1) would not meet.
int outsideLockStatus(std::string const& file)
{
    if (::geteuid() != 0)
        return hx::test::runTool({ "flock", "-n", "-E", "3", file, "true" }).status;
    return hx::test::runTool({ "python3", "-c",
                                 "import fcntl, sys\n"
                                 "f = open(sys.argv[1])\n"
                                 "try: fcntl.lockf(f, fcntl.LOCK_SH | fcntl.LOCK_NB)\n"
                                 "except (BlockingIOError, PermissionError): sys.exit(3)\n",
                                 file })
        .status;
}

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
    EXPECT_EQ(first.runningInstances(rtl_test::cSession),
        ProcessRightToLifeObserver::PrivilegeSet { STARTED_BY_USER_AS_INTERACTIVE });

    ProcessRightToLifeObserver& second = make(STARTED_BY_USER_AS_INTERACTIVE);
    EXPECT_EQ(enforce(second), hx::hx_ApplicationAlreadyRunning);
    EXPECT_EQ(second.hasRightToLife(), hx::hx_ApplicationAlreadyRunning);
    // Taken by the first, which a later start hands over to: no folder at fault.
    EXPECT_FALSE(second.lockUnusable());
    // Another session, another name or another privilege is another lock.
    EXPECT_FALSE(service::isUsedMutex(7, rtl_test::cName, STARTED_BY_USER_AS_INTERACTIVE));
    EXPECT_EQ(enforce(make(STARTED_BY_USER_AS_INTERACTIVE, "other")), hx::NoError);
    EXPECT_EQ(enforce(make(STARTED_AS_SERVICE)), hx::NoError);

    // Another process sees the lock and cannot take it. Only root's lock files are for all to read.
    EXPECT_EQ(outsideLockStatus(lockFile(STARTED_BY_USER_AS_INTERACTIVE)), 3);
    EXPECT_EQ(hx::test::modeOf(lockFile(STARTED_BY_USER_AS_INTERACTIVE)), ::geteuid() == 0 ? 0644u : 0600u);

    // The file left behind by the first is no obstacle.
    end(first);
    EXPECT_EQ(outsideLockStatus(lockFile(STARTED_BY_USER_AS_INTERACTIVE)), 0);
    EXPECT_EQ(enforce(make(STARTED_BY_USER_AS_INTERACTIVE)), hx::NoError);
}

// Where no login session can be told (a container's processes have no audit session), a person's
// second start is refused by the first's lock, and so must find the first to hand its ID over.
TEST_F(RightToLife, WithoutALoginSessionTheSecondStartFindsTheFirst)
{
    hx::test::FakeSessionProbe probe;
    hx::test::ScopedSessionProbe const asked(&probe);
    ASSERT_EQ(hx::threading::getCurrentSessionId(), -1);
    auto const current = hx::threading::CurrentSessionId;
    ASSERT_EQ(enforce(make(STARTED_BY_USER_AS_INTERACTIVE, rtl_test::cName, current)), hx::NoError);
    ProcessRightToLifeObserver& second = make(STARTED_BY_USER_AS_INTERACTIVE, rtl_test::cName, current);
    EXPECT_EQ(enforce(second), hx::hx_ApplicationAlreadyRunning);
    EXPECT_EQ(
        second.runningInstances(current), ProcessRightToLifeObserver::PrivilegeSet { STARTED_BY_USER_AS_INTERACTIVE });
    EXPECT_TRUE(ProcessRightToLifeObserver::isProcessRunning(current, rtl_test::cName, STARTED_BY_USER_AS_INTERACTIVE));
}

TEST_F(RightToLife, ALowerRankGivesWayAtStartAndKeepsItsLock)
{
    ASSERT_EQ(enforce(make(STARTED_BY_SERVICE_AS_INTERACTIVE)), hx::NoError);
    ProcessRightToLifeObserver& user = make(STARTED_BY_USER_AS_INTERACTIVE);
    EXPECT_EQ(enforce(user), hx::hx_AccountRestriction);
    EXPECT_EQ(user.hasRightToLife(), hx::hx_AccountRestriction);
    EXPECT_TRUE(service::isUsedMutex(0, rtl_test::cName, STARTED_BY_USER_AS_INTERACTIVE));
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

// The observers of a process share one look, made on the layer timer's thread: the owner thread
// sleeps while nothing outranks them, and an observer that nothing can outrank is looked for by
// no timer at all.
TEST_F(RightToLife, OneLookServesAllObserversAndWakesNoOwner)
{
    struct Case {
        char const* name;
        std::vector<PrivilegeOfProcess> privileges; // observers of this process, in one session
        uint32_t timers; // layer-timer entries beside the timer's own
    } const cases[] = {
        { "the root service's privilege", { STARTED_AS_SERVICE }, 0 },
        { "privileges that nothing outranks", { SHUTDOWN_ALL_INSTANCES, UNDEFINED_PRIVILEGE_MODE }, 0 },
        { "two observers that may give way",
            { STARTED_BY_USER_AS_INTERACTIVE, STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE }, 1 },
    };
    std::atomic<long> owner { 0 };
    hx::test::runOn(mWorker, [&owner] { owner = long(::syscall(SYS_gettid)); });
    // A new layer timer takes its own dump timer over at its first tick.
    ASSERT_TRUE(hx::test::eventually([] { return hx::time::LayerTimer::get().activeTimers() == 1; }));
    for (Case const& c : cases) {
        uint32_t const before = hx::time::LayerTimer::get().activeTimers();
        std::atomic<int> calls { 0 };
        for (PrivilegeOfProcess const privilege : c.privileges)
            ASSERT_EQ(enforce(make(privilege), [&] { ++calls; }), hx::NoError) << c.name;
        EXPECT_TRUE(hx::test::eventually([&] {
            return hx::time::LayerTimer::get().activeTimers() == before + c.timers;
        })) << c.name
            << ": " << hx::time::LayerTimer::get().activeTimers() - before << " timers";
        uint64_t const from
            = hx::test::contextSwitchesIn(hx::test::procFile("/proc/self/task/" + std::to_string(owner) + "/status"));
        // A span to count in, not a wait for anything: more than two looks.
        hx::test::sleepMs(800);
        uint64_t const woke
            = hx::test::contextSwitchesIn(hx::test::procFile("/proc/self/task/" + std::to_string(owner) + "/status"))
            - from;
        EXPECT_LE(woke, 1u) << c.name << ": the owner thread woke " << woke << " times";
        EXPECT_EQ(calls.load(), 0) << c.name;
        hx::test::runOn(mWorker, [this] { mObservers.clear(); });
        EXPECT_TRUE(hx::test::eventually([&] { return hx::time::LayerTimer::get().activeTimers() == before; }))
            << c.name << ": the look's timer goes with the last observer";
    }
}

} // namespace
