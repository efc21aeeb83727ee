#include "threading/CountableEvent.h"

#include "threading/ThreadObj.h"

namespace hx::threading {

CountableEvent::CountableEvent(EVENT value)
    : mValue(value)
{
}

int32_t CountableEvent::DecrementTicks()
{
    std::lock_guard lock(mMutex);
    int32_t before = mTicks.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 1 && mWaiter) {
        mWaiter->SignalTask();
    }
    return before - 1;
}

void CountableEvent::reset()
{
    std::lock_guard lock(mMutex);
    mTicks.store(0, std::memory_order_release);
}

void CountableEvent::connect(ThreadObj* waiter)
{
    std::lock_guard lock(mMutex);
    mWaiter = waiter;
}

void CountableEvent::disconnect(ThreadObj*)
{
    std::lock_guard lock(mMutex);
    mWaiter = nullptr;
}

std::ostream& operator<<(std::ostream& out, CountableEvent const& event)
{
    return out << "CountableEvent { this=0x" << static_cast<void const*>(&event) << " cnt=" << std::dec << event.ticks()
               << "}";
}

} // namespace hx::threading
