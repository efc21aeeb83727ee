#include "threading/CountableEvent.h"

#include "threading/ThreadObj.h"

#include <algorithm>

namespace hx::threading {

CountableEvent::CountableEvent(EVENT value)
    : mValue(value)
{
}

int32_t CountableEvent::DecrementTicks()
{
    std::lock_guard lock(mMutex);
    int32_t before = mTicks.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 1) {
        wakeWaiters_locked();
    }
    return before - 1;
}

bool CountableEvent::tryDecrementTicks(int32_t from)
{
    std::lock_guard lock(mMutex);
    if (!mTicks.compare_exchange_strong(from, from - 1, std::memory_order_acq_rel)) {
        return false;
    }
    if (from == 1) {
        wakeWaiters_locked();
    }
    return true;
}

void CountableEvent::reset()
{
    std::lock_guard lock(mMutex);
    mTicks.store(0, std::memory_order_release);
}

void CountableEvent::wake()
{
    std::lock_guard lock(mMutex);
    if (mTicks.load(std::memory_order_acquire) <= 0) {
        wakeWaiters_locked();
    }
}

size_t CountableEvent::waiters() const
{
    std::lock_guard lock(mMutex);
    return mWaiters.size();
}

void CountableEvent::wakeWaiters_locked()
{
    for (ThreadObj* waiter : mWaiters) {
        waiter->SignalTask();
    }
}

void CountableEvent::connect(ThreadObj* waiter)
{
    std::lock_guard lock(mMutex);
    mWaiters.push_back(waiter);
}

void CountableEvent::disconnect(ThreadObj* waiter)
{
    std::lock_guard lock(mMutex);
    auto found = std::find(mWaiters.begin(), mWaiters.end(), waiter);
    if (found != mWaiters.end()) {
        mWaiters.erase(found);
    }
}

std::ostream& operator<<(std::ostream& out, CountableEvent const& event)
{
    return out << "CountableEvent { this=0x" << static_cast<void const*>(&event) << " cnt=" << std::dec << event.ticks()
               << "}";
}

} // namespace hx::threading
