#include "threading/ReaderWriterLockable.h"

#include <vector>

namespace hx::threading {

namespace {

// The read holds of the calling thread, in no particular order: the first few inline, any
// further ones in a list made when first needed. Trivially destructible, so that the hot paths
// read it without an initialisation guard; HoldsCleanup frees the list when the thread ends.
struct ReadHolds {
    static constexpr uint32_t cInline = 8;

    ReaderWriterLockable const* inlined[cInline];
    uint32_t count;
    std::vector<ReaderWriterLockable const*>* more;

    ReaderWriterLockable const*& at(uint32_t index)
    {
        return index < cInline ? inlined[index] : (*more)[index - cInline];
    }

    int find(ReaderWriterLockable const* lock)
    {
        for (uint32_t index = 0; index < count; ++index) {
            if (at(index) == lock) {
                return static_cast<int>(index);
            }
        }
        return -1;
    }

    void add(ReaderWriterLockable const* lock);

    void remove(int index)
    {
        at(static_cast<uint32_t>(index)) = at(count - 1);
        --count;
        if (count >= cInline) {
            more->pop_back();
        }
    }
};

constinit thread_local ReadHolds tReadHolds {};

struct HoldsCleanup {
    bool armed = false;
    ~HoldsCleanup()
    {
        delete tReadHolds.more;
        tReadHolds.more = nullptr;
    }
};

thread_local HoldsCleanup tHoldsCleanup;

void ReadHolds::add(ReaderWriterLockable const* lock)
{
    if (count < cInline) {
        inlined[count++] = lock;
        return;
    }
    if (more == nullptr) {
        // The first use constructs it and registers its destructor for this thread's exit.
        tHoldsCleanup.armed = true;
        more = new std::vector<ReaderWriterLockable const*>;
    }
    more->push_back(lock);
    ++count;
}

bool holdsRead(ReaderWriterLockable const* lock)
{
    return tReadHolds.find(lock) >= 0;
}

} // namespace

int ReaderWriterLockable::FindThread_locked(pthread_t thread) const
{
    return pthread_equal(thread, pthread_self()) && holdsRead(this) ? 0 : -1;
}

bool ReaderWriterLockable::acquire_read() const
{
    if (holdsRead(this) || ownedByCaller(mWriter)) {
        return false;
    }
    mShared.lock_shared();
    tReadHolds.add(this);
    return true;
}

void ReaderWriterLockable::release_read() const
{
    int held = tReadHolds.find(this);
    if (held >= 0) {
        tReadHolds.remove(held);
    }
    mShared.unlock_shared();
}

void ReaderWriterLockable::acquire_write() const
{
    if (ownedByCaller(mWriter)) {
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
    return ownedByCaller(mWriter);
}

} // namespace hx::threading
