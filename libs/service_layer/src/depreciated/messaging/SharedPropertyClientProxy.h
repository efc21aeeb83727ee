// service::messaging::SharedPropertyClientProxy: the replica through which a peer follows and
// changes a shared-property object whose home is across a channel. Its mSlots change only when the
// home reports a change; local changes collect in mPendingSlots (last change per slot wins) and go
// up as one SetSlotsRequest when the sync period has passed since the first of them, or at once
// with a period of 0 or while the proxy is not yet subscribed.
//
// States: idle (nothing pending, nothing scheduled) -> scheduled (a change, period > 0, past the
// initial subscription state; the sync message is due at first change + period) -> idle (the sync
// message, save or syncWithServer). clear empties the pending changes but stays scheduled.
//
// Any thread may change slots; the sync message arrives on the thread that delivers the RPC
// server's local messages. mPendingSlots and mIsSyncScheduled change under the object's write lock.
#pragma once

#include "depreciated/messaging/SharedPropertyRMI.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace sl {
class LocalMessage;
} // namespace sl

namespace service::messaging {

class SharedPropertyClientProxy : public SharedPropertyRMI {
    SL_REMOTE_REFLECTION(SharedPropertyClientProxy, SharedPropertyRMI)

public:
    // The message by which a proxy reminds itself to synchronise.
    static constexpr uint32_t cSyncMessageId = 0x10001;
    static SmartPtr<sl::LocalMessage> const mDefaultSyncMessage;

    SharedPropertyClientProxy();
    SharedPropertyClientProxy(std::string const& name, bool stayAliveAfterDisconnect, unsigned int syncPeriodMs);
    ~SharedPropertyClientProxy() override;

    // Records the change as pending and schedules a sync unless one is scheduled.
    void setSlotBase(std::string const& name, DataFormat::DataFormatTypes format, SlotContent const& content) override;
    // Every slot of the other object (or map) becomes pending unless a change of that name is.
    void addSlots(SharedPropertyRMI const& other);
    void addSlots(SlotMap const& slots);
    // Takes the other object's slots into this proxy's mSlots only; sends nothing.
    void localAddSlots(SharedPropertyRMI const& other);

    // At once (0) when delayMs is 0 or the proxy is unsubscribed; else the sync message is filed
    // for now + delayMs: sl_ServerNotFound without a server (the changes then wait for the next sync).
    hx::ErrorID scheduleLocalMessageEvent(unsigned int delayMs);
    // Sends the pending changes in one request and cancels a scheduled sync message.
    void syncWithServer();
    void onLocalMessage(SmartPtr<sl::LocalMessage> const& message) override;

    // save sends the pending changes first, so that the file holds them; load and remove do not.
    void save(PersistenceOptions mode);
    void load(PersistenceOptions mode, bool merge);
    void remove(PersistenceOptions mode);
    // Drops the pending changes and asks the home to clear.
    void clear();
    void configureLifeTime(bool stayAliveAfterDisconnect);
    // A sync already scheduled keeps its due time.
    void setSyncPeriod(unsigned int ms) { mSyncPeriodMs.store(ms); }

    bool mIsSyncScheduled = false;
    SlotMap mPendingSlots;
    std::atomic<unsigned int> mSyncPeriodMs { cDefaultSyncPeriodMs };

private:
    // Under the write lock held by the caller: `slots` pending unless a change of a name is.
    void addPending(SlotMap const& slots);
    void scheduleIfIdle();
};

} // namespace service::messaging
