// Semaphore: a queue of event values with a blocking, time-limited wait for the next one.
// Any number of threads may release; every waiter is woken by each release and they compete
// for the events through GetNextEvent. Waits do not take the event out of the queue.
// Deadlines run on the monotonic clock.
#pragma once

#include "delegate/SmartPtr.h"
#include "threading/Event.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <pthread.h>

namespace hx::threading {

class Semaphore : public smart_ptr::Obj {
public:
    Semaphore() = default;
    ~Semaphore() override = default;

    // True when an event is queued; false after `ms`, first queueing event 2 when `markTimeout`.
    bool Wait(unsigned long ms, bool markTimeout);
    // Waits without limit for an event and records the caller as owner.
    void Wait();
    void Release(EVENT event);
    // Records the caller as releaser, clears the owner, queues 0.
    void Release();
    // Takes the front event; 0 when the queue is empty.
    EVENT GetNextEvent();
    size_t GetPendingEvents() const;
    size_t GetPendingEvents(EVENT event) const;

    pthread_t getOwner() const;
    pthread_t getReleaser() const;

private:
    std::deque<EVENT> mEvents;
    mutable std::mutex mMutex;
    std::condition_variable mCondition;
    pthread_t mOwner = 0;
    pthread_t mReleaser = 0;
};

} // namespace hx::threading
