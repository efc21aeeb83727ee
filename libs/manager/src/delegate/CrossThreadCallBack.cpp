#include "delegate/CrossThreadCallBack.h"

#include "threading/CountableEvent.h"
#include "threading/Thread.h"

namespace hx::delegate::comfort {

CrossThreadCallBack::CrossThreadCallBack(DelegateMemento const& slot, SmartPtr<threading::ThreadInfo> const& thread,
    SmartPtr<threading::CountableEvent> const& confirmation)
    : Foo_w_ArgsBase(thread, confirmation)
    , mSlot(slot)
{
    smart_ptr::Obj* object = slot.mObj;
    if (object == nullptr) {
        return;
    }
    bool held;
    if (object->getSmartCount() == 0) {
        // Not managed by SmartPtr: a hold would keep nothing alive and could outlive the object's
        // storage; only refuse what another thread is shutting down.
        held = !object->isShutDown() || pthread_equal(object->getShutdownThreadId(), pthread_self());
    } else {
        mHold.set(object);
        held = mHold.get() == object;
    }
    if (!held) {
        mSlot.mToken.reset();
    }
}

// The hold goes last: releasing it may delete the slot's object (on its owner thread).
CrossThreadCallBack::~CrossThreadCallBack() = default;

void CrossThreadCallBack::deliver() const
{
    if (!mSlot.mToken) {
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
