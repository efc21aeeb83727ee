/*
 * Queues event values under one mutex and lets threads sleep until the queue holds something.
 * Waiting and taking are separate steps: a wait returns with the event still queued, and the
 * caller fetches it with GetNextEvent, where a faster thread may already have emptied the queue.
 * Releases notify after giving the mutex back, so a woken thread need not block on its releaser.
 */
#include "threading/Semaphore.h"

#include "threading/Lockable.h"

#include <algorithm>
#include <chrono>

namespace hx::threading {

bool Semaphore::Wait(unsigned long ms, bool markTimeout)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock lock(mMutex);
    // The predicate is tested before the first sleep and after every wake-up, so an event queued
    // earlier ends the wait at once, even with ms 0.
    if (mCondition.wait_until(lock, deadline, [this] { return !mEvents.empty(); })) {
        return true;
    }
    if (markTimeout) {
        mEvents.push_back(cEventTimeout);
    }
    return false;
}

void Semaphore::Wait()
{
    std::unique_lock lock(mMutex);
    mCondition.wait(lock, [this] { return !mEvents.empty(); });
    mOwner = pthread_self();
}

void Semaphore::Release(EVENT event)
{
    {
        std::lock_guard lock(mMutex);
        mEvents.push_back(event);
    }
    mCondition.notify_all();
}

void Semaphore::Release()
{
    {
        std::lock_guard lock(mMutex);
        mReleaser = pthread_self();
        mOwner = cNoThread;
        mEvents.push_back(cEventReleased);
    }
    mCondition.notify_all();
}

EVENT Semaphore::GetNextEvent()
{
    std::lock_guard lock(mMutex);
    if (mEvents.empty()) {
        return 0;
    }
    EVENT event = mEvents.front();
    mEvents.pop_front();
    return event;
}

size_t Semaphore::GetPendingEvents() const
{
    std::lock_guard lock(mMutex);
    return mEvents.size();
}

size_t Semaphore::GetPendingEvents(EVENT event) const
{
    std::lock_guard lock(mMutex);
    return static_cast<size_t>(std::count(mEvents.begin(), mEvents.end(), event));
}

pthread_t Semaphore::getOwner() const
{
    std::lock_guard lock(mMutex);
    return mOwner;
}

pthread_t Semaphore::getReleaser() const
{
    std::lock_guard lock(mMutex);
    return mReleaser;
}

} // namespace hx::threading
