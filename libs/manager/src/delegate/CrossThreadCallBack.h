// hx::delegate::comfort::CrossThreadCallBack: the task that carries one signal emission to a
// slot's thread. Made on the emitting thread with copies of the arguments; run and destroyed on
// the slot's thread. It holds the slot's object alive while it waits and does nothing when run
// if the object was already shutting down on another thread when the task was made, or if the
// slot was disconnected meanwhile. While it calls the slot it counts as a delivery of the slot's
// owner, so the owner's disconnect_all on another thread waits for the call to end.
#pragma once

#include "delegate/DelegateMemento.h"
#include "delegate/Task.h"

namespace hx::delegate::comfort {

class CrossThreadCallBack : public Foo_w_ArgsBase {
public:
    CrossThreadCallBack(DelegateMemento const& slot, SmartPtr<threading::ThreadInfo> const& thread,
        SmartPtr<threading::CountableEvent> const& confirmation);
    ~CrossThreadCallBack() override;

    void deliver() const final;

protected:
    // Calls the slot with the argument copies.
    virtual void invoke(SlotCall const& slot) const = 0;

private:
    smart_ptr::HoldAlive mHold;
    // Without its token when the object was refused: such a delivery calls nothing.
    SlotCall mSlot;
};

} // namespace hx::delegate::comfort
