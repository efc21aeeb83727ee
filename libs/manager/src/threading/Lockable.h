// Lockable: a recursive lock that knows which thread holds it and how often, so that
// "does the calling thread hold it?" needs no system call. The base of every lockable object.
// CreateLockableType<T>: a container and its lock as one object.
// ScopedLock: holds a Lockable for a scope; a null pointer locks nothing.
// Any thread may lock; only the holder unlocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <utility>

namespace hx::threading {

// The "no thread" value of the owner fields.
inline pthread_t const cNoThread = static_cast<pthread_t>(-1);

class Lockable {
public:
    Lockable() = default;
    // A copy is a new, free lock; assignment leaves the lock alone.
    Lockable(Lockable const&) { }
    Lockable& operator=(Lockable const&) { return *this; }
    virtual ~Lockable() = default;

    void lock() const
    {
        mMutex.lock();
        mLockCount.fetch_add(1, std::memory_order_relaxed);
        mOwner.store(pthread_self(), std::memory_order_relaxed);
    }
    bool try_lock() const
    {
        if (!mMutex.try_lock()) {
            return false;
        }
        mLockCount.fetch_add(1, std::memory_order_relaxed);
        mOwner.store(pthread_self(), std::memory_order_relaxed);
        return true;
    }
    void unlock() const
    {
        if (mLockCount.load(std::memory_order_relaxed) == 1) {
            mOwner.store(cNoThread, std::memory_order_relaxed);
        }
        mLockCount.fetch_sub(1, std::memory_order_relaxed);
        mMutex.unlock();
    }

    // Exact for the calling thread's own holdings.
    bool isLockedByCurrentThread() const
    {
        return pthread_equal(mOwner.load(std::memory_order_relaxed), pthread_self())
            && mLockCount.load(std::memory_order_relaxed) != 0;
    }
    int32_t getLockCount() const { return mLockCount.load(std::memory_order_relaxed); }
    pthread_t getOwner() const { return mOwner.load(std::memory_order_relaxed); }

private:
    mutable std::recursive_mutex mMutex;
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
