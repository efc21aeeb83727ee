/*
 * Exercises thread objects with a task queue, the countable events that tasks hold tickets on, and
 * shared objects that are destroyed on their owner's thread. Most tests block a worker with a
 * latch, queue work behind it, open the latch and then use an empty runOn as a barrier: once that
 * has returned, everything queued earlier has run. The value given to a CountableEvent is what a
 * successful wait on it returns, which tells it apart from timeout, finish and task-queued
 * results. The gtest main thread is no thread object and stands for foreign callers.
 */
#include "hx_test/Eventually.h"
#include "hx_test/Workers.h"

#include "delegate/Signal.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace hx::threading;
using hx::delegate::Foo_w_ArgsBase;
using hx::delegate::FunctorBox;
using hx::test::Latch;
using hx::test::runOn;
using hx::test::task;
using hx::test::Worker;

namespace {

// Records which thread ran its destructor. The tests start the atomic at 0, read as "not destroyed
// yet"; it is held by reference and must outlive the object.
struct Owned : hx::smart_ptr::Obj {
    Owned(ThreadObj* owner, std::atomic<pthread_t>& destroyedOn)
        : Obj(owner)
        , mDestroyedOn(destroyedOn)
    {
    }
    ~Owned() override { mDestroyedOn.store(pthread_self()); }
    std::atomic<pthread_t>& mDestroyedOn;
};

} // namespace

TEST(ThreadObj, PostToUnstartedObjectIsRefusedAndTheTicketEndsWhereItBegan)
{
    ThreadObj unstarted("unstarted", false, true);
    SmartPtr<CountableEvent> done(new CountableEvent(9));
    bool ran = false;
    // The task takes a tick on `done`, and the refusal has to give it back. The result pairs the
    // sequence number with whether the post was accepted, here 0 and false.
    auto result = unstarted.post(task([&] { ran = true; }, done));
    EXPECT_EQ(result, std::make_pair(uint64_t(0), false));
    EXPECT_EQ(done->ticks(), 0);
    // A wait on the event does not hang on the refused task.
    EXPECT_EQ(WaitForObject(done, cInfinite), 9);
    EXPECT_FALSE(ran);
    EXPECT_EQ(unstarted.post(nullptr), std::make_pair(uint64_t(0), false));
}

TEST(ThreadObj, SequenceNumbersAreConsecutiveAndPostsDuringFinishStillRun)
{
    Worker worker;
    // Keeps the first task running, so that the numbering, the finish requests and the late post
    // all meet a queue that has not drained.
    Latch release;
    std::vector<int> order;
    auto first = worker.post(task([&] { release.wait(); }));
    auto second = worker.post(task([&] { order.push_back(2); }));
    auto third = worker.post(task([&] { order.push_back(3); }));
    EXPECT_TRUE(first.second && second.second && third.second);
    EXPECT_EQ(second.first, first.first + 1);
    EXPECT_EQ(third.first, first.first + 2);
    // Only the first request is accepted; a repeated one is answered with an error, yet
    // FinishThread below still joins and returns NoError.
    EXPECT_EQ(worker.FinishWithoutJoin(), hx::NoError);
    EXPECT_EQ(worker.FinishWithoutJoin(), hx::sl_GeneralException);
    EXPECT_TRUE(worker.receivedFinish());
    // Posted after the finish request, while the thread still drains.
    EXPECT_TRUE(worker.post(task([&] { order.push_back(4); })).second);
    release.open();
    EXPECT_EQ(worker.FinishThread(), hx::NoError);
    // `order` needs no lock: only the worker writes it, and it is read after the thread was
    // joined.
    EXPECT_EQ(order, (std::vector<int> { 2, 3, 4 }));
    EXPECT_TRUE(worker.receivedFinishAndEmptyQueue());
    // The blocked task and the tasks 2, 3 and 4 make four commands, counted on from the sequence
    // number of the first.
    EXPECT_EQ(worker.getExecutedCommands(), first.first + 4);
    // Ended: refused.
    EXPECT_FALSE(worker.post(task([] {})).second);
}

TEST(ThreadObj, WaitResultsOnItsOwnThread)
{
    Worker worker;
    EVENT emptyWaitEx = 0, queuedWait = 0, eventWait = 0;
    bool ranInsideWait = false;
    std::chrono::steady_clock::duration waitExTook {}, waitTook {};
    runOn(worker, [&] {
        ThreadObj* self = ThreadObj::currentThreadObj();
        auto start = std::chrono::steady_clock::now();
        emptyWaitEx = self->WaitEx(0);
        waitExTook = std::chrono::steady_clock::now() - start;

        self->post(task([] {}));
        start = std::chrono::steady_clock::now();
        // A queued task ends the plain wait at once, far before its ten seconds, but stays in the
        // queue.
        queuedWait = self->Wait(10000);
        waitTook = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(self->GetFuncQueueSize(), 1u); // not run by Wait
        self->WaitEx(0);

        SmartPtr<CountableEvent> event(new CountableEvent(77));
        self->post(task([&] { ranInsideWait = true; }, event));
        // The task holding the event's tick sits in this same thread's queue. With no time limit,
        // the wait can end only because it runs that task itself.
        eventWait = self->WaitForObjectEx(event, cInfinite);
    });
    EXPECT_EQ(emptyWaitEx, cEventTimeout);
    EXPECT_LT(waitExTook, std::chrono::seconds(1));
    EXPECT_EQ(queuedWait, cEventTaskQueued);
    EXPECT_LT(waitTook, std::chrono::seconds(5));
    EXPECT_EQ(eventWait, 77);
    EXPECT_TRUE(ranInsideWait);
}

TEST(ThreadObj, TimedWaitIgnoresFinishUntilItsDeadline)
{
    Worker worker;
    EVENT result = 0;
    std::chrono::steady_clock::duration took {};
    runOn(worker, [&] {
        ThreadObj* self = ThreadObj::currentThreadObj();
        // The finish request comes before the wait, yet the wait lasts its full 60 ms; the request
        // shows only in the result, cEventFinished instead of cEventTimeout.
        self->FinishWithoutJoin();
        auto start = std::chrono::steady_clock::now();
        result = self->WaitEx(60);
        took = std::chrono::steady_clock::now() - start;
    });
    EXPECT_EQ(result, cEventFinished);
    EXPECT_GE(took, std::chrono::milliseconds(60));
}

TEST(ThreadObj, FiniteSleepDoesNotReturnEarlyOnFinish)
{
    Worker worker;
    EVENT result = 0;
    std::chrono::steady_clock::duration took {};
    runOn(worker, [&] {
        ThreadObj::currentThreadObj()->FinishWithoutJoin();
        auto start = std::chrono::steady_clock::now();
        // The free function finds the calling thread's object, which is why it reports the finish
        // request here and a plain timeout on the main thread below.
        result = Sleep(40);
        took = std::chrono::steady_clock::now() - start;
    });
    EXPECT_EQ(result, cEventFinished);
    EXPECT_GE(took, std::chrono::milliseconds(40));
    EXPECT_EQ(Sleep(1), cEventTimeout); // not a thread object
    EXPECT_EQ(SleepEx(1), cEventTimeout);
}

TEST(ThreadObj, WaiterWakesAfterTheLastOfManyTasks)
{
    Worker a("a");
    Worker b("b");
    // This 5 is the wait's result and has no link to the five tasks that each worker gets.
    SmartPtr<CountableEvent> done(new CountableEvent(5));
    std::atomic<int> ran { 0 };
    Latch release;
    a.post(task([&] { release.wait(); }));
    // Odd numbers go to `a` and even ones to `b`. The five on `a` cannot run before the latch
    // opens, so at least five ticks are out, however fast `b` is.
    for (int i = 0; i < 10; ++i) {
        (i % 2 ? a : b).post(task([&] { ran.fetch_add(1); }, done));
    }
    EXPECT_GE(done->ticks(), 5); // those queued behind the blocked task on `a` at least
    release.open();
    // The main thread is no thread object: it waits through a temporary one.
    EXPECT_EQ(WaitForObject(done, cInfinite), 5);
    EXPECT_EQ(ran.load(), 10);
}

TEST(ThreadObj, ForeignWaitHonoursAFiniteTimeout)
{
    SmartPtr<CountableEvent> never(new CountableEvent(5));
    // A tick taken by hand with no task to return it: the wait can end only by its timeout, until
    // reset() clears the count.
    never->incrementTicks();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForObjectEx(never, 30), cEventTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    never->reset();
    EXPECT_EQ(never->ticks(), 0);
    // With the count at zero even an unlimited wait returns at once with the event's value.
    EXPECT_EQ(WaitForObject(never, cInfinite), 5);
}

TEST(ThreadObj, CountableEventWakesOnlyAtZero)
{
    Worker worker;
    SmartPtr<CountableEvent> event(new CountableEvent(12));
    event->incrementTicks();
    event->incrementTicks();
    Latch waiting, woken;
    std::atomic<EVENT> result { 0 };
    worker.post(task([&] {
        // Opened just before the wait is entered, so the first decrement may come earlier than the
        // wait. The test holds either way, as one tick is still out.
        waiting.open();
        result = ThreadObj::currentThreadObj()->WaitForObject(event, cInfinite);
        woken.open();
    }));
    waiting.wait();
    EXPECT_EQ(event->DecrementTicks(), 1);
    // One tick left: the waiter keeps waiting (checked after a short pause).
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // 0 is the start value, so the wait has not returned yet.
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(event->DecrementTicks(), 0);
    woken.wait();
    EXPECT_EQ(result.load(), 12);
    std::ostringstream text;
    text << *event;
    EXPECT_NE(text.str().find(" cnt=0}"), std::string::npos);
}

TEST(ThreadObj, PostHookAndPostingByThreadContext)
{
    Worker worker;
    std::atomic<int> hooks { 0 };
    worker.installPostEvent([&] { hooks.fetch_add(1); });
    pthread_t ranOn = 0;
    SmartPtr<Foo_w_ArgsBase> t = task([&] { ranOn = pthread_self(); });
    EXPECT_TRUE(post2thread(worker.getInfo(), t));
    runOn(worker, [] {});
    EXPECT_EQ(ranOn, worker.getSystemId());
    // One call for the task sent by post2thread and one for the task of runOn.
    EXPECT_EQ(hooks.load(), 2);
    // No context and the caller is no thread object: refused.
    EXPECT_FALSE(post(task([] {})));
    EXPECT_EQ(post2current(task([] {})), std::make_pair(uint64_t(0), false));
    EXPECT_TRUE(currentThreadInfo().isNull());
    SmartPtr<ThreadInfo> seen;
    runOn(worker, [&] {
        seen = currentThreadInfo();
        // Inside a worker's task the current thread has a context, so the same call that was
        // refused on the main thread is accepted.
        EXPECT_TRUE(post2current(task([] {})).second);
    });
    EXPECT_EQ(seen.get(), worker.getInfo().get());
}

TEST(SharedObject, LastReleaseOnAWorkerRunsTheDestructorOnTheOwnerThread)
{
    Worker owner("owner");
    std::atomic<pthread_t> destroyedOn { 0 };
    SmartPtr<Owned> object(new Owned(&owner, destroyedOn));
    EXPECT_EQ(object->getOwnerThreadObj(), &owner);
    EXPECT_FALSE(object->isCurrentThread());

    Latch release;
    owner.post(task([&] { release.wait(); }));
    // Moving the pointer hands over the only reference, so the reset on the temporary thread is
    // the last release. The join makes sure it has happened before the check below.
    std::thread([moved = std::move(object)]() mutable { moved.reset(); }).join();
    // The owner is busy: the object waits in its queue.
    EXPECT_EQ(destroyedOn.load(), pthread_t(0));
    release.open();
    // The deletion was queued by the release above, so it runs ahead of this empty task.
    runOn(owner, [] {});
    EXPECT_EQ(destroyedOn.load(), owner.getSystemId());
}

TEST(SharedObject, OwnerThatEndedLeavesTheDeletionToTheReleasingThread)
{
    std::atomic<pthread_t> destroyedOn { 0 };
    SmartPtr<Owned> object;
    {
        Worker owner("gone");
        // The owner ends with this block while the object lives on. The later reset finds no
        // thread to send the deletion to and destroys the object right there.
        object = new Owned(&owner, destroyedOn);
    }
    object.reset();
    EXPECT_EQ(destroyedOn.load(), pthread_self());
}

// The owner's queue starts as blocked task, deletion, checking task. The first sets the hold, so
// the deletion is put back behind the checking task, which clears the hold; the second attempt
// then destroys the object.
TEST(SharedObject, HoldOnTheOwnerThreadDelaysTheDeletionThroughItsQueue)
{
    Worker owner("owner");
    std::atomic<pthread_t> destroyedOn { 0 };
    SmartPtr<Owned> object(new Owned(&owner, destroyedOn));
    // A plain pointer, not a reference: the release on the other thread must stay the last one
    // although the owner's task still uses the object.
    Owned* raw = object.get();
    hx::smart_ptr::HoldAlive hold;
    Latch release;
    owner.post(task([&] {
        release.wait();
        hold.set(raw); // the owner thread may hold what it is itself shutting down
    }));
    std::thread([&object] { object.reset(); }).join(); // queues the deletion behind the task above
    owner.post(task([&] {
        EXPECT_TRUE(hold);
        EXPECT_EQ(destroyedOn.load(), pthread_t(0)); // the deletion was retried, not done
        hold.clear();
    }));
    release.open();
    runOn(owner, [] {});
    // The retried deletion may have been queued behind the first empty task; a second one is
    // certain to come after it.
    runOn(owner, [] {});
    EXPECT_EQ(destroyedOn.load(), owner.getSystemId());
}

TEST(SharedObject, MoveToThreadChangesTheOwner)
{
    Worker first("first");
    Worker second("second");
    std::atomic<pthread_t> destroyedOn { 0 };
    SmartPtr<Owned> object(new Owned(&first, destroyedOn));
    object->moveToThread(second.getInfo());
    EXPECT_EQ(object->getOwnerThreadObj(), &second);
    object.reset();
    runOn(second, [] {});
    EXPECT_EQ(destroyedOn.load(), second.getSystemId());

    object = new Owned(&first, destroyedOn);
    // A null target makes the calling thread the owner, so the reset that follows destroys the
    // object at once, without a queue.
    object->moveToThread(nullptr);
    EXPECT_TRUE(object->isCurrentThread());
    object.reset();
    // The atomic still held the id of `second` from the first half, so this value can only come
    // from the new object.
    EXPECT_EQ(destroyedOn.load(), pthread_self());
}

TEST(ThreadObj, KeepAliveHoldsTheObjectUntilEarlierTasksRan)
{
    Worker worker;
    std::atomic<pthread_t> destroyedOn { 0 };
    // Without an owner thread the object dies wherever its last reference is dropped. That place
    // is the worker, because the queued KeepAlive holds the last one.
    SmartPtr<Owned> object(new Owned(nullptr, destroyedOn));
    Latch release;
    worker.post(task([&] { release.wait(); }));
    worker.KeepAlive(object.get());
    object.reset();
    EXPECT_EQ(destroyedOn.load(), pthread_t(0));
    release.open();
    runOn(worker, [] {});
    EXPECT_EQ(destroyedOn.load(), worker.getSystemId());
}

TEST(ThreadObj, ExecAndPopRunOrTakeTasksDirectly)
{
    ThreadObj idle("idle", false, true);
    // Lets the main thread act as this object's thread. An object built the same way refuses posts
    // when it is neither started nor assigned, as the first test shows.
    idle.AssignCurrentForeignThread();
    int ran = 0;
    idle.post(task([&] { ++ran; }));
    // Takes the task out of the queue without running it; it runs, and is counted, only when
    // passed to exec.
    ThreadObj::Task taken = idle.popNextFunc();
    ASSERT_TRUE(taken);
    EXPECT_TRUE(idle.hasEmptyQueue());
    EXPECT_TRUE(idle.popNextFunc().isNull());
    idle.exec(taken);
    // A null task is skipped and not counted, hence the 1 below.
    idle.exec(nullptr);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(idle.getExecutedCommands(), 1u);
    idle.EndForAssignedThread();
}

TEST(ThreadObj, StartTaskRunsFirst)
{
    std::atomic<pthread_t> ranOn { 0 };
    ThreadObj started("started", std::function<void()>([&] { ranOn = pthread_self(); }), true);
    // Returns after a posted task has run, which must come behind the start task; no other wait is
    // needed before reading `ranOn`.
    runOn(started, [] {});
    EXPECT_EQ(ranOn.load(), started.getSystemId());
    started.FinishThread();
}

TEST(ThreadObj, TasksAcceptedWhileTheBodyEndsStillRun)
{
    // A body that ends without looking at its queue again, as derived bodies may.
    class Quick : public ThreadObj {
    public:
        explicit Quick(Latch& release)
            : ThreadObj("quick", false, true)
            , mRelease(release)
        {
            // Starting belongs in the constructor body: the new thread may enter OnBeginThread at
            // once, and by now mRelease is bound and the override is in place.
            Start();
        }

    protected:
        hx::ErrorID OnBeginThread() override
        {
            mRelease.wait();
            return hx::NoError;
        }

    private:
        Latch& mRelease;
    };
    Latch release;
    Quick quick(release);
    std::atomic<pthread_t> ranOn { 0 };
    SmartPtr<CountableEvent> done(new CountableEvent(6));
    // Accepted while the body is blocked on the latch. The body returns without touching the
    // queue, so the task has to be run afterwards, still on this thread and before Join returns.
    EXPECT_TRUE(quick.post(task([&] { ranOn = pthread_self(); }, done)).second);
    pthread_t quickId = quick.getSystemId();
    release.open();
    EXPECT_EQ(quick.Join(), hx::NoError);
    EXPECT_EQ(ranOn.load(), quickId);
    EXPECT_EQ(done->ticks(), 0);
}

TEST(CountableEvent, EveryWaiterWakesWhenTheTicksReachZero)
{
    SmartPtr<CountableEvent> event(new CountableEvent(21));
    // Taken before anybody waits; with a count of zero the three waits would return at once.
    event->incrementTicks();
    Worker a("a"), b("b");
    Latch aWaiting, bWaiting;
    std::atomic<EVENT> aResult { 0 }, bResult { 0 };
    std::atomic<EVENT> foreignResult { 0 };
    a.post(task([&] {
        aWaiting.open();
        aResult = WaitForObject(event, cInfinite);
    }));
    b.post(task([&] {
        bWaiting.open();
        bResult = WaitForObject(event, cInfinite);
    }));
    std::thread foreign([&] { foreignResult = WaitForObject(event, cInfinite); });
    aWaiting.wait();
    bWaiting.wait();
    // All three must be waiting before the ticks fall, or the test proves nothing.
    for (auto start = std::chrono::steady_clock::now(); event->waiters() != 3;) {
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        std::this_thread::yield();
    }
    // A single step from 1 to 0 has to release all three waiters, two thread objects and one
    // foreign thread.
    event->DecrementTicks();
    foreign.join();
    // A task posted to a worker before its wait has seen the event would end the wait as "task
    // queued": wait for the answers themselves.
    ASSERT_TRUE(hx::test::eventually([&] { return aResult.load() != 0 && bResult.load() != 0; }));
    EXPECT_EQ(aResult.load(), 21);
    EXPECT_EQ(bResult.load(), 21);
    EXPECT_EQ(foreignResult.load(), 21);
}

// A poster that found the thread object just before its destruction holds it until its post has
// returned: the destructor waits for that hold, not the poster for freed memory (a report of the
// sanitizers otherwise). Bounded by count: each round destroys one object under a stream of posts.
TEST(ThreadObj, DestructionWaitsForAPosterThatFoundTheObject)
{
    for (int round = 0; round < 100; ++round) {
        auto worker = std::make_unique<Worker>();
        // The poster reaches the worker only through this context, which stays valid after the
        // worker is destroyed.
        SmartPtr<ThreadInfo> const info = worker->getInfo();
        std::atomic<bool> stop { false };
        std::atomic<int> posts { 0 };
        std::thread poster([&] {
            while (!stop.load()) {
                post2thread(info, task([] {}));
                posts.fetch_add(1);
            }
        });
        // Without this the worker could be gone before the first post, and destruction and posting
        // would not overlap.
        ASSERT_TRUE(hx::test::eventually([&] { return posts.load() > 0; }));
        worker.reset();
        stop = true;
        poster.join();
        // The context now leads to no thread object, so the post is refused.
        EXPECT_FALSE(post2thread(info, task([] {})));
    }
}

namespace {

// Long enough that a wait which only ends at its limit fails the test.
constexpr unsigned cLongLimitMs = 60000;

// One way of waking a wait on a condition. Each case becomes its own test, so a wake-up that does
// not work shows under its name.
struct WakeCase {
    char const* name;
    // Outstanding on the watched event when the wait begins.
    int32_t ticks;
    // Runs on another thread after the condition has been asked once; makes it true and wakes.
    void (*change)(ThreadObj& waiter, CountableEvent& watched, std::atomic<bool>& flag);
};

// The flag is set by a task on the waiter's own thread, so the wait must run the task and then ask
// its condition again.
void changeByPost(ThreadObj& waiter, CountableEvent&, std::atomic<bool>& flag)
{
    waiter.post(task([&flag] { flag = true; }));
}

void changeAndSignal(ThreadObj& waiter, CountableEvent&, std::atomic<bool>& flag)
{
    // The flag goes first: signalled before the change, the waiter could ask, still see false and
    // go back to sleep with no further signal. The two functions below keep the same order.
    flag = true;
    waiter.SignalTask();
}

void changeAndWakeEvent(ThreadObj&, CountableEvent& watched, std::atomic<bool>& flag)
{
    flag = true;
    // Wakes without changing the count. This case starts at zero ticks, which also shows that an
    // event at zero does not by itself end the wait.
    watched.wake();
}

void changeAndLowerEvent(ThreadObj&, CountableEvent& watched, std::atomic<bool>& flag)
{
    flag = true;
    watched.DecrementTicks();
}

class RunTasksUntilWakes : public ::testing::TestWithParam<WakeCase> { };

} // namespace

TEST_P(RunTasksUntilWakes, AtTheChangeNotAtTheLimit)
{
    Worker worker;
    SmartPtr<CountableEvent> watched(new CountableEvent(1));
    for (int32_t i = 0; i < GetParam().ticks; ++i)
        watched->incrementTicks();
    std::atomic<bool> flag { false };
    Latch asked;
    std::thread changer([&] {
        // Holds the change back until the condition has been asked once and answered false, so
        // that the wait needs a wake-up and cannot succeed on its first look.
        asked.wait();
        GetParam().change(worker, *watched, flag);
    });
    bool met = false;
    std::chrono::steady_clock::duration took {};
    runOn(worker, [&] {
        auto const start = std::chrono::steady_clock::now();
        met = runTasksUntil(
            [&] {
                // Runs at each asking, so the latch is opened again after the first time.
                asked.open();
                return flag.load();
            },
            cLongLimitMs, watched.get());
        took = std::chrono::steady_clock::now() - start;
    });
    changer.join();
    EXPECT_TRUE(met);
    // Half of the 60 s limit: a wait that slept to its end fails here even though its condition is
    // true by then.
    EXPECT_LT(took, std::chrono::milliseconds(cLongLimitMs / 2));
}

// The last argument turns the case name into the test name, where gtest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(ThreadObj, RunTasksUntilWakes,
    ::testing::Values(WakeCase { "post", 1, changeByPost }, WakeCase { "signal", 1, changeAndSignal },
        WakeCase { "eventWake", 0, changeAndWakeEvent }, WakeCase { "lastDecrement", 1, changeAndLowerEvent }),
    [](::testing::TestParamInfo<WakeCase> const& info) { return std::string(info.param.name); });

TEST(ThreadObj, RunTasksUntilEndsAtItsLimitDespiteTheFinishRequest)
{
    Worker worker;
    bool met = true;
    int asked = 0;
    std::chrono::steady_clock::duration took {};
    runOn(worker, [&] {
        ThreadObj* self = ThreadObj::currentThreadObj();
        self->FinishWithoutJoin();
        auto const start = std::chrono::steady_clock::now();
        // Never true, and counts how often it is asked. `met` starts as true, so the false below
        // has to come from this call.
        met = self->runTasksUntil([&] { return ++asked < 0; }, 40);
        took = std::chrono::steady_clock::now() - start;
    });
    EXPECT_FALSE(met);
    EXPECT_GE(took, std::chrono::milliseconds(40));
    // Asked at once and after its limit, not in a polling loop.
    EXPECT_EQ(asked, 2);
}

TEST(ThreadObj, RunTasksUntilRunsTasksInOrderAndNestsInsideOne)
{
    Worker worker;
    std::vector<std::string> order;
    bool outerMet = false;
    bool innerMet = false;
    runOn(worker, [&] {
        ThreadObj* self = ThreadObj::currentThreadObj();
        // The tasks refer to these locals. The outer wait is met only by the third task, so they
        // still exist while all three run.
        bool innerDone = false;
        bool outerDone = false;
        self->post(task([&] {
            order.push_back("nested wait");
            // Runs inside the first task: it takes the second task from the same queue, sees
            // `innerDone` and returns, leaving the third task to the outer wait.
            innerMet = runTasksUntil([&] { return innerDone; }, cLongLimitMs);
            order.push_back("nested met");
        }));
        self->post(task([&] {
            order.push_back("inner");
            innerDone = true;
        }));
        self->post(task([&] {
            order.push_back("outer");
            outerDone = true;
        }));
        outerMet = self->runTasksUntil([&] { return outerDone; }, cLongLimitMs);
    });
    EXPECT_TRUE(outerMet);
    EXPECT_TRUE(innerMet);
    // The nested wait returns at its own condition, before the outer one is met.
    EXPECT_EQ(order, (std::vector<std::string> { "nested wait", "inner", "nested met", "outer" }));
}

TEST(ThreadObj, RunTasksUntilOnAForeignThreadWakesOnlyByItsEvent)
{
    SmartPtr<CountableEvent> watched(new CountableEvent(1));
    watched->incrementTicks();
    std::atomic<bool> flag { false };
    Latch asked;
    std::thread changer([&] {
        asked.wait();
        // Set before the decrement, since the falling tick is the only wake-up this thread gets:
        // it has no task queue to be signalled through.
        flag = true;
        watched->DecrementTicks();
    });
    auto const start = std::chrono::steady_clock::now();
    bool const met = runTasksUntil(
        [&] {
            asked.open();
            return flag.load();
        },
        cLongLimitMs, watched.get());
    changer.join();
    EXPECT_TRUE(met);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(cLongLimitMs / 2));
    // The wait has taken itself off the event again.
    EXPECT_EQ(watched->waiters(), 0u);
    // With a zero limit and no event it answers at once instead of blocking.
    EXPECT_FALSE(runTasksUntil([] { return false; }, 0));
}
