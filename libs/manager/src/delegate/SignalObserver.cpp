#include "delegate/SignalObserver.h"

#include "delegate/CallBack.h"
#include "threading/Thread.h"

namespace hx::delegate {

SlotCall::SlotCall()
    : mToken(new LivenessToken)
{
}

bool SlotCall::sameAs(SlotCall const& other) const
{
    if (mObject != other.mObject || mFree != other.mFree || mFunction[0] != other.mFunction[0]) {
        return false;
    }
    return mFunction[0] == 0 || mFunction[1] == other.mFunction[1];
}

bool SlotCall::isConnected() const
{
    if (!mToken || mToken->mLive.get() == 0) {
        return false;
    }
    // Sequentially consistent: pairs with the retiring owner's raise of the generation.
    return !mToken->mOwnerState || mToken->mOwnerState->mGeneration.load() == mToken->mOwnerGeneration;
}

void DelegateMemento::setOwner(CallBack* owner)
{
    mOwner = owner;
    // The token is still this memento's own: no copy has been made yet.
    mToken->mOwnerState = owner->ownerState();
    mToken->mOwnerGeneration = mToken->mOwnerState->mGeneration.load(std::memory_order_acquire);
}

namespace comfort {

namespace {

// Gives up the calling thread's shared hold on a list for a scope and takes it back after,
// counted as a paused emission meanwhile.
class SharedHoldPause {
public:
    explicit SharedHoldPause(SignalObserver& list)
        : mList(list)
        , mPaused(list.IsRdLocked())
    {
        if (mPaused) {
            mList.mPaused.fetch_add(1);
            mList.release_read();
        }
    }
    SharedHoldPause(SharedHoldPause const&) = delete;
    SharedHoldPause& operator=(SharedHoldPause const&) = delete;
    ~SharedHoldPause()
    {
        if (mPaused) {
            mList.acquire_read();
            mList.mPaused.fetch_sub(1);
        }
    }

private:
    SignalObserver& mList;
    bool mPaused;
};

} // namespace

ComplexMemento::ComplexMemento(SmartPtr<threading::ThreadInfo> const& thread)
    : mThread(thread)
{
}

ComplexMemento::ComplexMemento(DelegateMemento const& slot, SmartPtr<threading::ThreadInfo> const& thread)
    : DelegateMemento(slot)
    , mThread(thread)
{
}

ComplexMemento::ComplexMemento(ComplexMemento const& other)
    : DelegateMemento(other)
    , mThread(other.mThread)
    , mRemoved(other.mRemoved.load(std::memory_order_relaxed))
{
}

bool SignalObserver::connect(DelegateMemento const& slot)
{
    return connect(slot, SmartPtr<threading::ThreadInfo>());
}

bool SignalObserver::connect(DelegateMemento const& slot, SmartPtr<threading::ThreadInfo> const& thread)
{
    SharedHoldPause pause(*this);
    threading::ScopedWriteLock write(this);
    if (hasConnected(slot)) {
        return false;
    }
    mSlots.insert(ComplexMemento(slot, thread));
    mSlotCount.fetch_add(1);
    if (slot.mOwner) {
        slot.mOwner->connect(this);
    }
    return true;
}

void SignalObserver::disconnect(CallBack const* owner)
{
    SharedHoldPause pause(*this);
    threading::ScopedWriteLock write(this);
    for (ComplexMemento const& slot : mSlots) {
        if (slot.mOwner == owner) {
            slot.mToken->mLive.set(0);
        }
    }
}

void SignalObserver::removeSlot(Slots::iterator slot)
{
    if (!slot->mRemoved.exchange(true)) {
        mSlotCount.fetch_sub(1);
    }
    if (mPaused.load() == 0 && IsWrLocked()) {
        mSlots.erase(slot);
    }
}

void SignalObserver::disconnect(DelegateMemento const& slot)
{
    // Inside an emission of this list the slot is only marked; the list is cleaned up later.
    if (IsRdLocked()) {
        auto found = find(slot);
        if (found != mSlots.end()) {
            removeSlot(mSlots.erase(found, found));
        }
        return;
    }
    threading::ScopedWriteLock write(this);
    auto found = find(slot);
    if (found != mSlots.end()) {
        removeSlot(mSlots.erase(found, found));
    }
}

void SignalObserver::disconnect_all()
{
    if (IsRdLocked()) {
        for (auto slot = mSlots.begin(); slot != mSlots.end(); ++slot) {
            removeSlot(slot);
        }
        return;
    }
    threading::ScopedWriteLock write(this);
    for (auto slot = mSlots.begin(); slot != mSlots.end();) {
        removeSlot(slot++);
    }
}

void SignalObserver::disconnect_empties()
{
    if (IsRdLocked()) {
        return;
    }
    threading::ScopedWriteLock write(this);
    if (mPaused.load() != 0) {
        return;
    }
    for (auto slot = mSlots.begin(); slot != mSlots.end();) {
        if (slot->isLive()) {
            ++slot;
            continue;
        }
        if (!slot->mRemoved.load()) {
            mSlotCount.fetch_sub(1);
        }
        slot = mSlots.erase(slot);
    }
}

// The count is atomic: reading it needs no hold, so an owner may ask while it holds its own lock.
uint32_t SignalObserver::GetNumberSlots() const
{
    return mSlotCount.load();
}

uint32_t SignalObserver::GetNumberConnectedSlots() const
{
    threading::ScopedReadLock read(this);
    uint32_t connected = 0;
    for (ComplexMemento const& slot : mSlots) {
        connected += slot.isLive() ? 1 : 0;
    }
    return connected;
}

bool SignalObserver::hasConnectedSlots() const
{
    threading::ScopedReadLock read(this);
    for (ComplexMemento const& slot : mSlots) {
        if (slot.isLive()) {
            return true;
        }
    }
    return false;
}

SignalObserver::Slots::const_iterator SignalObserver::find(DelegateMemento const& slot) const
{
    for (auto it = mSlots.begin(); it != mSlots.end(); ++it) {
        if (!it->mRemoved.load() && it->sameAs(slot)) {
            return it;
        }
    }
    return mSlots.end();
}

SignalObserver::Slots::const_iterator SignalObserver::findConnected(DelegateMemento const& slot) const
{
    for (auto it = mSlots.begin(); it != mSlots.end(); ++it) {
        if (it->isLive() && it->sameAs(slot)) {
            return it;
        }
    }
    return mSlots.end();
}

bool SignalObserver::hasConnected(DelegateMemento const& slot) const
{
    return findConnected(slot) != mSlots.end();
}

bool SignalObserver::has(DelegateMemento const& slot) const
{
    return find(slot) != mSlots.end();
}

Emission::Emission(SignalObserver* list)
    : mList(list)
    , mHeld(list->acquire_read())
{
}

Emission::~Emission()
{
    SignalObserver* list = mList;
    // Once the shared hold is given up, another thread may drop the last reference: the list is
    // held across that point when it is to be cleaned up after.
    bool orphaned = list->mOrphaned.load();
    smart_ptr::HoldAlive keep;
    if (orphaned || mMetEmpty) {
        keep.set(list);
    }
    if (mHeld) {
        list->release_read();
    }
    if (orphaned && !list->IsRdLocked()) {
        // Drops the reference that kept the list alive; `keep` still does.
        list->emptyOrphaned();
    } else if (mMetEmpty) {
        list->disconnect_empties();
    }
}

SmartPtr<SignalObserver> SignalObserver::emptyOrphaned()
{
    threading::ScopedWriteLock write(this);
    disconnect_all();
    return std::move(mOrphanHold);
}

DelegateMemenToProxy::DelegateMemenToProxy()
    : mObserver(new SignalObserver)
{
    mObserver->mProxyCount.fetch_add(1);
}

DelegateMemenToProxy::DelegateMemenToProxy(DelegateMemenToProxy const& other)
    : mObserver(other.mObserver)
{
    mObserver->mProxyCount.fetch_add(1);
}

DelegateMemenToProxy& DelegateMemenToProxy::operator=(DelegateMemenToProxy const& other)
{
    if (mObserver != other.mObserver) {
        SmartPtr<SignalObserver> shared = other.mObserver;
        shared->mProxyCount.fetch_add(1);
        releaseHandle();
        mObserver = shared;
    }
    return *this;
}

DelegateMemenToProxy::~DelegateMemenToProxy()
{
    releaseHandle();
}

void DelegateMemenToProxy::releaseHandle()
{
    if (mObserver->mProxyCount.fetch_sub(1) == 1) {
        // The thread that emits this list cannot take it exclusively; its emission empties it.
        if (mObserver->IsRdLocked()) {
            mObserver->mOrphanHold = mObserver;
            mObserver->mOrphaned.store(true);
        } else {
            mObserver->disconnect_all();
        }
    }
}

void DelegateMemenToProxy::disconnect_all()
{
    mObserver->disconnect_all();
}

} // namespace comfort
} // namespace hx::delegate
