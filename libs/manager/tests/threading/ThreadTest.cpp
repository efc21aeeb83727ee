#include "hx_test/Workers.h"

#include "threading/Thread.h"
#include "threading/ThreadObj.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

using namespace hx::threading;
using hx::test::Latch;
using hx::test::PlainThread;
using hx::test::Worker;

namespace {

// What the thread-state signal announced, and on which thread.
struct StateLog {
    std::mutex mutex;
    std::vector<std::pair<pthread_t, Thread::State>> seen;
    std::vector<pthread_t> emittedOn;
};
StateLog gStates;

void recordState(pthread_t id, Thread::State state)
{
    std::lock_guard lock(gStates.mutex);
    gStates.seen.emplace_back(id, state);
    gStates.emittedOn.push_back(pthread_self());
}

} // namespace

TEST(Thread, InternalIdsAreConsecutiveAndNeverReused)
{
    Worker first;
    Worker second;
    EXPECT_EQ(second.getInternalId(), first.getInternalId() + 1);
    EXPECT_GE(first.getInternalId(), 2);
    long firstId = first.getInternalId();
    first.FinishThread();
    Worker third;
    EXPECT_GT(third.getInternalId(), second.getInternalId());
    EXPECT_EQ(Thread::getThreadByInternalId(firstId), nullptr);
}

TEST(Thread, UnknownThreadHasNoRegisteredIdentity)
{
    EXPECT_EQ(Thread::currentThread(), nullptr);
    SmartPtr<ThreadInfo> info(new ThreadInfo);
    EXPECT_EQ(info->getInternalId(), -1);
    EXPECT_EQ(info->getThread(), nullptr);
    EXPECT_EQ(info->GetThreadObj(), nullptr);
    EXPECT_TRUE(pthread_equal(info->getSystemId(), pthread_self()));
    EXPECT_FALSE(info->isAlive());
    EXPECT_TRUE(Thread::getThreadInfo(pthread_self()).isNull());
    EXPECT_EQ(GetCurrentThreadId(), pthread_self());
    EXPECT_EQ(GetCurrentProcessID(), static_cast<int64_t>(getpid()));
}

TEST(Thread, RegisteredExactlyWhileRunning)
{
    Latch release;
    auto* plain = new PlainThread(release);
    long id = plain->getInternalId();
    pthread_t systemId = plain->getSystemId();
    EXPECT_EQ(Thread::getThreadByInternalId(id), plain);
    EXPECT_EQ(Thread::getThread(systemId), plain);
    EXPECT_TRUE(Thread::isThreadAlive(id));
    EXPECT_EQ(plain->getState(), Thread::Running);
    SmartPtr<ThreadInfo> info = Thread::getThreadInfo(systemId);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getInternalId(), id);
    EXPECT_EQ(info->GetThreadObj(), nullptr); // a plain thread is no thread object

    plain->Start(); // a second start changes nothing
    EXPECT_EQ(Thread::getThreadByInternalId(id), plain);
    release.open();
    EXPECT_EQ(plain->Join(), hx::sl_WrongState);
    EXPECT_EQ(plain->getState(), Thread::Ended);
    EXPECT_FALSE(Thread::isThreadAlive(id));
    EXPECT_FALSE(info->isAlive());
    EXPECT_EQ(Thread::getThreadByInternalId(id), nullptr);
    EXPECT_EQ(Thread::getThread(systemId), nullptr);
    delete plain;
}

TEST(Thread, JoinRefusesSelfAndBoundObjects)
{
    Worker worker;
    hx::ErrorID fromItself = hx::NoError;
    hx::test::runOn(worker, [&] { fromItself = worker.Join(); });
    EXPECT_EQ(fromItself, hx::sl_GeneralException);

    ThreadObj bound("bound", false, true);
    EXPECT_EQ(bound.Join(), hx::sl_GeneralException); // never started
    bound.AssignCurrentForeignThread();
    EXPECT_EQ(Thread::currentThread(), &bound);
    EXPECT_EQ(ThreadObj::currentThreadObj(), &bound);
    EXPECT_EQ(bound.getState(), Thread::Running);
    EXPECT_TRUE(bound.isAssigned());
    EXPECT_EQ(bound.Join(), hx::sl_GeneralException);
    bound.EndForAssignedThread();
    EXPECT_EQ(Thread::currentThread(), nullptr);
    EXPECT_EQ(bound.getState(), Thread::Ended);
}

TEST(Thread, UnregisteredThreadObjectRunsButIsNotFound)
{
    ThreadObj hidden("hidden", true, false);
    Thread* seen = &hidden;
    ThreadObj* seenObj = &hidden;
    hx::test::runOn(hidden, [&] {
        seen = Thread::currentThread();
        seenObj = ThreadObj::currentThreadObj();
    });
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(seenObj, nullptr);
    EXPECT_EQ(Thread::getThreadByInternalId(hidden.getInternalId()), nullptr);
    hidden.FinishThread();
}

TEST(Thread, StateSignalAnnouncesRunningAndEndedOnTheThreadItself)
{
    {
        std::lock_guard lock(gStates.mutex);
        gStates.seen.clear();
        gStates.emittedOn.clear();
    }
    GetThreadEvent().connect(&recordState);
    pthread_t workerId;
    {
        Worker worker;
        workerId = worker.getSystemId();
    }
    pthread_t foreignId;
    std::thread foreign([&] {
        foreignId = pthread_self();
        watchCurrentThreadEnd();
        watchCurrentThreadEnd(); // armed once
    });
    foreign.join();
    GetThreadEvent().disconnect(&recordState);

    std::lock_guard lock(gStates.mutex);
    ASSERT_EQ(gStates.seen.size(), 3u);
    EXPECT_EQ(gStates.seen[0], std::make_pair(workerId, Thread::Running));
    EXPECT_EQ(gStates.seen[1], std::make_pair(workerId, Thread::Ended));
    EXPECT_EQ(gStates.seen[2], std::make_pair(foreignId, Thread::Ended));
    EXPECT_EQ(gStates.emittedOn[0], workerId);
    EXPECT_EQ(gStates.emittedOn[1], workerId);
    EXPECT_EQ(gStates.emittedOn[2], foreignId);
}

TEST(Thread, UsageInPercent)
{
    struct Case {
        int64_t qs;
        uint64_t period;
        float percent;
    };
    for (Case c : { Case { 500000, 1000000, 50.0f }, Case { 1, 3, 33.33f }, Case { 0, 1000, 0.0f },
             Case { -1, 1000, 0.0f }, Case { 1, 20000, 0.0f }, Case { 5, 0, 0.0f } }) {
        EXPECT_FLOAT_EQ(Thread::usageInPercent(c.qs, c.period), c.percent) << c.qs << "/" << c.period;
    }
    Worker worker;
    // The first period runs from the construction, not from the clock's origin: 1000 s of work
    // within it are far more than half of it.
    EXPECT_GT(worker.cpuUsageInPercent(1000L * 1000000), 50.0f);
    EXPECT_EQ(worker.cpuUsageInPercent(Thread::UserTime), 0.0f); // not measured here
    EXPECT_EQ(worker.absoluteTimingsQs(Thread::KernelTime), -1);
    std::ostringstream line;
    worker.dumpTiming(line);
    EXPECT_NE(line.str().find("'worker', user: 0%, kernel: 0%)"), std::string::npos) << line.str();
}

TEST(ThreadInfo, PrintsItsIdentity)
{
    Worker worker;
    SmartPtr<ThreadInfo> info = worker.getInfo();
    std::ostringstream text;
    text << *info;
    std::ostringstream expected;
    expected << "ThreadInfo { sysid:" << reinterpret_cast<void*>(worker.getSystemId())
             << " id=" << worker.getInternalId() << " instance=0x" << static_cast<void*>(&worker) << "}";
    EXPECT_EQ(text.str(), expected.str());
    EXPECT_EQ(info->GetThreadObj(), &worker);
}
