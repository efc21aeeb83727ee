#include "threading/ReaderWriterLockable.h"

#include <algorithm>

namespace hx::threading {

int ReaderWriterLockable::FindThread_locked(pthread_t thread) const
{
    auto found = std::find_if(
        mReaders.begin(), mReaders.end(), [thread](pthread_t reader) { return pthread_equal(reader, thread); });
    return found == mReaders.end() ? -1 : static_cast<int>(found - mReaders.begin());
}

bool ReaderWriterLockable::acquire_read() const
{
    pthread_t self = pthread_self();
    {
        std::lock_guard guard(mSlotMutex);
        if (FindThread_locked(self) >= 0 || pthread_equal(mWriter, self)) {
            return false;
        }
    }
    // Never block on the shared mutex while holding the slot mutex.
    mShared.lock_shared();
    std::lock_guard guard(mSlotMutex);
    mReaders.push_back(self);
    ++mReaderCount;
    return true;
}

void ReaderWriterLockable::release_read() const
{
    {
        std::lock_guard guard(mSlotMutex);
        int index = FindThread_locked(pthread_self());
        if (index >= 0) {
            mReaders[index] = mReaders.back();
            mReaders.pop_back();
        }
        --mReaderCount;
    }
    mShared.unlock_shared();
}

void ReaderWriterLockable::acquire_write() const
{
    pthread_t self = pthread_self();
    {
        std::lock_guard guard(mSlotMutex);
        if (pthread_equal(mWriter, self)) {
            ++mWriteDepth;
            return;
        }
    }
    mShared.lock();
    std::lock_guard guard(mSlotMutex);
    mWriter = self;
    mWriteDepth = 1;
}

void ReaderWriterLockable::release_write() const
{
    {
        std::lock_guard guard(mSlotMutex);
        if (mWriteDepth >= 2) {
            --mWriteDepth;
            return;
        }
        mWriter = cNoThread;
        mWriteDepth = 0;
    }
    mShared.unlock();
}

bool ReaderWriterLockable::IsRdLocked() const
{
    std::lock_guard guard(mSlotMutex);
    return FindThread_locked(pthread_self()) >= 0;
}

bool ReaderWriterLockable::IsWrLocked() const
{
    std::lock_guard guard(mSlotMutex);
    return pthread_equal(mWriter, pthread_self());
}

uint32_t ReaderWriterLockable::readerCount() const
{
    std::lock_guard guard(mSlotMutex);
    return mReaderCount;
}

} // namespace hx::threading
