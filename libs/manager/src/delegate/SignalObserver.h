// The slot list of a signal and the handle through which a signal and its copies share it.
//
// SignalObserver: the slots ordered by owner address (slots without owner first, connection
// order among equals) under a re-entrant reader-writer lock. Emissions hold it shared for their
// whole walk; every change of the set holds it exclusive. connect and disconnect(owner) may be
// called from inside a slot of the same list: they give up the caller's shared hold for the time
// of their exclusive hold. Removal of slots is deferred while an emission has given up its hold,
// so the place where that emission stands stays valid. Lock order: list before owner.
//
// DelegateMemenToProxy: the handle; the last handle of a list empties it (tokens unchanged, so
// deliveries already posted still run).
#pragma once

#include "delegate/DelegateMemento.h"
#include "delegate/SmartPtr.h"
#include "threading/ReaderWriterLockable.h"

#include <atomic>
#include <cstdint>
#include <set>

namespace hx::threading {
class ThreadInfo;
}

namespace hx::delegate {

class CallBack;

namespace comfort {

class ComplexMemento : public DelegateMemento {
public:
    ComplexMemento() = default;
    explicit ComplexMemento(SmartPtr<threading::ThreadInfo> const& thread);
    // The stored form of a slot: its call data, owner and token, with the given thread.
    ComplexMemento(DelegateMemento const& slot, SmartPtr<threading::ThreadInfo> const& thread);

    bool isLive() const { return !mRemoved.load(std::memory_order_relaxed) && isConnected(); }

    SmartPtr<threading::ThreadInfo> mThread;
    // Set instead of erasing while an emission stands in the list; erased later.
    mutable std::atomic<bool> mRemoved { false };

    ComplexMemento(ComplexMemento const& other);
    ComplexMemento& operator=(ComplexMemento const&) = delete;
};

class SignalObserver : public smart_ptr::Obj, public threading::ReaderWriterLockable {
public:
    struct OwnerOrder {
        bool operator()(ComplexMemento const& a, ComplexMemento const& b) const
        {
            return reinterpret_cast<uintptr_t>(a.mOwner) < reinterpret_cast<uintptr_t>(b.mOwner);
        }
    };
    using Slots = std::multiset<ComplexMemento, OwnerOrder>;

    // Orders observers by address in an owner's set.
    struct Sort4Ptr {
        bool operator()(SmartPtr<SignalObserver> const& a, SmartPtr<SignalObserver> const& b) const
        {
            return a.get() < b.get();
        }
    };

    SignalObserver() = default;
    ~SignalObserver() override = default;

    // Adds the slot unless a connected slot of the same identity is present; answers whether it
    // was added.
    bool connect(DelegateMemento const& slot, SmartPtr<threading::ThreadInfo> const& thread);
    bool connect(DelegateMemento const& slot);
    // Marks every slot of the owner as disconnected; removes nothing.
    void disconnect(CallBack const* owner);
    // Removes the first slot of the same identity.
    void disconnect(DelegateMemento const& slot);
    // Removes every slot; their tokens stay, so posted deliveries still run.
    void disconnect_all();
    // Removes disconnected slots, unless the caller stands inside an emission of this list.
    void disconnect_empties();

    uint32_t GetNumberSlots() const;
    uint32_t GetNumberConnectedSlots() const;
    bool hasConnectedSlots() const;

    // Without a lock: the caller holds one side of it.
    bool hasConnected(DelegateMemento const& slot) const;
    Slots::const_iterator find(DelegateMemento const& slot) const;
    Slots::const_iterator findConnected(DelegateMemento const& slot) const;
    bool has(DelegateMemento const& slot) const;

    // For emissions: the slots, read under a shared hold.
    Slots const& slots() const { return mSlots; }

    // Empties the list of an orphaned signal and hands back the reference that kept it alive
    // (once; empty after that). For the emission that ends last on it.
    SmartPtr<SignalObserver> emptyOrphaned();

    std::atomic<int32_t> mProxyCount { 0 };
    // Emissions that have given up their shared hold while the list changes under them (a slot
    // connecting to, or detaching its owner from, the list it is called from). No reader stands
    // in the list while a writer holds it, so these are the emissions whose place a writer must
    // keep valid: it marks removed slots instead of erasing them while any is counted.
    std::atomic<int32_t> mPaused { 0 };
    // Set when the last handle went while its thread was emitting; that emission stops and
    // empties the list when it ends. Until then mOrphanHold keeps the list alive.
    std::atomic<bool> mOrphaned { false };
    SmartPtr<SignalObserver> mOrphanHold;

private:
    // Marks or erases, depending on whether an emission stands in the list.
    void removeSlot(Slots::iterator slot);

    Slots mSlots;
    std::atomic<uint32_t> mSlotCount { 0 };
};

// While alive: holds the list shared (re-entrantly) for one emission. The caller keeps the list
// alive through its handle; should a slot drop the last handle, the list keeps itself alive
// (mOrphanHold) until the emission has ended.
class Emission {
public:
    explicit Emission(SignalObserver* list);
    Emission(Emission const&) = delete;
    Emission& operator=(Emission const&) = delete;
    ~Emission();
    void metEmptySlot() { mMetEmpty = true; }

private:
    SignalObserver* mList;
    bool mHeld;
    bool mMetEmpty = false;
};

class DelegateMemenToProxy {
public:
    DelegateMemenToProxy();
    DelegateMemenToProxy(DelegateMemenToProxy const& other);
    DelegateMemenToProxy& operator=(DelegateMemenToProxy const& other);
    ~DelegateMemenToProxy();

    void disconnect_all();
    SignalObserver* getObserver() const { return mObserver.get(); }

    uint32_t GetNumberSlots() const { return mObserver->GetNumberSlots(); }
    uint32_t GetNumberConnectedSlots() const { return mObserver->GetNumberConnectedSlots(); }
    bool hasConnectedSlots() const { return mObserver->hasConnectedSlots(); }
    // Detaches one owner from this signal.
    void disconnect(CallBack const* owner) const { mObserver->disconnect(owner); }

private:
    void releaseHandle();

    SmartPtr<SignalObserver> mObserver;
};

} // namespace comfort
} // namespace hx::delegate
