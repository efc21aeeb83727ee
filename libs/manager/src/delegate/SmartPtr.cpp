#include "delegate/SmartPtr.h"

#include "delegate/Signal.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

#include <thread>

namespace hx::smart_ptr {

std::atomic<uint32_t> Obj::gObjectEnumerator { 0 };

namespace {

// The calling thread's run of serial numbers taken ahead (Obj::SerialNumberRun).
thread_local uint32_t tNextSerialNumber = 0;
thread_local uint32_t tSerialNumbersLeft = 0;

uint32_t nextSerialNumber()
{
    if (tSerialNumbersLeft != 0) {
        --tSerialNumbersLeft;
        return tNextSerialNumber++;
    }
    return Obj::gObjectEnumerator.fetch_add(1) + 1;
}

} // namespace

Obj::SerialNumberRun::SerialNumberRun(uint32_t n)
{
    if (tSerialNumbersLeft != 0 || n == 0) {
        return;
    }
    tNextSerialNumber = gObjectEnumerator.fetch_add(n) + 1;
    tSerialNumbersLeft = n;
    mTaken = true;
}

Obj::SerialNumberRun::~SerialNumberRun()
{
    if (mTaken) {
        tSerialNumbersLeft = 0;
    }
}

Obj::Obj()
    : mLifeCycle(LifeCycleConstructed)
    , mCreatingThreadId(pthread_self())
    , mSerialNumber(nextSerialNumber())
{
}

Obj::Obj(SmartPtr<threading::ThreadInfo> const& owner)
    : Obj()
{
    setOwner(owner);
}

Obj::Obj(threading::ThreadObj* owner)
    : Obj()
{
    if (owner) {
        mOwnerThreadId.store(owner->getSystemId());
        mOwnerThreadObj.store(owner);
    }
}

void Obj::setOwner(SmartPtr<threading::ThreadInfo> const& owner)
{
    mOwnerThreadId.store(owner ? owner->getSystemId() : 0);
    mOwnerThreadObj.store(owner ? owner->GetThreadObj() : nullptr);
}

void Obj::moveToThread(SmartPtr<threading::ThreadInfo> const& owner)
{
    setOwner(owner);
}

Obj::Obj(Obj const& other)
    : mLifeCycle(LifeCycleCopyConstructed)
    , mOwnerThreadId(other.getOwnerThreadId())
    , mOwnerThreadObj(other.getOwnerThreadObj())
    , mCreatingThreadId(pthread_self())
    , mSerialNumber(nextSerialNumber())
{
}

Obj::~Obj()
{
    // No other thread reaches an object in its destructor: a plain read and write of the marks.
    uint32_t state = mLifeCycle.load(std::memory_order_relaxed);
    mLifeCycle.store(state | LifeCycleDestructorBegun, std::memory_order_release);
    if ((state & cShutdownMarkMask) == 0) {
        recordShutdownThread();
    }
}

void Obj::recordShutdownThread() const
{
    pthread_t owner = getOwnerThreadId();
    mShutdownThreadId.store(owner != 0 ? owner : pthread_self(), std::memory_order_release);
}

void Obj::addLifeCycleMark(LifeCycleState mark) const
{
    uint32_t before = mLifeCycle.fetch_or(mark);
    // Marks are never cleared, so exactly one mark sets the first shutdown bit: its thread alone
    // records the shutdown thread, which therefore needs no compare-and-swap.
    if ((before & cShutdownMarkMask) == 0 && (mark & cShutdownMarkMask) != 0) {
        recordShutdownThread();
    }
}

bool Obj::isCurrentThread() const
{
    return getOwnerThreadObj() == nullptr || pthread_equal(getOwnerThreadId(), pthread_self());
}

namespace {

SmartPtr<delegate::Foo_w_ArgsBase> deletionTask(Obj* object)
{
    return delegate::bind_w_args(&SmartPtrBase::del, object, nullptr, nullptr);
}

} // namespace

void SmartPtrBase::lastRelease(Obj* object)
{
    // Only the release that set cDeletionStarted in the count gets here, and no other thread holds
    // a reference any more: a plain read and write of the marks.
    uint32_t const before = object->mLifeCycle.load(std::memory_order_relaxed);
    object->mLifeCycle.store(before | LifeCycleDeletionStarted | LifeCycleLastReleased, std::memory_order_release);
    if ((before & cShutdownMarkMask) == 0) {
        object->recordShutdownThread();
    }
    object->mSmartCount.store(0, std::memory_order_release);
    // Deleted where it lives; a refusal (the owner is ending) leaves the deletion to this thread
    // rather than leak it.
    if (object->isCurrentThread() || !threading::post2owner(*object, deletionTask(object))) {
        del(object);
    }
}

void SmartPtrBase::del(Obj* object)
{
    if (object == nullptr) {
        return;
    }
    if (object->getRefCount() == 0) {
        delete object;
        return;
    }
    // A hold was taken after the count reached 0: try again after the tasks queued here.
    if (threading::post2current(deletionTask(object)).second) {
        return;
    }
    // Not a thread object: the only holds left are ones another thread is giving back at once.
    while (object->getRefCount() != 0) {
        std::this_thread::yield();
    }
    delete object;
}

void SmartPtrBase::releaseLast(Obj* object)
{
    SmartPtr<Obj> last(object);
}

bool HoldAlive::mightRefFinish() const
{
    return mObj != nullptr && mObj->getRefCount() == 1 && mObj->getSmartCount() != 0;
}

} // namespace hx::smart_ptr
