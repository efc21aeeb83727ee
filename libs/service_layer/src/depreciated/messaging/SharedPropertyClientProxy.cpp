#include "depreciated/messaging/SharedPropertyClientProxy.h"

#include "Reflection.h"
#include "presentation/AddressLabel.h"
#include "presentation/LocalMessage.h"
#include "presentation/RPC_Server.h"
#include "presentation/RemoteClock.h"

namespace service::messaging {

SmartPtr<sl::LocalMessage> const SharedPropertyClientProxy::mDefaultSyncMessage(new sl::LocalMessage(cSyncMessageId));

void SharedPropertyClientProxy::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(
        sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::BehaviourTraitsConstants(sl::IS_PROXY | sl::IS_CLIENT));
}

SharedPropertyClientProxy::SharedPropertyClientProxy()
{
    subscribeChannelEvents(true);
}

SharedPropertyClientProxy::SharedPropertyClientProxy(
    std::string const& name, bool stayAliveAfterDisconnect, unsigned int syncPeriodMs)
    : SharedPropertyRMI(name, stayAliveAfterDisconnect)
    , mSyncPeriodMs(syncPeriodMs)
{
    subscribeChannelEvents(true);
}

SharedPropertyClientProxy::~SharedPropertyClientProxy()
{
    disconnect_all();
}

void SharedPropertyClientProxy::setSlotBase(
    std::string const& name, DataFormat::DataFormatTypes format, SlotContent const& content)
{
    hx::threading::ScopedWriteLock lock(this);
    mPendingSlots[name] = SlotEntry(format, content);
    scheduleIfIdle();
}

void SharedPropertyClientProxy::addSlots(SharedPropertyRMI const& other)
{
    hx::threading::ScopedWriteLock lock(this);
    SlotMap slots;
    {
        hx::threading::ScopedReadLock theirs(&other);
        slots = other.mSlots;
    }
    addPending(slots);
    scheduleIfIdle();
}

void SharedPropertyClientProxy::addSlots(SlotMap const& slots)
{
    hx::threading::ScopedWriteLock lock(this);
    addPending(slots);
    scheduleIfIdle();
}

void SharedPropertyClientProxy::addPending(SlotMap const& slots)
{
    // insert keeps a change already pending under the name.
    for (auto const& slot : slots)
        mPendingSlots.insert(slot);
}

void SharedPropertyClientProxy::localAddSlots(SharedPropertyRMI const& other)
{
    hx::threading::ScopedWriteLock lock(this);
    SlotMap slots;
    {
        hx::threading::ScopedReadLock theirs(&other);
        slots = other.mSlots;
    }
    insertSlots(slots);
}

void SharedPropertyClientProxy::scheduleIfIdle()
{
    unsigned int const period = mSyncPeriodMs.load();
    if (!mIsSyncScheduled || period == 0)
        scheduleLocalMessageEvent(period);
}

hx::ErrorID SharedPropertyClientProxy::scheduleLocalMessageEvent(unsigned int delayMs)
{
    if (delayMs == 0 || (mSubscribtionState.load() & UNSUBSCRIBED)) {
        syncWithServer();
        return hx::NoError;
    }
    hx::threading::ScopedWriteLock lock(this);
    mIsSyncScheduled = true;
    return SharedPropertyRMI::scheduleLocalMessageEvent(sl::remoteTimeMs() + delayMs, mDefaultSyncMessage);
}

void SharedPropertyClientProxy::syncWithServer()
{
    hx::threading::ScopedWriteLock lock(this);
    if (!mPendingSlots.empty()) {
        SlotMap pending;
        pending.swap(mPendingSlots);
        SharedPropertyRMI::SetSlotsRequest(sl::AddressLabel::CreateTransactionId(), pending);
    }
    if (mIsSyncScheduled) {
        mIsSyncScheduled = false;
        // Only the sync message: the subscription's own timers stay.
        if (SmartPtr<sl::RPC_Server> server = getRpcServer())
            server->releaseTimers(this, cSyncMessageId);
    }
}

void SharedPropertyClientProxy::onLocalMessage(SmartPtr<sl::LocalMessage> const& message)
{
    if (message && message->mMessageId == cSyncMessageId)
        syncWithServer();
}

void SharedPropertyClientProxy::save(PersistenceOptions mode)
{
    syncWithServer();
    saveRequest(sl::AddressLabel::CreateTransactionId(), mode);
}

void SharedPropertyClientProxy::load(PersistenceOptions mode, bool merge)
{
    loadRequest(sl::AddressLabel::CreateTransactionId(), mode, merge);
}

void SharedPropertyClientProxy::remove(PersistenceOptions mode)
{
    removeRequest(sl::AddressLabel::CreateTransactionId(), mode);
}

void SharedPropertyClientProxy::clear()
{
    hx::threading::ScopedWriteLock lock(this);
    mPendingSlots.clear();
    remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::ClearRequest);
}

void SharedPropertyClientProxy::configureLifeTime(bool stayAliveAfterDisconnect)
{
    configureLifeTimeRequest(stayAliveAfterDisconnect);
}

} // namespace service::messaging
