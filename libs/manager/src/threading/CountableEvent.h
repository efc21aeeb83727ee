// CountableEvent: a counter of outstanding work (ticks) that wakes one waiting thread object when
// it reaches zero. Posted tasks carry one as their completion ticket: the post raises the ticks,
// the run (or the refusal) lowers them. A wait on it returns its value when it fires.
// Ticks change atomically; the event's mutex orders the last decrement against connect and
// disconnect, so a waiter either is woken or sees zero itself. Several threads may wait on one
// event at once; every one of them is woken.
#pragma once

#include "delegate/SmartPtr.h"
#include "threading/Event.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <vector>

namespace hx::threading {

class ThreadObj;

class CountableEvent : public smart_ptr::Obj {
public:
    explicit CountableEvent(EVENT value);
    ~CountableEvent() override = default;

    EVENT value() const { return mValue; }
    int32_t ticks() const { return mTicks.load(std::memory_order_acquire); }
    size_t waiters() const;

    void incrementTicks() { mTicks.fetch_add(1, std::memory_order_acq_rel); }
    // Lowers the ticks; at zero wakes the connected waiter. Answers the ticks left.
    int32_t DecrementTicks();
    // Lowers the ticks only when they are `from`, as DecrementTicks would; answers whether it did.
    // Two parties that may both lower the same tick never lower it twice.
    bool tryDecrementTicks(int32_t from);
    // Sets the ticks to 0 without waking anyone.
    void reset();
    // Wakes the connected waiters, as the last decrement would, when no tick is outstanding: for a
    // change beside the ticks that a waiter's condition also reads (runTasksUntil).
    void wake();
    void connect(ThreadObj* waiter);
    void disconnect(ThreadObj* waiter);

private:
    void wakeWaiters_locked();

    EVENT const mValue;
    mutable std::mutex mMutex;
    std::atomic<int32_t> mTicks { 0 };
    std::vector<ThreadObj*> mWaiters;
};

std::ostream& operator<<(std::ostream& out, CountableEvent const& event);

} // namespace hx::threading
