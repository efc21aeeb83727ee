/*
 * Checks the rules that say which thread or lock holder may call an object, the binding of objects
 * to threads, the posting of error changes, and the life of singletons. The lock and thread rules
 * are asked both from the test thread and from a short-lived second thread, since the answer
 * depends on who asks. The singleton tests use helper types whose destructors block or join a
 * thread, which keeps a release in progress while other calls are made against it.
 */
#include "hx_test/Eventually.h"
#include "hx_test/Workers.h"

#include "policies/CallPolicy.h"
#include "policies/Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace hx;
using namespace hx::threading;
using hx::test::runOn;
using hx::test::Worker;

namespace {

// Asks the policy from a fresh thread that holds no locks. The join comes before the return, so
// the captured references stay valid and the result is complete.
bool onOtherThread(CallPolicy const& policy)
{
    bool valid = true;
    std::thread([&] { valid = policy.isValid(); }).join();
    return valid;
}

// The vector has no lock: it is filled on the announcing thread, and the tests read it only after
// a barrier task.
class ErrorListener : public delegate::CallBack {
public:
    ~ErrorListener() override { disconnect_all(); }
    void onError(ErrorID error) { errors.push_back(error); }
    std::vector<ErrorID> errors;
};

struct Counted : ISingleton<Counted> {
    explicit Counted(int value)
        : value(value)
    {
    }
    int value;
};

// Its destructor ends a thread that asks for the singleton on its way out.
struct EndsAThread : ISingleton<EndsAThread> {
    // The thread starts during construction but waits on the latch, so it asks for the singleton
    // only once the destructor has begun.
    EndsAThread()
        : thread([this] {
            leaving.wait();
            gSeenOnTheWayOut = ISingleton<EndsAThread>::getSingleton();
        })
    {
    }
    // getSingleton() has to answer while the release is inside this destructor. If it blocked
    // until the release was over, the join would never return.
    ~EndsAThread() override
    {
        leaving.open();
        thread.join();
    }
    // Must stay declared before the thread: members are built in this order, and the thread waits
    // on the latch as soon as it starts.
    hx::test::Latch leaving;
    std::thread thread;
    static inline EndsAThread* gSeenOnTheWayOut = nullptr;
};

// Its destructor holds on until let go, and counts the instances that went.
struct SlowToGo : ISingleton<SlowToGo> {
    // The first latch tells the test that destruction has begun, the second holds it there. Both
    // are static and stay open after their first use, so a second instance is destroyed without a
    // pause.
    ~SlowToGo() override
    {
        gGoing.open();
        gLetGo.wait();
        ++gGone;
    }
    static inline hx::test::Latch gGoing;
    static inline hx::test::Latch gLetGo;
    static inline std::atomic<int> gGone { 0 };
};

} // namespace

TEST(CallPolicy, RulesTable)
{
    Lockable lock;
    ReaderWriterLockable rw;
    CallPolicy always(CallPolicy::Always);
    // With no thread given, the policy binds to the thread that constructs it, here the test
    // thread.
    CallPolicy here(CallPolicy::OnThread);
    CallPolicy notLockedPlain(CallPolicy::NotLocked);
    CallPolicy notLockedRw(CallPolicy::NotLocked, &rw);
    CallPolicy readLocked(CallPolicy::ReadLocked, &rw);
    CallPolicy readLockedUnset(CallPolicy::ReadLocked);
    CallPolicy lockedLock(CallPolicy::Locked, &lock);
    CallPolicy lockedRw(CallPolicy::Locked, &rw);
    CallPolicy lockedUnset(CallPolicy::Locked);
    CallPolicy writeLockedRw(CallPolicy::WriteLocked, &rw);
    CallPolicy writeLockedLock(CallPolicy::WriteLocked, &lock);
    CallPolicy other(static_cast<CallPolicy::RULES>(7));

    EXPECT_TRUE(always.isValid());
    EXPECT_TRUE(onOtherThread(always));
    EXPECT_TRUE(here.isValid());
    EXPECT_FALSE(onOtherThread(here));
    EXPECT_FALSE(CallPolicy(CallPolicy::OnThread, pthread_t(0)).isValid());
    EXPECT_TRUE(notLockedPlain.isValid());
    EXPECT_TRUE(onOtherThread(notLockedPlain));
    // Without a lock object, the rules that demand a lock fail, while NotLocked above holds on
    // both threads.
    EXPECT_FALSE(readLockedUnset.isValid());
    EXPECT_FALSE(lockedUnset.isValid());
    EXPECT_FALSE(other.isValid());

    EXPECT_FALSE(writeLockedRw.isValid());
    EXPECT_FALSE(writeLockedLock.isValid());

    // The lock is recursive. Taken twice, it needs two unlocks before the Locked rule turns false.
    lock.lock();
    lock.lock();
    EXPECT_TRUE(lockedLock.isValid());
    EXPECT_TRUE(writeLockedLock.isValid());
    // Holding is judged per thread: the lock is taken, but not by the thread that asks.
    EXPECT_FALSE(onOtherThread(lockedLock));
    lock.unlock();
    lock.unlock();
    EXPECT_FALSE(lockedLock.isValid());

    ASSERT_TRUE(rw.acquire_read());
    EXPECT_FALSE(notLockedRw.isValid());
    EXPECT_TRUE(readLocked.isValid());
    // Locked accepts either kind of hold on a reader-writer lock; WriteLocked refuses a read hold.
    EXPECT_TRUE(lockedRw.isValid());
    EXPECT_FALSE(writeLockedRw.isValid());
    EXPECT_FALSE(onOtherThread(readLocked));
    rw.release_read();
    rw.acquire_write();
    // The reverse holds too: a write hold does not count as a read hold, so ReadLocked fails here.
    EXPECT_FALSE(readLocked.isValid());
    EXPECT_TRUE(lockedRw.isValid());
    EXPECT_TRUE(writeLockedRw.isValid());
    EXPECT_FALSE(onOtherThread(writeLockedRw));
    EXPECT_FALSE(notLockedRw.isValid());
    rw.release_write();
    EXPECT_TRUE(notLockedRw.isValid());
}

TEST(SingleThreadPolicy, BindsToTheThreadObjectAndMoves)
{
    Worker first("first"), second("second");
    SingleThreadPolicy* policy = nullptr;
    // Constructed inside a task, because the policy binds to the thread object it is created on.
    runOn(first, [&] { policy = new SingleThreadPolicy; });
    EXPECT_EQ(policy->getThreadObj(), &first);
    EXPECT_FALSE(policy->isOnBoundThread());
    bool validThere = false;
    runOn(first, [&] { validThere = policy->isOnBoundThread(); });
    EXPECT_TRUE(validThere);

    policy->moveTo(&second);
    EXPECT_EQ(policy->getThreadObj(), &second);
    runOn(second, [&] { validThere = policy->isOnBoundThread(); });
    EXPECT_TRUE(validThere);

    // Detaching leaves both the thread object and the call policy null, so getCallPolicy() may be
    // dereferenced only after a new attach.
    policy->detach();
    EXPECT_EQ(policy->getThreadObj(), nullptr);
    EXPECT_EQ(policy->getCallPolicy(), nullptr);
    policy->attach(&first);
    EXPECT_EQ(policy->getCallPolicy()->thread(), first.getSystemId());
    delete policy;
}

TEST(LastErrorPolicy, OneAnnouncementPerTaskWithTheFirstNewValue)
{
    Worker worker;
    LastErrorPolicy* policy = nullptr;
    ErrorListener listener;
    runOn(worker, [&] {
        policy = new LastErrorPolicy;
        policy->errorSignal().connect(&listener, &ErrorListener::onError);
        // The first change posts an announcement carrying its value. The repeat changes nothing,
        // and the third call updates the stored error without posting again. The listener
        // therefore receives sl_TimeOut while lastError() already returns sl_WrongState.
        policy->lastError(sl_TimeOut);
        policy->lastError(sl_TimeOut);
        policy->lastError(sl_WrongState);
        EXPECT_TRUE(listener.errors.empty()); // announced later, not inline
    });
    runOn(worker, [] {});
    EXPECT_EQ(listener.errors, std::vector<ErrorID> { sl_TimeOut });
    EXPECT_EQ(policy->lastError(), sl_WrongState);

    // A change in a later task is announced again.
    runOn(worker, [&] { policy->lastError(hx::NoError); });
    runOn(worker, [] {});
    EXPECT_EQ(listener.errors, (std::vector<ErrorID> { sl_TimeOut, hx::NoError }));
    delete policy;
}

TEST(LastErrorPolicy, NothingIsAnnouncedWithoutListeners)
{
    Worker worker;
    LastErrorPolicy* policy = nullptr;
    ErrorListener listener;
    // Starts at a value the check below rejects, so a task that failed to write it would be
    // noticed.
    uint64_t queuedAfterChange = 99;
    runOn(worker, [&] {
        policy = new LastErrorPolicy;
        EXPECT_EQ(policy->getThreadObj(), &worker);
        policy->lastError(sl_TimeOut);
        queuedAfterChange = worker.GetFuncQueueSize();
        // Connected after the change: since nothing was posted for it, a late listener does not
        // hear of it.
        policy->errorSignal().connect(&listener, &ErrorListener::onError);
    });
    runOn(worker, [] {});
    EXPECT_EQ(queuedAfterChange, 0u);
    EXPECT_TRUE(listener.errors.empty());
    delete policy;
}

TEST(Singleton, CreatedOnceUnderItsLockAndAgainAfterRelease)
{
    std::vector<std::thread> threads;
    // Sized beforehand, so each thread writes its own element and the vector never reallocates
    // under them.
    std::vector<Counted*> seen(8);
    for (int t = 0; t < 8; ++t) {
        // Each thread offers a different value, and which one creates the instance is open. That
        // is why only the pointers are compared.
        threads.emplace_back([&seen, t] { seen[t] = ISingleton<Counted>::getSingleton(t); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (Counted* each : seen) {
        EXPECT_EQ(each, seen[0]);
    }
    EXPECT_EQ(ISingleton<Counted>::managerInitializations(), ISingletonBase::GetManagerInitCount());
    ISingleton<Counted>::releaseSingleton();
    EXPECT_EQ(ISingleton<Counted>::instance(), nullptr);
    // The argument takes effect because no instance is left; a surviving one would still hold a
    // value from 0 to 7.
    Counted* again = ISingleton<Counted>::getSingleton(42);
    EXPECT_EQ(again->value, 42);
    ISingleton<Counted>::releaseSingleton();
}

TEST(Singleton, ReleaseEndsThreadsThatAskForTheInstanceOnTheirWayOut)
{
    EndsAThread* made = ISingleton<EndsAThread>::getSingleton();
    hx::test::returnsWithin(60000, "the release", [] { ISingleton<EndsAThread>::releaseSingleton(); });
    // The thread got the instance being released, not a new one.
    EXPECT_EQ(EndsAThread::gSeenOnTheWayOut, made);
    EXPECT_EQ(ISingleton<EndsAThread>::instance(), nullptr);
    EXPECT_FALSE(ISingleton<EndsAThread>::createdBySingleton());
}

TEST(Singleton, ReleaseDuringAnotherReleaseDeletesNothingMore)
{
    SlowToGo* made = ISingleton<SlowToGo>::getSingleton();
    std::thread first([] { ISingleton<SlowToGo>::releaseSingleton(); });
    // Only now is the first release certain to be inside the destructor, so the next one really
    // overlaps it.
    SlowToGo::gGoing.wait();
    hx::test::returnsWithin(60000, "the second release", [] { ISingleton<SlowToGo>::releaseSingleton(); });
    // Until its destructor is through, the instance being released is the one given out.
    EXPECT_EQ(ISingleton<SlowToGo>::getSingleton(), made);
    // Still zero, because the destructor is held at its second latch, ahead of the increment.
    EXPECT_EQ(SlowToGo::gGone.load(), 0);
    SlowToGo::gLetGo.open();
    first.join();
    EXPECT_EQ(SlowToGo::gGone.load(), 1);
    EXPECT_EQ(ISingleton<SlowToGo>::instance(), nullptr);
    // A later request makes a new one, which a later release deletes.
    ISingleton<SlowToGo>::getSingleton();
    ISingleton<SlowToGo>::releaseSingleton();
    EXPECT_EQ(SlowToGo::gGone.load(), 2);
    EXPECT_EQ(ISingleton<SlowToGo>::instance(), nullptr);
}
