#include "delegate/CallBack.h"

#include "FullLog.h"

#include <vector>

namespace hx::delegate {

CallBack::CallBack()
    : mState(new comfort::OwnerState)
{
}

CallBack::CallBack(CallBack const&)
    : CallBack()
{
}

CallBack::~CallBack()
{
    if (hasConnectedSlots() != 0) {
        FullLog(LogError).stream() << LogPrefix { "libs/manager/src/delegate/CallBack(29): P-T: $" }
                                   << "YOU have to call disconnect_all on derived classes' destructor" << std::endl;
        // Too late to protect the derived parts, but no slot may reach this object once it is gone.
        disconnect_all();
    }
}

void CallBack::connect(comfort::SignalObserver* list)
{
    threading::ScopedWriteLock write(&mLock);
    if (mLists.size() > mPruneThreshold) {
        for (auto it = mLists.begin(); it != mLists.end();) {
            if ((*it)->GetNumberSlots() == 0) {
                it = mLists.erase(it);
            } else {
                ++it;
            }
        }
        mPruneThreshold = static_cast<uint32_t>(mLists.size()) + 16;
    }
    mLists.insert(SmartPtr<comfort::SignalObserver>(list));
}

void CallBack::disconnect_all()
{
    // Kills every slot and queued delivery of this owner at once ...
    mState->mGeneration.fetch_add(1, std::memory_order_acq_rel);
    // ... waits for deliveries running on other threads (a delivery on this thread, which may be
    // the caller itself, keeps running) ...
    {
        bool delivering = mState->mGuard.IsRdLocked();
        if (delivering) {
            mState->mGuard.release_read();
        }
        mState->mGuard.acquire_write();
        mState->mGuard.release_write();
        if (delivering) {
            mState->mGuard.acquire_read();
        }
    }
    // ... and marks its slots in every list it has slots in.
    for (;;) {
        SmartPtr<comfort::SignalObserver> list;
        {
            threading::ScopedWriteLock write(&mLock);
            if (mLists.empty()) {
                return;
            }
            list = *mLists.begin();
            mLists.erase(mLists.begin());
        }
        list->disconnect(this);
    }
}

uint32_t CallBack::hasConnectedSlots() const
{
    // Lists are asked after the owner's lock is given up: the lock order is list before owner.
    std::vector<SmartPtr<comfort::SignalObserver>> lists;
    {
        threading::ScopedReadLock read(&mLock);
        lists.assign(mLists.begin(), mLists.end());
    }
    uint32_t connected = 0;
    for (auto const& list : lists) {
        connected += list->hasConnectedSlots() ? 1 : 0;
    }
    return connected;
}

uint32_t CallBack::recordedLists() const
{
    threading::ScopedReadLock read(&mLock);
    return static_cast<uint32_t>(mLists.size());
}

uint32_t CallBack::pruneThreshold() const
{
    threading::ScopedReadLock read(&mLock);
    return mPruneThreshold;
}

} // namespace hx::delegate
