// hx::delegate::CallBack: the base of every object whose member functions are connected as
// slots. It records the slot lists it has slots in, so that disconnect_all disconnects all its
// slots everywhere. Every class deriving from it calls disconnect_all() in its own destructor,
// before its members go. After disconnect_all returns, none of its slots runs again: deliveries
// already queued for it do nothing, and deliveries running on other threads have ended.
// Any thread; the owner's lock is never held while a list's lock is taken here.
#pragma once

#include "delegate/DelegateMemento.h"
#include "delegate/SignalObserver.h"
#include "threading/ReaderWriterLockable.h"

#include <cstdint>
#include <set>

namespace hx::delegate {

class CallBack {
public:
    CallBack();
    // A copy owns no slots.
    CallBack(CallBack const&);
    CallBack& operator=(CallBack const&) { return *this; }
    virtual ~CallBack();

    // Records a list that holds one of this owner's slots.
    void connect(comfort::SignalObserver* list);
    void disconnect_all();
    // Number of recorded lists that still hold a connected slot.
    uint32_t hasConnectedSlots() const;

    SmartPtr<comfort::OwnerState> const& ownerState() const { return mState; }
    uint32_t recordedLists() const;
    uint32_t pruneThreshold() const;

private:
    threading::ReaderWriterLockable mLock;
    std::set<SmartPtr<comfort::SignalObserver>, comfort::SignalObserver::Sort4Ptr> mLists;
    uint32_t mPruneThreshold = 16;
    SmartPtr<comfort::OwnerState> mState;
};

} // namespace hx::delegate
