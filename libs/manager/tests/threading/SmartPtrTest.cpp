#include "delegate/SmartPtr.h"

#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using hx::smart_ptr::CreatePtrType;
using hx::smart_ptr::HoldAlive;
using hx::smart_ptr::Obj;

namespace {

struct Tracked : Obj {
    explicit Tracked(std::atomic<int>& destroyed)
        : mDestroyed(destroyed)
    {
    }
    ~Tracked() override { mDestroyed.fetch_add(1); }
    std::atomic<int>& mDestroyed;
};

struct Interface {
    virtual ~Interface() = default;
    virtual int answer() const = 0;
};

// Obj is not the first base here, so the typed view and the counted part differ in address.
struct Implementation : Interface, Obj {
    int answer() const override { return 42; }
};

} // namespace

TEST(SmartPtr, SerialNumbersAreConsecutiveAndCopiesAreNewObjects)
{
    Obj first;
    Obj second;
    EXPECT_EQ(second.getSerialNumber(), first.getSerialNumber() + 1);
    EXPECT_EQ(Obj::gObjectEnumerator.load(), second.getSerialNumber());
    EXPECT_EQ(first.getLifeCycleState(), hx::LifeCycleConstructed);
    EXPECT_EQ(first.getCreatingThreadId(), pthread_self());

    SmartPtr<Obj> held(new Obj);
    Obj copy(*held);
    EXPECT_EQ(copy.getLifeCycleState(), hx::LifeCycleCopyConstructed);
    EXPECT_EQ(copy.getRefCount(), 0);
    EXPECT_EQ(copy.getSmartCount(), 0);
    EXPECT_EQ(copy.getSerialNumber(), held->getSerialNumber() + 1);
}

// A run hands out numbers taken ahead in one step; numbers stay unique beside other threads' runs
// and single objects, a run inside a run takes nothing, and numbers a run did not use are skipped.
TEST(SmartPtr, SerialNumberRunsGiveConsecutiveNumbersOnceEach)
{
    {
        Obj::SerialNumberRun outer(3);
        Obj a;
        uint32_t inside = 0;
        {
            Obj::SerialNumberRun inner(5);
            Obj b;
            inside = b.getSerialNumber();
        }
        Obj c;
        EXPECT_EQ(inside, a.getSerialNumber() + 1);
        EXPECT_EQ(c.getSerialNumber(), a.getSerialNumber() + 2) << "the inner run ended the outer one";
        Obj beyond;
        EXPECT_GT(beyond.getSerialNumber(), c.getSerialNumber());
        EXPECT_GE(Obj::gObjectEnumerator.load(), beyond.getSerialNumber());
    }
    uint32_t unusedUpTo = 0;
    {
        Obj::SerialNumberRun run(4);
        Obj first;
        unusedUpTo = first.getSerialNumber() + 3;
    }
    Obj after;
    EXPECT_GT(after.getSerialNumber(), unusedUpTo) << "a number the run left was given again";

    constexpr int cThreads = 4;
    constexpr int cRounds = 500;
    std::vector<std::vector<uint32_t>> seen(cThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < cThreads; ++t) {
        threads.emplace_back([&numbers = seen[size_t(t)], t] {
            for (int round = 0; round < cRounds; ++round) {
                uint32_t const size = uint32_t((round + t) % 5);
                Obj::SerialNumberRun run(size);
                // Sometimes fewer objects than numbers, sometimes more.
                uint32_t const made = uint32_t((round * 7 + t) % 6);
                for (uint32_t i = 0; i < made; ++i)
                    numbers.push_back(Obj().getSerialNumber());
                Obj single;
                numbers.push_back(single.getSerialNumber());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<uint32_t> all;
    for (std::vector<uint32_t> const& numbers : seen)
        for (uint32_t n : numbers)
            EXPECT_TRUE(all.insert(n).second) << "serial number " << n << " given twice";
    EXPECT_LE(*all.rbegin(), Obj::gObjectEnumerator.load());
}

TEST(SmartPtr, LastReleaseWithoutOwnerDeletesOnReleasingThread)
{
    std::atomic<int> destroyed { 0 };
    SmartPtr<Tracked> a(new Tracked(destroyed));
    SmartPtr<Tracked> b = a;
    EXPECT_EQ(a->getRefCount(), 2);
    EXPECT_EQ(a->getSmartCount(), 2);
    a.reset();
    EXPECT_EQ(destroyed.load(), 0);
    std::thread([&b] { b.reset(); }).join();
    EXPECT_EQ(destroyed.load(), 1);
}

namespace {

struct OwnedTracked : Obj {
    OwnedTracked(hx::threading::ThreadObj* owner, std::atomic<int>& destroyed)
        : Obj(owner)
        , mDestroyed(destroyed)
    {
    }
    ~OwnedTracked() override { mDestroyed.fetch_add(1); }
    std::atomic<int>& mDestroyed;
};

} // namespace

// The last release on another thread queues the deletion to the owner. Before it runs, the owner
// thread makes a SmartPtr from the raw pointer (as `SmartPtr(this)` does) and drops it: the
// object must outlive that and be deleted once, by the queued deletion.
TEST(SmartPtr, ReferenceTakenWhileTheDeletionWaitsInTheOwnersQueueDeletesOnce)
{
    hx::test::Worker owner;
    std::atomic<int> destroyed { 0 };
    hx::test::Latch release;
    SmartPtr<OwnedTracked> held(new OwnedTracked(&owner, destroyed));
    OwnedTracked* raw = held.get();
    int destroyedInside = -1;
    int32_t countWaiting = -1;
    int32_t countRevived = -1;
    bool foundWaiting = true;
    owner.post(hx::test::task([&] {
        release.wait();
        countWaiting = raw->getRefCount();
        foundWaiting = bool(SmartPtr<OwnedTracked>::tryFrom(raw));
        SmartPtr<OwnedTracked> revived(raw);
        countRevived = raw->getRefCount();
        revived.reset();
        destroyedInside = destroyed.load();
    }));
    held.reset();
    EXPECT_EQ(destroyed.load(), 0);
    release.open();
    hx::test::runOn(owner, [] {});
    EXPECT_EQ(destroyedInside, 0);
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(countWaiting, 0);
    EXPECT_EQ(countRevived, 1);
    EXPECT_FALSE(foundWaiting) << "a cache found an object whose deletion waits";
}

TEST(SmartPtr, FreshObjectsCountAndDieLikeAssignedOnes)
{
    std::atomic<int> destroyed { 0 };
    SmartPtr<Tracked> fresh = SmartPtr<Tracked>::fresh(new Tracked(destroyed));
    EXPECT_EQ(fresh->getRefCount(), 1);
    EXPECT_EQ(fresh->getSmartCount(), 1);
    SmartPtr<Tracked> copy = fresh;
    EXPECT_EQ(copy->getRefCount(), 2);
    fresh.reset();
    EXPECT_EQ(destroyed.load(), 0);
    std::thread([&copy] { copy.reset(); }).join();
    EXPECT_EQ(destroyed.load(), 1);

    // The counted part lies elsewhere than the typed view: the count must land on the object.
    SmartPtr<Interface> view = SmartPtr<Interface>::fresh(new Implementation);
    EXPECT_EQ(view->answer(), 42);
    EXPECT_EQ(view.getObj()->getRefCount(), 1);
    EXPECT_TRUE(view.isCounted());
}

TEST(SmartPtr, SelfAssignmentAndReassignmentKeepCountsRight)
{
    std::atomic<int> destroyed { 0 };
    SmartPtr<Tracked> a(new Tracked(destroyed));
    auto& alias = a;
    a = alias;
    EXPECT_EQ(a->getRefCount(), 1);
    a = new Tracked(destroyed);
    EXPECT_EQ(destroyed.load(), 1);
    SmartPtr<Tracked> moved(std::move(a));
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(moved->getRefCount(), 1);
    moved = nullptr;
    EXPECT_EQ(destroyed.load(), 2);
}

TEST(SmartPtr, EmptyPointersCopyAsUncountedAndReleaseNothing)
{
    SmartPtr<Obj> empty;
    SmartPtr<Obj> copy(empty);
    EXPECT_TRUE(copy.isNull());
    EXPECT_FALSE(copy.isCounted());
    copy.reset();
    copy.dec(hx::smart_ptr::SmartPtrBase::Uncounted, nullptr);
    EXPECT_TRUE(copy.isNull());
}

TEST(SmartPtr, InterfaceViewCountsTheObjectBehindIt)
{
    auto* impl = new Implementation;
    SmartPtr<Interface> viaInterface(impl);
    EXPECT_EQ(viaInterface->answer(), 42);
    EXPECT_EQ(viaInterface.getObj(), static_cast<Obj*>(impl));
    SmartPtr<Implementation> typed = hx::smart_ptr::dynamic_pointer_cast<Implementation>(viaInterface);
    EXPECT_EQ(impl->getRefCount(), 2);
    EXPECT_TRUE(typed == viaInterface);
}

TEST(SmartPtr, CreatePtrTypeSharesAPlainContainer)
{
    using SharedList = CreatePtrType<std::deque<std::string>>;
    SmartPtr<SharedList> list(new SharedList);
    list->push_back("a");
    SmartPtr<SharedList> other = list;
    other->push_back("b");
    EXPECT_EQ(list->size(), 2u);
    EXPECT_EQ(list->getRefCount(), 2);
}

TEST(SmartPtr, ConcurrentCopiesDestroyExactlyOnce)
{
    std::atomic<int> destroyed { 0 };
    SmartPtr<Tracked> shared(new Tracked(destroyed));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([copy = shared] {
            for (int i = 0; i < 2000; ++i) {
                SmartPtr<Tracked> local = copy;
                SmartPtr<Tracked> other(local);
                local.reset();
            }
        });
    }
    shared.reset();
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(SmartPtr, TryFromTakesAReferenceOnlyWhileTheCountIsAboveZero)
{
    std::atomic<int> destroyed { 0 };
    enum class Before { Held, NeverHeld, ShuttingDown };
    struct Case {
        char const* name;
        Before before;
        bool found;
    };
    Case const cases[] = {
        { "held by a SmartPtr", Before::Held, true },
        { "count 0, never held", Before::NeverHeld, false },
        { "held, but marked as shutting down", Before::ShuttingDown, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        int const start = destroyed.load();
        Tracked* object = new Tracked(destroyed);
        SmartPtr<Tracked> holder;
        if (c.before != Before::NeverHeld) {
            holder = object;
        }
        if (c.before == Before::ShuttingDown) {
            object->addLifeCycleMark(hx::LifeCycleLastReleased);
        }
        int32_t const countBefore = object->getRefCount();
        SmartPtr<Tracked> found = SmartPtr<Tracked>::tryFrom(object);
        EXPECT_EQ(bool(found), c.found);
        EXPECT_EQ(found.isCounted(), c.found);
        EXPECT_EQ(object->getRefCount(), countBefore + (c.found ? 1 : 0));
        if (c.found) {
            EXPECT_EQ(found.get(), object);
            holder.reset();
            EXPECT_EQ(destroyed.load(), start) << "the found reference keeps the object";
            found.reset();
            EXPECT_EQ(destroyed.load(), start + 1);
        } else if (c.before == Before::NeverHeld) {
            delete object;
        } else {
            holder.reset();
        }
    }
    EXPECT_EQ(destroyed.load(), 3);
    EXPECT_FALSE(SmartPtr<Tracked>::tryFrom(nullptr));
}

namespace {

// A cache that holds no reference: the object leaves it in its destructor, under the cache lock.
struct CachedObject : Obj {
    CachedObject(std::mutex& lock, CachedObject*& slot, std::atomic<int>& destroyed)
        : mLock(lock)
        , mSlot(slot)
        , mDestroyed(destroyed)
    {
    }
    ~CachedObject() override
    {
        {
            std::lock_guard hold(mLock);
            if (mSlot == this) {
                mSlot = nullptr;
            }
        }
        mDestroyed.fetch_add(1);
    }
    std::mutex& mLock;
    CachedObject*& mSlot;
    std::atomic<int>& mDestroyed;
};

} // namespace

// Threads find the cached object, or make and cache a new one, and drop it again at once, so that
// look-ups keep meeting objects whose last reference is going on another thread. A look-up that
// revived such an object would have it destroyed twice.
TEST(SmartPtr, CacheLookUpsNeverReviveAnObjectWhoseLastReferenceWent)
{
    std::mutex lock;
    CachedObject* slot = nullptr;
    std::atomic<int> made { 0 };
    std::atomic<int> destroyed { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                SmartPtr<CachedObject> object;
                {
                    std::lock_guard hold(lock);
                    object = SmartPtr<CachedObject>::tryFrom(slot);
                    if (!object) {
                        object = new CachedObject(lock, slot, destroyed);
                        slot = object.get();
                        made.fetch_add(1);
                    }
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(destroyed.load(), made.load());
    EXPECT_EQ(slot, nullptr);
}

TEST(HoldAlive, KeepsManagedObjectAliveAfterLastSmartPtr)
{
    std::atomic<int> destroyed { 0 };
    SmartPtr<Tracked> ptr(new Tracked(destroyed));
    HoldAlive hold(ptr.get());
    EXPECT_EQ(ptr->getRefCount(), 2);
    EXPECT_EQ(ptr->getSmartCount(), 1);
    ptr.reset();
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_TRUE(hold.mightRefFinish());
    hold.clear();
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(HoldAlive, NeverDeletesObjectNoSmartPtrHeld)
{
    std::atomic<int> destroyed { 0 };
    Tracked onStack(destroyed);
    {
        HoldAlive hold(&onStack);
        EXPECT_FALSE(hold.mightRefFinish());
    }
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(onStack.getRefCount(), 0);
}

TEST(HoldAlive, MightRefFinishCases)
{
    std::atomic<int> destroyed { 0 };
    SmartPtr<Tracked> ptr(new Tracked(destroyed));
    HoldAlive empty;
    HoldAlive first(ptr.get());
    HoldAlive second(first);
    EXPECT_FALSE(empty.mightRefFinish());
    EXPECT_FALSE(first.mightRefFinish()); // shared with the pointer and another hold
    ptr.reset();
    EXPECT_FALSE(first.mightRefFinish()); // still shared with `second`
    second.clear();
    EXPECT_TRUE(first.mightRefFinish());
    EXPECT_EQ(destroyed.load(), 0);
}

TEST(HoldAlive, RefusedWhileAnotherThreadShutsTheObjectDown)
{
    Obj object;
    std::thread([&object] { object.addLifeCycleMark(static_cast<hx::LifeCycleState>(0x8000)); }).join();
    EXPECT_TRUE(object.isShutDown());
    EXPECT_FALSE(pthread_equal(object.getShutdownThreadId(), pthread_self()));

    HoldAlive refused(&object);
    EXPECT_FALSE(refused);
    EXPECT_EQ(object.getRefCount(), 0);
}

TEST(HoldAlive, AllowedForTheThreadThatShutsTheObjectDown)
{
    Obj object;
    object.addLifeCycleMark(static_cast<hx::LifeCycleState>(0x10000));
    EXPECT_EQ(object.getShutdownThreadId(), pthread_self());
    HoldAlive hold(&object);
    EXPECT_TRUE(hold);
    EXPECT_EQ(object.getRefCount(), 1);
    // Later marks never move the shutdown thread.
    std::thread([&object] { object.addLifeCycleMark(static_cast<hx::LifeCycleState>(0x20000)); }).join();
    EXPECT_EQ(object.getShutdownThreadId(), pthread_self());
}

// What the last release leaves on an object without an owner thread, as its destructor sees it:
// both release marks, and the releasing thread as the shutdown thread unless an earlier shutdown
// mark named another.
TEST(SmartPtr, LastReleaseMarksTheObjectAndItsShutdownThread)
{
    struct Seen : Obj {
        Seen(uint32_t& s, pthread_t& t)
            : state(s)
            , shutdownThread(t)
        {
        }
        ~Seen() override
        {
            state = getLifeCycleState();
            shutdownThread = getShutdownThreadId();
        }
        uint32_t& state;
        pthread_t& shutdownThread;
    };
    for (bool const markedBefore : { false, true }) {
        SCOPED_TRACE(markedBefore ? "shutting down before the release" : "first shutdown mark at the release");
        uint32_t state = 0;
        pthread_t shutdownThread {};
        SmartPtr<Seen> held(new Seen(state, shutdownThread));
        if (markedBefore)
            held->addLifeCycleMark(static_cast<hx::LifeCycleState>(0x8000));
        pthread_t releasing {};
        std::thread([&held, &releasing] {
            releasing = pthread_self();
            held.reset();
        }).join();
        uint32_t const marks = hx::LifeCycleLastReleased | hx::LifeCycleDeletionStarted;
        EXPECT_EQ(state & marks, marks) << std::hex << state;
        EXPECT_TRUE(pthread_equal(shutdownThread, markedBefore ? pthread_self() : releasing));
    }
}

namespace {

// Its storage outlives it (operator delete frees nothing), so another thread may still take holds
// on it after the deletion, as holders of raw pointers do.
struct KeptStorage : Obj {
    explicit KeptStorage(std::atomic<int>& destroyed)
        : mDestroyed(destroyed)
    {
    }
    ~KeptStorage() override { mDestroyed.fetch_add(1); }
    static void operator delete(void*) { }
    std::atomic<int>& mDestroyed;
};

} // namespace

// Holds taken and given back on another thread while the last SmartPtr goes: whichever release
// comes last deletes, and only once.
TEST(HoldAlive, HoldsRacingWithTheLastReleaseDeleteOnce)
{
    constexpr int cObjects = 2000;
    std::vector<std::aligned_storage_t<sizeof(KeptStorage), alignof(KeptStorage)>> storage(cObjects);
    std::vector<std::atomic<int>> destroyed(cObjects);
    std::atomic<KeptStorage*> current { nullptr };
    std::atomic<bool> done { false };
    std::thread holder([&] {
        while (!done.load()) {
            if (KeptStorage* object = current.load()) {
                HoldAlive hold(object);
                hold.clear();
            }
        }
    });
    for (int i = 0; i < cObjects; ++i) {
        SmartPtr<KeptStorage> held(new (&storage[size_t(i)]) KeptStorage(destroyed[size_t(i)]));
        current.store(held.get());
        // A busy wait of varying length: under a full load a yield can give the core away for a
        // whole time slice, and 2000 objects then took minutes.
        for (int spin = 0; spin < (i % 64) * 16; ++spin)
            (void)current.load(std::memory_order_relaxed);
        held.reset();
    }
    done.store(true);
    holder.join();
    for (int i = 0; i < cObjects; ++i)
        EXPECT_EQ(destroyed[size_t(i)].load(), 1) << "object " << i;
}

// The last hold of a managed object is given back: its release has brought the count to 0 and
// will delete the object. Another thread that finds the object in a table then and takes a hold
// must get none, or its own release would delete the object as well.
TEST(HoldAlive, RefusedWhileTheLastHoldOfAManagedObjectIsGivenBack)
{
    std::aligned_storage_t<sizeof(KeptStorage), alignof(KeptStorage)> storage;
    std::atomic<int> destroyed { 0 };
    KeptStorage* const object = new (&storage) KeptStorage(destroyed);
    SmartPtr<KeptStorage> owner(object);
    // A hold, then the owner goes: the hold is the last reference.
    object->__rc_pure_inc();
    owner.reset();
    // The hold's release, stopped between its decrement and the deletion it then starts.
    ASSERT_TRUE(object->__rc_pure_dec());
    {
        HoldAlive late(object);
        EXPECT_FALSE(late);
    }
    EXPECT_EQ(destroyed.load(), 0);
    hx::smart_ptr::SmartPtrBase::releaseLast(object);
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(HoldAlive, LifeCycleMarksTellShutdownApart)
{
    struct Case {
        uint32_t mark;
        bool shutDown;
    };
    for (Case c : { Case { 0x8, false }, Case { 0x4000, false }, Case { 0x8000, true }, Case { 0x800000, true },
             Case { 0x1000000, true }, Case { 0x20000000, true }, Case { 0x40000000, false } }) {
        Obj object;
        object.addLifeCycleMark(static_cast<hx::LifeCycleState>(c.mark));
        EXPECT_EQ(object.isShutDown(), c.shutDown) << std::hex << c.mark;
        EXPECT_EQ(object.getLifeCycleState(), c.mark | hx::LifeCycleConstructed);
    }
}
