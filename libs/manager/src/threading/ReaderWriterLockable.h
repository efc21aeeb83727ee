// ReaderWriterLockable: a shared/exclusive lock whose read side may be re-entered by the thread
// that holds it (as reader or as writer) and whose write side is recursive. Each thread keeps
// the read holds it owns in a list of its own, so any number of threads may hold the read side
// and still be recognised on re-entry, and taking the read side touches no shared bookkeeping.
// A reader that asks for the write side blocks for ever: never upgrade.
// All operations are const, so the lock may be taken on const objects. Any thread.
#pragma once

#include "threading/Lockable.h"
#include "threading/SharedMutex.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>

namespace hx::threading {

class ReaderWriterLockable {
public:
    ReaderWriterLockable() = default;
    // A copy is a new, free lock.
    ReaderWriterLockable(ReaderWriterLockable const&) { }
    ReaderWriterLockable& operator=(ReaderWriterLockable const&) { return *this; }
    virtual ~ReaderWriterLockable() = default;

    // False, without locking, when the calling thread already holds either side; else takes the
    // shared side (blocking while a writer holds it) and answers true. Call release_read exactly
    // when this answered true.
    bool acquire_read() const;
    void release_read() const;
    // Recursive for the writer.
    void acquire_write() const;
    void release_write() const;

    bool IsRdLocked() const;
    bool IsWrLocked() const;

    // 0 when `thread` is the calling thread and holds the read side, else -1. Read holds are
    // known to their own thread only. Callers may hold slotMutex() around it.
    int FindThread_locked(pthread_t thread) const;
    std::mutex& slotMutex() const { return mSlotMutex; }
    uint32_t readerCount() const { return mShared.readers(); }

private:
    mutable std::atomic<pthread_t> mWriter { cNoThread };
    mutable SharedMutex mShared;
    mutable int32_t mWriteDepth = 0; // touched by the writer only
    mutable std::mutex mSlotMutex;
};

// Holds the read side for a scope, unless the thread already held the lock.
class ScopedReadLock {
public:
    explicit ScopedReadLock(ReaderWriterLockable const* lock)
        : mLock(lock && lock->acquire_read() ? lock : nullptr)
    {
    }
    ScopedReadLock(ScopedReadLock const&) = delete;
    ScopedReadLock& operator=(ScopedReadLock const&) = delete;
    ~ScopedReadLock()
    {
        if (mLock) {
            mLock->release_read();
        }
    }

private:
    ReaderWriterLockable const* mLock;
};

class ScopedWriteLock {
public:
    explicit ScopedWriteLock(ReaderWriterLockable const* lock)
        : mLock(lock)
    {
        if (mLock) {
            mLock->acquire_write();
        }
    }
    ScopedWriteLock(ScopedWriteLock const&) = delete;
    ScopedWriteLock& operator=(ScopedWriteLock const&) = delete;
    ~ScopedWriteLock()
    {
        if (mLock) {
            mLock->release_write();
        }
    }

private:
    ReaderWriterLockable const* mLock;
};

} // namespace hx::threading
