#include "threading/ReaderWriterLockable.h"

#include <algorithm>
#include <vector>

namespace hx::threading {

namespace {

// The read holds of the calling thread; short, most recent last.
thread_local std::vector<ReaderWriterLockable const*> tReadHolds;

bool holdsRead(ReaderWriterLockable const* lock)
{
    return std::find(tReadHolds.rbegin(), tReadHolds.rend(), lock) != tReadHolds.rend();
}

} // namespace

int ReaderWriterLockable::FindThread_locked(pthread_t thread) const
{
    return pthread_equal(thread, pthread_self()) && holdsRead(this) ? 0 : -1;
}

bool ReaderWriterLockable::acquire_read() const
{
    if (holdsRead(this) || pthread_equal(mWriter.load(std::memory_order_relaxed), pthread_self())) {
        return false;
    }
    mShared.lock_shared();
    tReadHolds.push_back(this);
    mReaderCount.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void ReaderWriterLockable::release_read() const
{
    auto held = std::find(tReadHolds.rbegin(), tReadHolds.rend(), this);
    if (held != tReadHolds.rend()) {
        tReadHolds.erase(std::next(held).base());
    }
    mReaderCount.fetch_sub(1, std::memory_order_relaxed);
    mShared.unlock_shared();
}

void ReaderWriterLockable::acquire_write() const
{
    // Only this thread can have stored its own id: the relaxed read answers exactly for it.
    if (pthread_equal(mWriter.load(std::memory_order_relaxed), pthread_self())) {
        ++mWriteDepth;
        return;
    }
    mShared.lock();
    mWriter.store(pthread_self(), std::memory_order_relaxed);
    mWriteDepth = 1;
}

void ReaderWriterLockable::release_write() const
{
    if (mWriteDepth >= 2) {
        --mWriteDepth;
        return;
    }
    mWriteDepth = 0;
    mWriter.store(cNoThread, std::memory_order_relaxed);
    mShared.unlock();
}

bool ReaderWriterLockable::IsRdLocked() const
{
    return holdsRead(this);
}

bool ReaderWriterLockable::IsWrLocked() const
{
    return pthread_equal(mWriter.load(std::memory_order_relaxed), pthread_self());
}

} // namespace hx::threading
