#include "delegate/CallBack.h"

#include "FullLog.h"

#include <algorithm>
#include <vector>

namespace hx::delegate {

namespace comfort {

namespace {

// The owners whose slots the calling thread is delivering to right now, innermost last.
thread_local std::vector<OwnerState const*> tDelivering;

} // namespace

void OwnerState::beginDelivery()
{
    // Raised before the caller reads the generation; retire raises the generation before it
    // reads this count: one of the two sees the other.
    mInFlight.fetch_add(1);
    tDelivering.push_back(this);
}

void OwnerState::endDelivery()
{
    tDelivering.pop_back();
    mInFlight.fetch_sub(1);
    if (mRetiring.load() != 0) {
        std::lock_guard lock(mMutex);
        mEnded.notify_all();
    }
}

void OwnerState::retire()
{
    mGeneration.fetch_add(1);
    int32_t own = static_cast<int32_t>(std::count(tDelivering.begin(), tDelivering.end(), this));
    if (mInFlight.load() <= own) {
        return;
    }
    std::unique_lock lock(mMutex);
    mRetiring.fetch_add(1);
    mEnded.wait(lock, [&] { return mInFlight.load() <= own; });
    mRetiring.fetch_sub(1);
}

} // namespace comfort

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
    // Kills every slot and queued delivery of this owner at once and waits for deliveries running
    // on other threads; then marks its slots in every list it has slots in.
    mState->retire();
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
