#include "delegate/SmartPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>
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
