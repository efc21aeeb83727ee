/*
 * Exercises signals connected to member and free functions: where a slot runs, what becomes of
 * queued calls, and how slots and slot lists end. A slot connected with a worker's info is called
 * inline if that worker emits, and is otherwise queued there with copies of the arguments. To
 * observe the queued state, tests park the worker on a latch, emit, then open the latch and run an
 * empty task behind the deliveries. A disconnected slot is only marked at first and is taken out
 * by a later emission, so the two slot counts can differ.
 */
#include "hx_test/Workers.h"

#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "threading/Post.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace hx::delegate;
using namespace hx::threading;
using hx::test::Latch;
using hx::test::runOn;
using hx::test::task;
using hx::test::Worker;

template <class Signature> using Signal = hx::delegate::signal<Signature>;

namespace {

// A slot owner that records its calls.
class Listener : public CallBack, public hx::smart_ptr::Obj {
public:
    // Has to come first in destruction: it waits for a delivery running on another thread, which
    // would otherwise use the mutex and vectors after their end.
    ~Listener() override { disconnect_all(); }

    // Deliveries may arrive on several threads at once, so value and thread are added under one
    // lock.
    void onValue(int value)
    {
        std::lock_guard lock(mMutex);
        mValues.push_back(value);
        mThreads.push_back(pthread_self());
    }
    void onText(std::string const& text)
    {
        std::lock_guard lock(mMutex);
        mTexts.push_back(text);
        mThreads.push_back(pthread_self());
    }
    void onPing() { onValue(0); }
    // Returns a copy, so the caller can compare it while further deliveries are still being added.
    std::vector<int> values()
    {
        std::lock_guard lock(mMutex);
        return mValues;
    }
    std::vector<std::string> texts()
    {
        std::lock_guard lock(mMutex);
        return mTexts;
    }
    std::vector<pthread_t> threads()
    {
        std::lock_guard lock(mMutex);
        return mThreads;
    }

private:
    std::mutex mMutex;
    std::vector<int> mValues;
    std::vector<std::string> mTexts;
    std::vector<pthread_t> mThreads;
};

// A signal that one of its own slots destroys, or another thread while it is emitted; only
// free functions are connected, so no slot owner holds the slot list besides the signal.
struct DoomedSignal {
    Signal<void(int)> changed;
};
DoomedSignal* gDoomed = nullptr;
std::atomic<int> gCallsAfterDoom { 0 };
// Deletes the very signal that is calling it. The pointer is cleared so that the test can tell it
// ran.
void destroyDoomed(int)
{
    delete gDoomed;
    gDoomed = nullptr;
}
void afterDoom(int)
{
    gCallsAfterDoom.fetch_add(1);
}
// Free functions carry no state, so the test hands its latches over through these pointers and
// must set them before it emits.
Latch* gInSlot = nullptr;
Latch* gLeaveSlot = nullptr;
void blockInSlot(int)
{
    gInSlot->open();
    gLeaveSlot->wait();
}

std::atomic<int> gFirstCalls { 0 };
std::atomic<int> gSecondCalls { 0 };
void first(int)
{
    gFirstCalls.fetch_add(1);
}
void second(int)
{
    gSecondCalls.fetch_add(1);
}

} // namespace

TEST(Signal, MemberSlotsConnectOnce)
{
    Signal<void(int)> changed;
    Listener listener;
    EXPECT_TRUE(changed.connect(&listener, &Listener::onValue));
    EXPECT_FALSE(changed.connect(&listener, &Listener::onValue));
    changed(7);
    EXPECT_EQ(listener.values(), std::vector<int> { 7 });
    EXPECT_EQ(changed.GetNumberSlots(), 1u);
}

TEST(Signal, FreeFunctionsAreCalledOnceEach)
{
    // The counters are shared by several tests, so each test resets those it reads.
    gFirstCalls = 0;
    gSecondCalls = 0;
    signal1<int> changed;
    changed.connect(&first);
    changed.connect(&second);
    // A second connect of the same function adds nothing: two emissions give two calls, not four,
    // and a single disconnect is enough to end them.
    changed.connect(&first);
    changed(1);
    changed(2);
    EXPECT_EQ(gFirstCalls.load(), 2);
    EXPECT_EQ(gSecondCalls.load(), 2);
    changed.disconnect(&first);
    changed(3);
    EXPECT_EQ(gFirstCalls.load(), 2);
    EXPECT_EQ(gSecondCalls.load(), 3);
}

TEST(Signal, SlotOnTheEmittingThreadIsCalledDirectly)
{
    Worker worker;
    Listener listener;
    Signal<void(int)> changed;
    bool calledBeforeReturn = false;
    runOn(worker, [&] {
        changed.connect(&listener, &Listener::onValue, currentThreadInfo());
        changed(5);
        // Checked inside the same task. A delivery that had been queued to this worker could not
        // have run yet, so a match proves a direct call.
        calledBeforeReturn = listener.values() == std::vector<int> { 5 };
    });
    EXPECT_TRUE(calledBeforeReturn);
}

TEST(Signal, SlotForAnotherThreadRunsThereWithCopiesOfTheArguments)
{
    Worker worker;
    Listener listener;
    Signal<void(std::string const&)> said;
    said.connect(&listener, &Listener::onText, worker.getInfo());
    Latch release;
    // Keeps the worker busy, so the delivery stays in its queue while the text is changed below.
    worker.post(task([&] { release.wait(); }));
    std::string text = "first";
    said(text);
    text = "changed meanwhile";
    EXPECT_TRUE(listener.texts().empty()); // not during the emission
    release.open();
    runOn(worker, [] {});
    // The queued call holds its own copy, taken at emission, so the later assignment does not
    // show.
    EXPECT_EQ(listener.texts(), std::vector<std::string> { "first" });
    EXPECT_EQ(listener.threads(), std::vector<pthread_t> { worker.getSystemId() });
}

TEST(Signal, ForeignAndQueuelessThreadContexts)
{
    Listener listener;
    Signal<void(int)> changed;
    // A thread this library does not manage: called directly on the emitting thread.
    changed.connect(&listener, &Listener::onValue, SmartPtr<ThreadInfo>(new ThreadInfo));
    changed(1);
    EXPECT_EQ(listener.values(), std::vector<int> { 1 });

    // A library thread without a queue: the call is dropped when another thread emits.
    Latch release;
    hx::test::PlainThread plain(release);
    Listener other;
    Signal<void(int)> otherChanged;
    otherChanged.connect(&other, &Listener::onValue, plain.getInfo());
    otherChanged(2);
    release.open();
    EXPECT_TRUE(other.values().empty());
}

TEST(Signal, DisconnectAllDropsDeliveriesAlreadyQueued)
{
    Worker worker;
    auto listener = std::make_unique<Listener>();
    Signal<void(int)> changed;
    changed.connect(listener.get(), &Listener::onValue, worker.getInfo());
    Latch release;
    worker.post(task([&] { release.wait(); }));
    changed(1);
    changed(2);
    // Both deliveries are already queued. Disconnecting does not take them out of the queue; they
    // are dropped when their turn comes.
    listener->disconnect_all();
    EXPECT_EQ(changed.GetNumberConnectedSlots(), 0u);
    EXPECT_EQ(changed.GetNumberSlots(), 1u); // marked, not yet removed
    release.open();
    runOn(worker, [] {});
    EXPECT_TRUE(listener->values().empty());
    changed(3); // meets the disconnected slot and removes it
    EXPECT_EQ(changed.GetNumberSlots(), 0u);
    runOn(worker, [] {});
    EXPECT_TRUE(listener->values().empty());
}

TEST(Signal, StreamsOfDeliveriesLeaveSlotTokensCountedAsBefore)
{
    Worker receiver;
    Listener listener;
    Signal<void(int)> first;
    Signal<void(int)> second;
    first.connect(&listener, &Listener::onValue, receiver.getInfo());
    second.connect(&listener, &Listener::onValue, receiver.getInfo());
    // Reads the reference count on the token of the list's first slot, so the signal must have at
    // least one slot.
    auto countOf
        = [](Signal<void(int)> const& signal) { return signal.getObserver()->slots().begin()->mToken->getRefCount(); };
    int32_t const firstBefore = countOf(first);
    int32_t const secondBefore = countOf(second);
    {
        // Scoped on its own, so that the emitting thread ends before the last count is taken.
        Worker emitter;
        runOn(emitter, [&] {
            for (int i = 0; i < 150; ++i)
                first(1);
            // Moving on to another slot's token hands back what the thread kept of the first.
            for (int i = 0; i < 10; ++i)
                second(2);
        });
        // Queued deliveries may hold references as well, so the receiver is drained before the
        // counts are compared.
        runOn(receiver, [] {});
        EXPECT_EQ(listener.values().size(), 160u);
        // The 150 emissions on the first signal leave no trace in its count once the thread has
        // moved on to the second.
        EXPECT_EQ(countOf(first), firstBefore);
    }
    // So does the end of the emitting thread.
    EXPECT_EQ(countOf(second), secondBefore);
}

TEST(Signal, ATokenKeptOnlyByAnEmittingThreadGoesWithThatThread)
{
    Worker receiver;
    Listener listener;
    // The owner's state is held by the owner and by each live token of its slots.
    int32_t const withoutTokens = listener.ownerState()->getRefCount();
    {
        Worker emitter;
        {
            // The signal ends in this inner block while the emitting thread lives on, so that
            // thread may be the last holder of the slot's token.
            Signal<void(int)> changed;
            changed.connect(&listener, &Listener::onValue, receiver.getInfo());
            EXPECT_EQ(listener.ownerState()->getRefCount(), withoutTokens + 1);
            runOn(emitter, [&] { changed(1); });
            runOn(receiver, [] {});
        }
        EXPECT_EQ(listener.values(), std::vector<int> { 1 });
    }
    // Back to the starting count, which shows that the token was let go when the emitting thread
    // ended.
    EXPECT_EQ(listener.ownerState()->getRefCount(), withoutTokens);
}

TEST(Signal, DisconnectAllWaitsForADeliveryRunningOnAnotherThread)
{
    Worker worker;
    Listener listener;
    Signal<void(int)> changed;
    Latch inside, release;
    std::atomic<bool> callEnded { false };
    struct Blocking : CallBack {
        Latch *inside, *release;
        std::atomic<bool>* ended;
        ~Blocking() override { disconnect_all(); }
        void onValue(int)
        {
            inside->open();
            release->wait();
            ended->store(true);
        }
    } blocking;
    // The pointers must be set before the connect and emission below, since the slot follows them
    // without a check.
    blocking.inside = &inside;
    blocking.release = &release;
    blocking.ended = &callEnded;
    changed.connect(&blocking, &Blocking::onValue, worker.getInfo());
    changed(1);
    inside.wait();
    std::atomic<bool> disconnected { false };
    std::thread disconnecting([&] {
        blocking.disconnect_all();
        // Stores what callEnded was at the moment disconnect_all() returned; true means that it
        // waited for the running call.
        disconnected = callEnded.load();
    });
    // An absence: disconnect_all must still be waiting for the running call.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(callEnded.load());
    release.open();
    disconnecting.join();
    EXPECT_TRUE(disconnected.load());
}

TEST(Signal, CopiesShareTheSlotList)
{
    Listener a, b;
    Signal<void(int)> original;
    original.connect(&a, &Listener::onValue);
    // A copy refers to the same slot list, so a slot connected through either one is called by
    // both.
    Signal<void(int)> copy = original;
    copy.connect(&b, &Listener::onValue);
    original(1);
    copy(2);
    EXPECT_EQ(a.values(), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(b.values(), (std::vector<int> { 1, 2 }));
    Signal<void(int)> assigned;
    assigned = copy;
    assigned(3);
    EXPECT_EQ(a.values().size(), 3u);
}

TEST(Signal, DestroyingTheLastCopyEmptiesTheListButPostedCallsStillRun)
{
    Worker worker;
    Listener listener;
    auto changed = std::make_unique<Signal<void(int)>>();
    changed->connect(&listener, &Listener::onValue, worker.getInfo());
    Latch release;
    worker.post(task([&] { release.wait(); }));
    (*changed)(4);
    // Holds a reference of its own, so the list can still be examined once the signal is gone.
    SmartPtr<comfort::SignalObserver> list(changed->getObserver());
    // Unlike disconnect_all() on the owner, the end of the signal does not cancel calls already
    // posted, so the 4 still arrives.
    changed.reset();
    EXPECT_EQ(list->GetNumberSlots(), 0u);
    release.open();
    runOn(worker, [] {});
    EXPECT_EQ(listener.values(), std::vector<int> { 4 });
}

TEST(Signal, NestedEmissionLeavesRemovalToTheOuterOne)
{
    Signal<void(int)> changed;
    Listener dead;
    changed.connect(&dead, &Listener::onValue);
    // Leaves a marked slot in the list for the emissions below to find.
    dead.disconnect_all();
    uint32_t slotsInside = 99;
    struct Reemitter : CallBack {
        Signal<void(int)>* target;
        uint32_t* seen;
        ~Reemitter() override { disconnect_all(); }
        void onValue(int depth)
        {
            // The outer emission passes 0 and sets off the nested one with 1, which goes no
            // deeper.
            if (depth == 0) {
                (*target)(1);
                *seen = target->GetNumberSlots();
            }
        }
    } reemitter;
    reemitter.target = &changed;
    reemitter.seen = &slotsInside;
    changed.connect(&reemitter, &Reemitter::onValue);
    changed(0);
    // The two are the marked slot and the one running. Removing during the nested emission would
    // alter the list the outer one is still walking.
    EXPECT_EQ(slotsInside, 2u); // the nested emission removed nothing
    EXPECT_EQ(changed.GetNumberSlots(), 1u); // the outer one did
}

TEST(Signal, SlotMayConnectToAndDisconnectFromTheSignalCallingIt)
{
    Signal<void(int)> changed;
    Listener late;
    struct Connector : CallBack {
        Signal<void(int)>* target;
        Listener* late;
        int calls = 0;
        ~Connector() override { disconnect_all(); }
        void onValue(int)
        {
            ++calls;
            target->connect(late, &Listener::onValue);
            // Called from inside the owner's own slot. Waiting for the running call here would
            // never end, so a call on the same thread must not be waited for.
            disconnect_all();
        }
    } connector;
    connector.target = &changed;
    connector.late = &late;
    changed.connect(&connector, &Connector::onValue);
    changed(1);
    changed(2);
    EXPECT_EQ(connector.calls, 1);
    // Whether the emission that connected `late` already called it depends on the list order;
    // the next one surely does.
    ASSERT_FALSE(late.values().empty());
    EXPECT_EQ(late.values().back(), 2);
}

TEST(Signal, EventFormLetsTheEmitterWaitForAllDeliveries)
{
    Worker a("a"), b("b");
    Listener onA, onB, direct;
    Signal<void(int)> changed;
    changed.connect(&onA, &Listener::onValue, a.getInfo());
    changed.connect(&onB, &Listener::onValue, b.getInfo());
    changed.connect(&direct, &Listener::onValue);
    // The 3 is the value WaitForObject() returns for this event, not a count of deliveries; it
    // merely equals the number of slots here.
    SmartPtr<CountableEvent> done(new CountableEvent(3));
    // The event is passed after the signal's own arguments and is reached only when the two queued
    // deliveries and the direct one are done.
    changed(8, done);
    EXPECT_EQ(WaitForObject(done, cInfinite), 3);
    EXPECT_EQ(onA.values(), std::vector<int> { 8 });
    EXPECT_EQ(onB.values(), std::vector<int> { 8 });
    EXPECT_EQ(direct.values(), std::vector<int> { 8 });
}

TEST(Signal, OwnerDestroyedWithoutDisconnectIsNoLongerCalled)
{
    // Has no disconnect_all() in its destructor, so the base class ends the connection, at a time
    // when derived members are already gone. That suffices here because emission and destruction
    // share one thread.
    struct Careless : CallBack {
        int* calls;
        void onValue(int) { ++*calls; }
    };
    int calls = 0;
    Signal<void(int)> changed;
    {
        Careless careless;
        careless.calls = &calls;
        changed.connect(&careless, &Careless::onValue);
        changed(1);
    }
    changed(2);
    EXPECT_EQ(calls, 1);
}

TEST(Signal, SlotDestroyingTheSignalEndsTheEmission)
{
    struct Holder {
        Signal<void(int)> changed;
    };
    auto* holder = new Holder;
    struct Deleter : CallBack {
        Holder* holder;
        ~Deleter() override { disconnect_all(); }
        void onValue(int) { delete holder; }
    } deleter;
    deleter.holder = holder;
    Listener after;
    holder->changed.connect(&deleter, &Deleter::onValue);
    holder->changed.connect(&after, &Listener::onValue);
    // Keeps the list reachable after the slot has deleted the holder and the signal in it.
    SmartPtr<comfort::SignalObserver> list(holder->changed.getObserver());
    holder->changed(1);
    EXPECT_EQ(list->GetNumberSlots(), 0u);
    // Both owners sort by address; whichever came first, nothing crashed and the list is empty.
    EXPECT_LE(after.values().size(), 1u);
}

// Under AddressSanitizer these also show that the list outlives the emission and is freed after it.
TEST(Signal, SignalDestroyedByItsOwnSlotKeepsItsListUntilTheEmissionEnds)
{
    gCallsAfterDoom = 0;
    gDoomed = new DoomedSignal;
    gDoomed->changed.connect(&destroyDoomed);
    gDoomed->changed.connect(&afterDoom);
    gDoomed->changed(1);
    EXPECT_EQ(gDoomed, nullptr);
    // Zero also shows that destroyDoomed was reached before afterDoom; in the other order the
    // count would be 1.
    EXPECT_EQ(gCallsAfterDoom.load(), 0); // the emission stopped with its signal
}

TEST(Signal, SignalDestroyedOnAnotherThreadDuringAnEmissionGoesAfterIt)
{
    // The second round adds a marked slot, so the emission also has something to remove while its
    // signal is being destroyed.
    for (bool deadSlot : { false, true }) {
        SCOPED_TRACE(deadSlot ? "with a dead slot to clean up" : "nothing to clean up");
        Latch inSlot, leaveSlot;
        gInSlot = &inSlot;
        gLeaveSlot = &leaveSlot;
        auto* doomed = new DoomedSignal;
        Listener dead;
        if (deadSlot) {
            doomed->changed.connect(&dead, &Listener::onValue);
            dead.disconnect_all(); // the slot stays, marked, and its owner lets go of the list
        }
        doomed->changed.connect(&blockInSlot);
        std::thread emitter([doomed] { doomed->changed(1); });
        // Makes sure that the emission is inside the slot before the destruction starts.
        inSlot.wait();
        std::atomic<bool> destroyed { false };
        std::thread destroyer([doomed, &destroyed] {
            delete doomed;
            // Set only after delete has returned, so it stays false for as long as the destructor
            // waits.
            destroyed = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(destroyed.load()); // emptying the list waits for the emission standing in it
        leaveSlot.open();
        // Both threads are joined within the round, because the latches and the dead listener are
        // local to it.
        emitter.join();
        destroyer.join();
        EXPECT_TRUE(dead.values().empty());
    }
}

TEST(CallBack, PrunesEmptyListsPastTheThreshold)
{
    Listener owner;
    std::vector<std::unique_ptr<Signal<void(int)>>> signals;
    for (int i = 0; i < 17; ++i) {
        signals.push_back(std::make_unique<Signal<void(int)>>());
        signals.back()->connect(&owner, &Listener::onValue);
    }
    EXPECT_EQ(owner.recordedLists(), 17u);
    signals.resize(2); // 15 lists lose their last handle and are emptied
    Signal<void(int)> another;
    // This connect goes past the threshold and drops the emptied lists: 17 - 15 leaves 2, and the
    // new one makes 3.
    another.connect(&owner, &Listener::onValue);
    EXPECT_EQ(owner.recordedLists(), 3u);
    EXPECT_EQ(owner.pruneThreshold(), 18u);
    // Returns a number in spite of its name: one connected slot for each of the three signals
    // left.
    EXPECT_EQ(owner.hasConnectedSlots(), 3u);
    owner.disconnect_all();
    EXPECT_EQ(owner.hasConnectedSlots(), 0u);
    EXPECT_EQ(owner.recordedLists(), 0u);
}

TEST(Tasks, BindWithArgsForMembersAndFunctions)
{
    Worker worker;
    Listener listener;
    SmartPtr<Foo_w_ArgsBase> call(bind_w_args(&listener, &Listener::onValue, 5, nullptr, nullptr));
    EXPECT_TRUE(post2thread(worker.getInfo(), call));
    runOn(worker, [] {});
    EXPECT_EQ(listener.values(), std::vector<int> { 5 });

    // Disconnected before it runs: dropped.
    Latch release;
    worker.post(task([&] { release.wait(); }));
    // No signal is involved, yet the task is tied to its owner like a slot, so disconnect_all()
    // drops it too.
    post2thread(worker.getInfo(), bind_w_args(&listener, &Listener::onValue, 6, nullptr, nullptr));
    listener.disconnect_all();
    release.open();
    runOn(worker, [] {});
    EXPECT_EQ(listener.values(), std::vector<int> { 5 });

    gFirstCalls = 0;
    SmartPtr<Foo_w_ArgsBase> free(bind_w_args(&first, 3, nullptr, nullptr));
    // Runs the bound call at once on this thread, without a queue.
    free->deliver();
    EXPECT_EQ(gFirstCalls.load(), 1);
}

TEST(Tasks, EmptyTargets)
{
    // The box calls its target without a check, so an empty std::function throws. The
    // bind_w_args() forms below do nothing for an empty target.
    SmartPtr<Foo_w_ArgsBase> boxed(new FunctorBox<std::function<void()>>(std::function<void()>()));
    EXPECT_THROW(boxed->deliver(), std::bad_function_call);
    SmartPtr<Foo_w_ArgsBase> bound(bind_w_args(std::function<void()>()));
    EXPECT_NO_THROW(bound->deliver());
    SmartPtr<Foo_w_ArgsBase> withValue(bind_w_args(std::function<void(int)>(), 3));
    EXPECT_NO_THROW(withValue->deliver());

    Signal<void(int, int)> noSlots;
    // Binds the last argument, so the call with 1 emits (1, 2), to no slots here.
    ABind1<Signal<void(int, int)>, int> toSignal(noSlots, 2);
    EXPECT_NO_THROW(toSignal(1));
}

TEST(Tasks, BindersPutCallArgumentsFirst)
{
    std::vector<int> seen;
    // The 2 and 3 are fixed now and follow whatever the call passes, so binder(1) yields 1, 2, 3.
    ABind2<std::function<void(int, int, int)>, int, int> binder([&](int a, int b, int c) { seen = { a, b, c }; }, 2, 3);
    binder(1);
    EXPECT_EQ(seen, (std::vector<int> { 1, 2, 3 }));

    Listener listener;
    Signal<void(int)> changed;
    changed.connect(&listener, &Listener::onValue);
    // The bound 9 fills the signal's only argument, which turns an emission into a task that needs
    // none.
    SmartPtr<Foo_w_ArgsBase> emitter(
        new FunctorBox<ABind1<Signal<void(int)>, int>>(ABind1<Signal<void(int)>, int>(changed, 9)));
    emitter->deliver();
    EXPECT_EQ(listener.values(), std::vector<int> { 9 });

    signal0<void> pinged;
    pinged.connect(&listener, &Listener::onPing);
    SmartPtr<Foo_w_ArgsBase> wrapped(wrap(pinged));
    wrapped->deliver();
    // The 9 comes from the bound emission and the 0 from onPing(), which records a ping as zero.
    EXPECT_EQ(listener.values(), (std::vector<int> { 9, 0 }));
}

TEST(Signal, BoundCallbackRunsOnItsThread)
{
    Worker worker;
    Listener listener;
    Signal<void(int)> callback = bind(&listener, &Listener::onValue, worker.getInfo());
    // The function object stores its own copy of the signal, and copies share the slot list, so
    // calling it emits to the same slot.
    std::function<void(int)> asFunction = callback;
    asFunction(3);
    runOn(worker, [] {});
    EXPECT_EQ(listener.threads(), std::vector<pthread_t> { worker.getSystemId() });
}

TEST(Signal, ConcurrentEmissionsConnectionsAndDisconnections)
{
    // Declared first and so destroyed last: the signal goes before the workers its deliveries are
    // queued on.
    Worker a("a"), b("b");
    Signal<void(int)> changed;
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
    // Emissions hold the slot list shared and a waiting writer does not hold new readers back, so
    // emitters that never pause starve the connections, and everything they post to a listener
    // that cannot disconnect piles up. Each emitter yields between emissions and stops at a count.
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000 && !stop.load(); ++i) {
                changed(1);
                std::this_thread::yield();
            }
        });
    }
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // A new listener in each round, so connecting, delivering and destroying overlap
                // with the three emitters over and over.
                Listener listener;
                changed.connect(&listener, &Listener::onValue, (t ? a : b).getInfo());
                changed(2);
                // Ends deliveries still queued or running on the worker before the listener leaves
                // scope.
                listener.disconnect_all();
            }
        });
    }
    // Indexes 3 and 4 are the connecting threads, started after the three emitters. They finish
    // first, so that emissions go on as long as connections change.
    threads[3].join();
    threads[4].join();
    stop = true;
    for (int t = 0; t < 3; ++t) {
        threads[t].join();
    }
    runOn(a, [] {});
    runOn(b, [] {});
    // With no other emission in progress, this one can remove the slots that were only marked,
    // which brings the count to zero.
    changed(0);
    EXPECT_EQ(changed.GetNumberSlots(), 0u);
}
