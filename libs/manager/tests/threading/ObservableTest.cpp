/*
 * Checks that change notifications are posted and merged instead of being called inline, and that
 * a set of held names reports whether it is in use. The threaded tests make their changes inside
 * tasks on a worker. Where a posted call is expected, an empty task follows as a barrier: it runs
 * behind whatever was queued before it, so the test thread reads the results only after the call
 * has run.
 */
#include "hx_test/Workers.h"

#include "delegate/Observable.h"
#include "policies/CallPolicy.h"
#include "threading/Post.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace hx::delegate;
using namespace hx::threading;
using hx::test::runOn;
using hx::test::Worker;

namespace {

// A listener that lives on the thread object that constructs it.
class Watcher : public CallBack, public hx::SingleThreadPolicy {
public:
    // Disconnects before the counters below are destroyed, so that no delivery can reach a
    // half-destroyed object.
    ~Watcher() override { disconnect_all(); }
    void onChange()
    {
        changes.fetch_add(1);
        lastThread = pthread_self();
    }
    std::atomic<int> changes { 0 };
    std::atomic<pthread_t> lastThread { 0 };
};

class Thing : public Observable { };

} // namespace

TEST(Observable, ABurstOfChangesGivesOneNotificationAndALaterChangeAnother)
{
    Worker worker;
    Thing thing;
    Watcher* watcher = nullptr;
    runOn(worker, [&] { watcher = new Watcher; });
    // The counter is global to the process, so the test compares a difference and not an absolute
    // value.
    uint64_t suppressedBefore = gSupressNotifyChange.load();
    runOn(worker, [&] {
        thing.changeSignal().connect(watcher, &Watcher::onChange);
        thing.notifyChange();
        thing.notifyChange();
        thing.notifyChange();
        EXPECT_EQ(watcher->changes.load(), 0); // not inline
    });
    runOn(worker, [] {});
    EXPECT_EQ(watcher->changes.load(), 1);
    // Of the three calls the first posts and the other two are counted as suppressed: 3 - 1 = 2.
    EXPECT_EQ(gSupressNotifyChange.load() - suppressedBefore, 2u);

    // A change made while the notification runs posts a new one.
    struct Renotifier : CallBack {
        Thing* thing;
        int calls = 0;
        ~Renotifier() override { disconnect_all(); }
        void onChange()
        {
            // Only the first call notifies again; without this condition each notification would
            // post the next one for ever.
            if (++calls == 1) {
                thing->notifyChange();
            }
        }
    } renotifier;
    renotifier.thing = &thing;
    runOn(worker, [&] {
        thing.changeSignal().connect(&renotifier, &Renotifier::onChange);
        thing.notifyChange();
    });
    // The second notification is posted while the first runs and may land behind this empty task,
    // hence another one after it.
    runOn(worker, [] {});
    runOn(worker, [] {});
    EXPECT_EQ(renotifier.calls, 2);
    EXPECT_EQ(watcher->changes.load(), 3);
    runOn(worker, [&] { delete watcher; });
}

TEST(Observable, WithoutListenersNothingIsPosted)
{
    Worker worker;
    Thing thing;
    size_t queued = 99;
    runOn(worker, [&] {
        thing.notifyChange();
        // Read in the same task, so a notification posted to this worker would still be waiting in
        // its queue.
        queued = worker.GetFuncQueueSize();
    });
    EXPECT_EQ(queued, 0u);
}

TEST(Observable, ANewListenerIsNotifiedOnceOnItsOwnThread)
{
    Worker owner("owner"), home("home");
    Thing thing;
    Watcher* watcher = nullptr;
    runOn(home, [&] { watcher = new Watcher; });
    runOn(owner, [&] { thing.onChangesNotify(watcher, &Watcher::onChange); });
    // Owner is drained first, so that whatever it sends on to home is queued there before home's
    // own barrier.
    runOn(owner, [] {});
    runOn(home, [] {});
    EXPECT_EQ(watcher->changes.load(), 1);
    EXPECT_EQ(watcher->lastThread.load(), home.getSystemId());
    runOn(home, [&] { delete watcher; });
}

TEST(Observable, CallCounts)
{
    Thing a, b;
    Observable::increaseCallCount(&a);
    Observable::increaseCallCount(&a);
    Observable::increaseCallCount(&b);
    EXPECT_EQ(Observable::callCount(&a), 2);
    EXPECT_EQ(Observable::callCount(&b), 1);
}

TEST(SyncStrands, ActiveWhileAnyNameIsHeld)
{
    Worker worker;
    SyncStrands strands;
    std::atomic<int> callbacks { 0 };
    runOn(worker, [&] {
        strands.addStrand("");
        EXPECT_FALSE(strands.hasActiveStrands());
        strands.setChangeCallback([&] { callbacks.fetch_add(1); });
        strands.addStrand("lookup");
        strands.addStrand(std::string("lookup"));
        EXPECT_TRUE(strands.hasActiveStrands());
        strands.removeStrand("lookup");
        // One removal undoes two adds of the same name: names are held once, not counted.
        EXPECT_FALSE(strands.hasActiveStrands());
        strands.tryRemoveStrand("never added");
        EXPECT_EQ(callbacks.load(), 0); // posted, not inline
    });
    runOn(worker, [] {});
    // Matches the four calls made after the callback was set, including the repeated add and the
    // removal of an unknown name.
    EXPECT_EQ(callbacks.load(), 4);

    strands.addStrand("a");
    strands.addStrand("b");
    strands.init();
    EXPECT_FALSE(strands.hasActiveStrands());
}
