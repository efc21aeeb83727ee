/*
 * Files timed messages with the server and acts on them when they fall due, and makes and compares
 * weak references. A filed timer is not withdrawn here; onPrivateLocalMessageEvent checks the
 * present state and times instead, so one that is out of date is passed over.
 */
#include "presentation/IExternizableDecl.h"

#include "presentation/LocalMessage.h"
#include "presentation/RPC_Server.h"
#include "presentation/RemoteClock.h"
#include "presentation/WeakReferenceData.h"

namespace sl {

hx::ErrorID IExternizable::scheduleLocalMessageEvent(uint64_t dueTimeMs, SmartPtr<LocalMessage> const& message) const
{
    // The object lock keeps the server from being taken away (and this object's timers released)
    // between the look-up and the filing.
    hx::threading::ScopedReadLock lock(this);
    RPC_Server::AccessRpcServerContext access(mRpcServer);
    if (!access)
        return hx::sl_ServerNotFound;
    access.get()->subscribeTimer(dueTimeMs, const_cast<IExternizable*>(this), message);
    return hx::NoError;
}

void IExternizable::onPrivateLocalMessageEvent(SmartPtr<LocalMessage> const& message)
{
    uint64_t const now = remoteTimeMs();
    uint32_t const state = mSubscribtionState.load();
    bool const active = (state & (SUBSCRIBING | SYNCHRONIZED)) != 0;
    // Cut to 32 bits, so gaps are told apart up to about 49.7 days.
    uint32_t const sinceChange = uint32_t(now - mStateChangeTime.load());
    switch (message->mMessageId) {
    case cLocalMessageShutDownCheck: {
        // If the clients changed again at 12000 with a delay of 3000, a check due at 13000 stops,
        // since 15000 is still ahead.
        uint64_t changed;
        {
            hx::threading::ScopedLock lock(mSubscribtionMatrix);
            changed = mSubscribtionMatrix.mClientStateChangeTime;
        }
        // Unsigned: a time never set (all ones) counts as long past.
        if (changed + mShutDownDelayMs.load() > now)
            break;
        if (mSubscribtionMatrix.getSetPositions(CLIENT_ROOT_SUBSCRIBER) == 0 && active)
            onObjectHomeDisconnecting(hx::sl_RemovedLastClient, true, true);
        break;
    }
    case cLocalMessageSubscribeRetry:
        // No retry once a subscription is under way or nobody waits for it.
        if (active || mSubscribtionMatrix.getSetPositions(WEAK_ROOT_SUBSCRIBER) == 0)
            break;
        if (sinceChange < mReTryConnectDelayMs.load())
            break;
        subscribe(-2, LifeCycleCfg());
        break;
    case cLocalMessageEvaluateAutoLifeCycle:
        evualateAutoLifeCycleMode(false);
        break;
    case cLocalMessageHomeAliveCheck:
        // setSubscribtionState files this check on entering SUBSCRIBING; a later state change
        // makes sinceChange short and so spares the attempt.
        if ((state & SUBSCRIBING) && mSubscribtionMatrix.getSetPositions(WEAK_ROOT_SUBSCRIBER) > 0
            && sinceChange >= cSubscribeTimeoutMs)
            onObjectHomeDisconnecting(hx::sl_TimeOut, true, true);
        break;
    default:
        break;
    }
    // Reached for every id, the ones handled above included.
    onLocalMessage(message);
}

SmartPtr<presentation::WeakReferenceData> IExternizable::createWeakReference() const
{
    SmartPtr<presentation::WeakReferenceData> ref(new presentation::WeakReferenceData());
    ref->mResourcePath = getRessourcePath();
    ref->mType = getTypeInfo()->mXmlName;
    return ref;
}

bool IExternizable::isMyself(SmartPtr<presentation::WeakReferenceData> const& ref) const
{
    // No reference counts as the object itself.
    if (!ref)
        return true;
    if (ref->mType != getTypeInfo()->mXmlName)
        return false;
    std::string key = getInstanceName();
    if (SmartPtr<RPC_Server> server = getRpcServer())
        key = server->getNetworkAddress() + key;
    std::string path = ref->mResourcePath;
    // Compares only the tail: with a key of 8 characters and a path of 14, the first 6 are
    // dropped.
    if (path.size() > key.size())
        path = path.substr(path.size() - key.size());
    return path == key;
}

} // namespace sl
