// Lockable: a recursive lock that knows which thread holds it and how often, so that
// "does the calling thread hold it?" needs no system call. The base of every lockable object.
// CreateLockableType<T>: a container and its lock as one object.
// ScopedLock: holds a Lockable for a scope; a null pointer locks nothing.
// Any thread may lock; only the holder unlocks.
#pragma once

#include "threading/BriefMutex.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <utility>

namespace hx::threading {

// The "no thread" value of the owner fields.
inline pthread_t const cNoThread = static_cast<pthread_t>(-1);

// Whether an owner field names the calling thread. Only a thread ever stores its own id there,
// and it clears it before it lets go, so a relaxed read is exact for the calling thread.
inline bool ownedByCaller(std::atomic<pthread_t> const& owner)
{
    return pthread_equal(owner.load(std::memory_order_relaxed), pthread_self());
}

class Lockable {
public:
    Lockable() = default;
    // A copy is a new, free lock; assignment leaves the lock alone.
    Lockable(Lockable const&) { }
    Lockable& operator=(Lockable const&) { return *this; }
    virtual ~Lockable() = default;

    void lock() const
    {
        if (!reenter()) {
            mMutex.lock();
            take();
        }
    }
    bool try_lock() const
    {
        if (reenter()) {
            return true;
        }
        if (!mMutex.try_lock()) {
            return false;
        }
        take();
        return true;
    }
    void unlock() const
    {
        int32_t count = mLockCount.load(std::memory_order_relaxed) - 1;
        mLockCount.store(count, std::memory_order_relaxed);
        if (count == 0) {
            mOwner.store(cNoThread, std::memory_order_relaxed);
            mMutex.unlock();
        }
    }

    // Exact for the calling thread's own holdings.
    bool isLockedByCurrentThread() const { return holdsIt(); }
    int32_t getLockCount() const { return mLockCount.load(std::memory_order_relaxed); }
    pthread_t getOwner() const { return mOwner.load(std::memory_order_relaxed); }

private:
    bool holdsIt() const { return ownedByCaller(mOwner); }
    // Counts one more holding when the calling thread holds the lock already.
    bool reenter() const
    {
        if (!holdsIt()) {
            return false;
        }
        mLockCount.store(mLockCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return true;
    }
    // Called with the mutex just taken; the count and owner change only under it, so plain
    // stores suffice and taking the lock costs the mutex's one locked instruction.
    void take() const
    {
        mLockCount.store(1, std::memory_order_relaxed);
        mOwner.store(pthread_self(), std::memory_order_relaxed);
    }

    mutable BriefMutex mMutex;
    mutable std::atomic<int32_t> mLockCount { 0 };
    mutable std::atomic<pthread_t> mOwner { cNoThread };
};

template <class T> class CreateLockableType : public T, public Lockable {
public:
    using T::T;
    CreateLockableType() = default;
    ~CreateLockableType() override = default;
};

class ScopedLock {
public:
    explicit ScopedLock(Lockable const* lock)
        : mLock(lock)
    {
        if (mLock) {
            mLock->lock();
        }
    }
    explicit ScopedLock(Lockable const& lock)
        : ScopedLock(&lock)
    {
    }
    ScopedLock(ScopedLock const&) = delete;
    ScopedLock& operator=(ScopedLock const&) = delete;
    ~ScopedLock()
    {
        if (mLock) {
            mLock->unlock();
        }
    }

private:
    Lockable const* mLock;
};

} // namespace hx::threading
