#include "delegate/CrossThreadCallBack.h"

#include "threading/CountableEvent.h"
#include "threading/Thread.h"

namespace hx::delegate::comfort {

CrossThreadCallBack::CrossThreadCallBack(DelegateMemento const& slot, SmartPtr<threading::ThreadInfo> const& thread,
    SmartPtr<threading::CountableEvent> const& confirmation)
    : Foo_w_ArgsBase(thread, confirmation)
    , mHeld(true)
    , mSlot(slot)
{
    smart_ptr::Obj* object = slot.mObj;
    if (object == nullptr) {
        return;
    }
    if (object->getSmartCount() == 0) {
        // Not managed by SmartPtr: a hold would keep nothing alive and could outlive the object's
        // storage; only refuse what another thread is shutting down.
        mHeld = !object->isShutDown() || pthread_equal(object->getShutdownThreadId(), pthread_self());
        return;
    }
    mHold.set(object);
    mHeld = mHold.get() == object;
}

// The hold goes last: releasing it may delete the slot's object (on its owner thread).
CrossThreadCallBack::~CrossThreadCallBack() = default;

void CrossThreadCallBack::deliver() const
{
    if (!mHeld) {
        return;
    }
    OwnerState* owner = mSlot.mToken->mOwnerState.get();
    if (owner == nullptr) {
        if (mSlot.isConnected()) {
            invoke(mSlot);
        }
        return;
    }
    owner->beginDelivery();
    struct End {
        OwnerState* owner;
        ~End() { owner->endDelivery(); }
    } end { owner };
    if (mSlot.isConnected()) {
        invoke(mSlot);
    }
}

} // namespace hx::delegate::comfort
