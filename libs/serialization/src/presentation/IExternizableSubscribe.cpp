/*
 * Runs the subscription between a replica and its home, for both sides of the connection.
 * subscribe moves the replica to SUBSCRIBING and sends SubscribeRequest; the home enters the
 * channel in its matrix and answers with a Copy and then OnSubscribeResponse. A proxy that is not
 * synchronized itself lets its subscribers wait until its own home has answered. A lost home goes
 * through onObjectHomeDisconnecting and a lost subscriber through onSubscriberDisconnecting, and
 * both continue into the children. The state, the home channel and the matrix are shared by these
 * paths.
 */
#include "presentation/IExternizableDecl.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "presentation/LocalMessage.h"
#include "presentation/NameResolution.h"
#include "presentation/ObjectCfg.h"
#include "presentation/RPC_Server.h"
#include "presentation/RemoteClock.h"
#include "presentation/ScratchChannelSet.h"
#include "presentation/SerializationContext.h"
#include "threading/ThreadObj.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace sl {

namespace {

using hx::threading::ScopedLock;
using hx::threading::ScopedWriteLock;

// The bounds come first: channel 7 in a matrix 4 channels wide gives false instead of a read past
// its end.
bool subscribedInRow(SubscribtionStateMatrix const& matrix, int32_t channel, int row)
{
    return channel >= 0 && channel < matrix.size().x && row < matrix.size().y
        && matrix.get(unsigned(channel), unsigned(row));
}

} // namespace

// Stores the state with its channel, time and reason, then tells listeners only if the state
// changed. A call with the same state is therefore a quiet way to set a new channel and restart
// the time, which subscribe and receiveCopy use.
void IExternizable::setSubscribtionState(uint32_t state, int channel, bool recursive, hx::ErrorID reason)
{
    uint32_t old;
    {
        // Both locks are held so the four values change together; the callbacks below run after
        // this method has let go of them.
        ScopedWriteLock lock(this);
        ScopedLock matrix(mSubscribtionMatrix);
        old = mSubscribtionState.exchange(state);
        mHomeChannel = channel;
        mStateChangeTime = remoteTimeMs();
        mStateChangeReason = reason;
    }
    if (old != state) {
        if (state & SYNCHRONIZED) {
            onObjectHomeConnected();
            mSubscribtionChangedEvent(this);
        } else if (state & UNSUBSCRIBED) {
            onObjectHomeDisconnected(reason);
            mSubscribtionChangedEvent(this);
        } else {
            scheduleLocalMessageEvent(remoteTimeMs() + cSubscribeTimeoutMs,
                SmartPtr<LocalMessage>(new LocalMessage(cLocalMessageHomeAliveCheck)));
        }
    }
    // SUBSCRIBING is not passed to the children. ROOT is taken off, so ROOT | SYNCHRONIZED here
    // becomes SYNCHRONIZED on a child.
    if ((state & (UNSUBSCRIBED | SYNCHRONIZED)) && recursive) {
        ScopedLock lock(mChildren);
        for (IExternizable* child : mChildren)
            child->setSubscribtionState(state & ~uint32_t(ROOT), channel, true, reason);
    }
}

hx::ErrorID IExternizable::subscribe(LifeCycleCfg const& settings)
{
    return subscribe(-2, settings);
}

hx::ErrorID IExternizable::subscribe(std::string const& path, LifeCycleCfg const& settings)
{
    setUrpPath(path);
    return subscribe(-2, settings);
}

// Starts an attempt and does not wait for the answer: NoError means only that no failure is known
// yet. A negative channel leaves the route to the name resolution.
hx::ErrorID IExternizable::subscribe(int channel, LifeCycleCfg const& settings)
{
    if (!(mSubscribtionState.load() & UNSUBSCRIBED))
        return hx::sl_WrongState;
    if (!getRpcServer())
        return hx::sl_ServerNotFound;
    if (!(getWorkBehaviour() & (IS_PROXY | IS_CLIENT)))
        return hx::sl_InsufficientRights;
    hx::smart_ptr::HoldAlive hold(this);
    subscribeChannelEvents(true);
    // Must come before the request, because the home channel is noted only while the state is
    // SUBSCRIBING.
    setSubscribtionState(ROOT | SUBSCRIBING, -2, true, hx::NoError);
    if (channel >= 0) {
        callSubscribeRequest(AddressLabel(channel), hasOrIsClientRootSubscriber());
    } else {
        channel = callSubscribeRequestOverRpcServer(settings);
    }
    if (channel >= 0) {
        // The answer may have been handled while the request was sent, and then its state must
        // stand. Otherwise the same state is stored again just to enter the channel.
        if (mSubscribtionState.load() & SUBSCRIBING)
            setSubscribtionState(mSubscribtionState.load(), channel, true, hx::NoError);
    } else {
        // No request reached a home, so there is none to notify.
        onObjectHomeDisconnecting(
            channel == -3 ? hx::sl_NoDirectConnectionPossible : hx::sl_ServerNotFound, false, true);
    }
    evualateAutoLifeCycleMode(false);
    return mStateChangeReason.load();
}

hx::ErrorID IExternizable::unsubscribe(hx::ErrorID reason)
{
    if (!getRpcServer())
        return hx::sl_ServerNotFound;
    if (mSubscribtionState.load() & UNSUBSCRIBED)
        return hx::sl_WrongState;
    onObjectHomeDisconnecting(reason, true, true);
    return hx::NoError;
}

void IExternizable::callSubscribeRequest(AddressLabel const& label, bool isClient)
{
    // The home is known from the moment the request leaves: only that channel may answer it.
    int32_t const home = label.GetSingleCastAddress();
    if (home >= 0 && (mSubscribtionState.load() & SUBSCRIBING))
        mHomeChannel = home;
    remoteInvoke(label, &IExternizable::SubscribeRequest, isClient);
}

int IExternizable::callSubscribeRequestOverRpcServer(LifeCycleCfg const& settings)
{
    SmartPtr<RPC_Server> server = getRpcServer();
    SmartPtr<NameResolution> names = server ? server->getNameResolution() : SmartPtr<NameResolution>();
    // subscribe turns this negative value into sl_ServerNotFound.
    if (!names)
        return -2;
    // The name resolution finds the route to the home: the channel of the first path element.
    int const channel = names->ResolveChannel(getUrpPath());
    // As for a request on a given channel, only that channel may answer it.
    if (channel >= 0 && (mSubscribtionState.load() & SUBSCRIBING))
        mHomeChannel = channel;
    return names->subscribe(channel, this, settings);
}

hx::ErrorID IExternizable::subscribe(SmartPtr<presentation::WeakReferenceData> const& ref, LifeCycleCfg const& settings)
{
    SmartPtr<RPC_Server> server = getRpcServer();
    SmartPtr<NameResolution> names = server ? server->getNameResolution() : SmartPtr<NameResolution>();
    if (!names)
        return hx::sl_ServerNotFound;
    BehaviourTraitsConstants kind = IS_UNKNOWN;
    std::string const path = names->ResolveWeakReference(&kind, ref);
    if (path.empty() || kind == IS_UNKNOWN)
        return hx::sl_CannotResolveRoute;
    setUrpPath(path);
    return subscribe(-2, settings);
}

void IExternizable::callUpdateSubscribeStateRequest(bool hasClient)
{
    remoteInvoke(AddressLabel(), &IExternizable::UpdateSubscribeStateRequest, hasClient);
}

void IExternizable::callUnsubscribeRequest(hx::ErrorID reason)
{
    remoteInvoke(AddressLabel(), &IExternizable::UnsubscribeRequest, reason);
}

void IExternizable::setRootSubscribtion()
{
    // Keeps the home channel noted earlier; an object already synchronized is not announced again.
    if (!(mSubscribtionState.load() & SYNCHRONIZED))
        setSubscribtionState(ROOT | SYNCHRONIZED, mHomeChannel.load(), true, hx::NoError);
    evualateAutoLifeCycleMode(false);
}

bool IExternizable::isHomeChannel(int32_t channel) const
{
    int32_t const home = mHomeChannel.load();
    // An unset home is negative, and without the first test a channel of -2 would match a home of
    // -2.
    return home >= 0 && channel == home;
}

bool IExternizable::takesSubscriberCallFrom(int32_t channel) const
{
    // An object received inside a replica's state has no home of its own: it follows the home of
    // the tree it belongs to.
    for (IExternizable const* object = this; object; object = object->getRootObj()) {
        // The nearest object with a home decides alone: with none on the child and 4 on its root,
        // channel 4 passes and 5 does not.
        if (object->mHomeChannel.load() >= 0)
            return object->isHomeChannel(channel);
    }
    return false;
}

void IExternizable::logRefusedCall(char const* method, int32_t channel) const
{
    HX_LOG(LogError) << "refused '" << method << "' on '" << getUrpPath() << "' from channel " << channel
                     << ", which is not its home (" << mHomeChannel.load() << ")" << std::endl;
}

bool IExternizable::isFromHome(char const* method)
{
    int32_t const channel = SerializationContext::PeekCurrentChannel();
    // A call made in this process (no channel) is the program's own.
    if (channel < 0 || isHomeChannel(channel))
        return true;
    logRefusedCall(method, channel);
    // Leaves the refusal where localInvoke picks up its result.
    SerializationContext::GetCurrentMethod().second.mResult = hx::hx_AccessDenied;
    return false;
}

void IExternizable::receiveCopy(Message& message)
{
    if (!isFromHome("Copy"))
        return;
    // Restarts the time and clears the reason while the state stays as it was.
    setSubscribtionState(mSubscribtionState.load(), mHomeChannel.load(), false, hx::NoError);
    {
        Message::TryReadReference reference(message);
        // A name means that the sender counts this object as already held here, so no properties
        // are read and the state alone changes.
        if (!reference.mName.empty()) {
            setSubscribtionState((mSubscribtionState.load() & ROOT) | SYNCHRONIZED,
                SerializationContext::PeekCurrentChannel(), false, hx::NoError);
        } else {
            deserialize(message);
        }
    }
    Copy(*this);
}

void IExternizable::sendCopy(AddressLabel const& given)
{
    SmartPtr<RPC_Server> server = getRpcServer();
    MethodInfo const* method = getTypeInfo()->GetMethod("Copy");
    if (!server || !method)
        return;
    AddressLabel label(given);
    label.mMethod = method->mName;
    label.mPath = getUrpPath();
    ArgContainer args;
    // The object is its own argument, so serializing the arguments is what writes its state or a
    // reference.
    args.mArgs[0] = this;
    args.mCount = 1;
    sendCall(label, method, args);
}

// Enters the calling channel as waiting and, if this object can answer, sends it the state. It
// needs a current channel, so a call without one does nothing.
void IExternizable::SubscribeRequest(bool isClient)
{
    int32_t const b = SerializationContext::PeekCurrentChannel();
    if (b < 0)
        return;
    hx::smart_ptr::HoldAlive hold(this);
    bool known;
    bool mustWait = false;
    bool subscribeNow = false;
    {
        ScopedWriteLock lock(this);
        ScopedLock matrix(mSubscribtionMatrix);
        // Read before the rows are set below, or each request would look like a repeat.
        known = subscribedInRow(mSubscribtionMatrix, b, WEAK_ROOT_SUBSCRIBER)
            || subscribedInRow(mSubscribtionMatrix, b, ROOT_SUBSCRIBER);
        if (isClient) {
            bool const had = mSubscribtionMatrix.hasClientRootSubscriber();
            mSubscribtionMatrix.Set(b, CLIENT_ROOT_SUBSCRIBER);
            if (!had)
                onClientsChangingSubscribtion(hx::NoError, true);
        }
        // The channel waits in this row; setRootSubscribedBy moves a channel on to
        // ROOT_SUBSCRIBER.
        mSubscribtionMatrix.Set(b, WEAK_ROOT_SUBSCRIBER);
        evualateAutoLifeCycleMode(false);
        subscribeChannelEvents(true);
        uint32_t const state = mSubscribtionState.load();
        if ((getWorkBehaviour() & IS_PROXY) && !(state & SYNCHRONIZED)) {
            // A relay answers once it follows its own home.
            mustWait = true;
            // While SUBSCRIBING there is nothing to start: OnSubscribeResponse will serve the
            // waiting channel.
            if (state & UNSUBSCRIBED) {
                // After a failure at 20000 with a delay of 5000, a request at 22000 files a retry
                // for 25000, and one at 26000 subscribes at once.
                uint64_t const retryAt = mStateChangeTime.load() + mReTryConnectDelayMs.load();
                if (mStateChangeReason.load() != hx::NoError && retryAt > remoteTimeMs())
                    scheduleLocalMessageEvent(
                        retryAt, SmartPtr<LocalMessage>(new LocalMessage(cLocalMessageSubscribeRetry)));
                else
                    subscribeNow = true;
            }
        }
    }
    // Done after this method has released both locks, since it sends a request and raises events.
    if (subscribeNow)
        subscribe(-2, LifeCycleCfg());
    // A channel that was already known gets no second copy.
    if (!mustWait && !known) {
        // Bits run from 0 to b, so channel 5 needs a width of 6.
        ScratchChannelSet channel(b + 1);
        channel.set(b);
        SynchronizeWaitingSubscribers(channel.bits(), 0);
    }
    evualateAutoLifeCycleMode(false);
}

// The copy goes first because it brings the receiver to SYNCHRONIZED; OnSubscribeResponse logs an
// error if it still finds SUBSCRIBING.
void IExternizable::SynchronizeWaitingSubscribers(hx::StatBitArray const& channels, int row)
{
    sendCopy(AddressLabel(channels, row));
    RPC_Server::AccessRpcServerContext access(getRpcServer());
    if (access)
        remoteInvoke(AddressLabel(channels, row), &IExternizable::OnSubscribeResponse, hx::NoError);
}

void IExternizable::OnSubscribeResponse(hx::ErrorID reason)
{
    if (!isFromHome("OnSubscribeResponse"))
        return;
    hx::smart_ptr::HoldAlive hold(this);
    bool relay;
    {
        ScopedWriteLock lock(this);
        ScopedLock matrix(mSubscribtionMatrix);
        // An error ends the attempt and is handed to those waiting here; the home is not told, as
        // it sent the reason.
        if (reason != hx::NoError)
            onObjectHomeDisconnecting(reason, false, true);
        else if (mSubscribtionState.load() & SUBSCRIBING)
            HX_LOG(LogError) << "received a OnSubscribe for an wrong state (" << mSubscribtionState.load() << ")"
                             << std::endl;
        // Only a proxy that now has the state itself can pass it on.
        relay = (getWorkBehaviour() & IS_PROXY) && (mSubscribtionState.load() & SYNCHRONIZED)
            && mSubscribtionMatrix.getSetPositions(WEAK_ROOT_SUBSCRIBER) > 0;
    }
    if (!relay)
        return;
    ScratchChannelSet waiting(mSubscribtionMatrix.size().x);
    {
        ScopedLock matrix(mSubscribtionMatrix);
        // Channels already synchronized are served along with the waiting ones.
        waiting.addRow(mSubscribtionMatrix, ROOT_SUBSCRIBER);
        waiting.addRow(mSubscribtionMatrix, WEAK_ROOT_SUBSCRIBER);
    }
    SynchronizeWaitingSubscribers(waiting.bits(), 0);
}

void IExternizable::UnsubscribeRequest(hx::ErrorID reason)
{
    int32_t const b = SerializationContext::PeekCurrentChannel();
    if (b < 0)
        return;
    hx::smart_ptr::HoldAlive hold(this);
    // The leaving channel asked for this and gets no event, but the home learns if it was the last
    // client.
    onSubscriberDisconnecting(b, reason, true, false);
}

void IExternizable::OnUnsubscribeEvent(hx::ErrorID reason)
{
    if (!isFromHome("OnUnsubscribeEvent"))
        return;
    hx::smart_ptr::HoldAlive hold(this);
    onObjectHomeDisconnecting(reason, false, true);
}

// Ends the link to the home for this object and its children. What must be sent is worked out
// under the locks and sent after them, and the hold keeps the object while others drop their
// references.
void IExternizable::onObjectHomeDisconnecting(hx::ErrorID reason, bool notifyHome, bool notifySubscribers)
{
    hx::smart_ptr::HoldAlive hold(this);
    bool hadClients;
    bool tellHome;
    // Filled before Reset clears the rows they are made from.
    std::optional<AddressLabel> waiting;
    std::optional<AddressLabel> synchronized;
    {
        ScopedWriteLock lock(this);
        ScopedLock matrix(mSubscribtionMatrix);
        hadClients = mSubscribtionMatrix.hasClientRootSubscriber();
        if (notifySubscribers) {
            if (mSubscribtionMatrix.getSetPositions(WEAK_ROOT_SUBSCRIBER) > 0)
                waiting.emplace(mSubscribtionMatrix, int(WEAK_ROOT_SUBSCRIBER));
            if (mSubscribtionMatrix.getSetPositions(ROOT_SUBSCRIBER) > 0)
                synchronized.emplace(mSubscribtionMatrix, int(ROOT_SUBSCRIBER));
        }
        tellHome = notifyHome && !(mSubscribtionState.load() & UNSUBSCRIBED);
        mSubscribtionMatrix.Reset();
    }
    // Waiting channels get the reason as the answer to their request; synchronized ones get an
    // event that ends what they had.
    if (waiting)
        remoteInvoke(*waiting, &IExternizable::OnSubscribeResponse, reason);
    if (synchronized)
        remoteInvoke(*synchronized, &IExternizable::OnUnsubscribeEvent, reason);
    // Goes out before the state change, which sets the home channel to -2.
    if (tellHome)
        callUnsubscribeRequest(reason);
    setSubscribtionState((mSubscribtionState.load() & ROOT) | UNSUBSCRIBED, -2, false, reason);
    // The state is UNSUBSCRIBED by now, so onClientsChangingSubscribtion raises its events without
    // starting another disconnect.
    if (hadClients)
        onClientsChangingSubscribtion(reason, false);
    {
        ScopedLock lock(mChildren);
        for (IExternizable* child : mChildren) {
            if (child->isShutDown())
                continue;
            hx::smart_ptr::HoldAlive childHold(child);
            // Only the top object sends messages; the children just clear their own state.
            child->onObjectHomeDisconnecting(reason, false, false);
        }
    }
    evualateAutoLifeCycleMode(false);
}

// Removes one channel, or all of them for -3, from this object and its children. The last two
// arguments choose whether the home hears of a change in clients and whether the leaving channels
// get a message.
void IExternizable::onSubscriberDisconnecting(
    int channel, hx::ErrorID reason, bool notifyHomeOfClients, bool notifySubscribers)
{
    bool changed;
    {
        ScopedLock matrix(mSubscribtionMatrix);
        int32_t reply = mReplyChannel.load();
        if (channel == reply || channel == -3)
            mReplyChannel = -2;
        if (notifySubscribers) {
            // Room for the channel even outside the matrix: with 4 columns and channel 6 the width
            // is 7. For -3 it stays at the matrix width.
            int32_t const width = std::max(mSubscribtionMatrix.size().x, channel + 1);
            ScratchChannelSet waiting(width);
            ScratchChannelSet synchronized(width);
            // Collected before the matrix is reset below, which empties these rows.
            if (channel == -3) {
                waiting.addRow(mSubscribtionMatrix, WEAK_ROOT_SUBSCRIBER);
                synchronized.addRow(mSubscribtionMatrix, ROOT_SUBSCRIBER);
            } else {
                if (subscribedInRow(mSubscribtionMatrix, channel, WEAK_ROOT_SUBSCRIBER))
                    waiting.set(channel);
                if (subscribedInRow(mSubscribtionMatrix, channel, ROOT_SUBSCRIBER))
                    synchronized.set(channel);
            }
            if (!waiting.empty())
                remoteInvoke(AddressLabel(waiting.bits(), 0), &IExternizable::OnSubscribeResponse, reason);
            if (!synchronized.empty())
                remoteInvoke(AddressLabel(synchronized.bits(), 0), &IExternizable::OnUnsubscribeEvent, reason);
        }
        // For an object that is itself a client both readings are true, so losing its client
        // channels changes nothing.
        bool const before = hasOrIsClientRootSubscriber();
        if (channel < 0)
            mSubscribtionMatrix.Reset();
        else
            mSubscribtionMatrix.ResetColumn(channel);
        changed = before != hasOrIsClientRootSubscriber();
    }
    if (changed)
        onClientsChangingSubscribtion(reason, notifyHomeOfClients);
    {
        ScopedLock lock(mChildren);
        for (IExternizable* child : mChildren) {
            if (child->isShutDown())
                continue;
            hx::smart_ptr::HoldAlive childHold(child);
            child->onSubscriberDisconnecting(channel, reason, false, false);
        }
    }
    onSubscriberDisconnected(channel, reason);
    evualateAutoLifeCycleMode(false);
}

void IExternizable::disconnectSubscribers()
{
    hx::smart_ptr::HoldAlive hold(this);
    onSubscriberDisconnecting(-3, hx::sl_DisconnectByOtherUsersRequest, true, true);
}

void IExternizable::setRootSubscribedBy(int channel)
{
    // Only an object on a server hears of the channel's end: without one it would keep itself for
    // good (a request served while its object leaves the server).
    SmartPtr<RPC_Server> server = getRpcServer();
    if (channel < 0 || !server || !server->isConnected(channel))
        return;
    // The channel's end must reach the object, or it keeps itself for a subscriber that is gone.
    subscribeChannelEvents(true);
    {
        // Moves the channel from waiting to synchronized under one lock: it counts as a
        // subscriber, a root subscriber and a client, and no longer as weak.
        ScopedLock matrix(mSubscribtionMatrix);
        mSubscribtionMatrix.Set(channel, SUBSCRIBER);
        mSubscribtionMatrix.Set(channel, ROOT_SUBSCRIBER);
        mSubscribtionMatrix.Set(channel, CLIENT_ROOT_SUBSCRIBER);
        mSubscribtionMatrix.Reset(channel, WEAK_ROOT_SUBSCRIBER);
    }
    // A channel that left since the check above was reported before it counted here; a removal
    // from the server meanwhile let go of the subscribers before this one was set.
    if (!server->isConnected(channel) || getRpcServer() != server) {
        onSubscriberDisconnecting(channel, hx::sl_ConnectionClosed, false, false);
        return;
    }
    evualateAutoLifeCycleMode(false);
}

// Runs the request as if the channel had sent it. Off the server's work thread it posts itself
// there with a reference that keeps the object alive; with no such thread, or when the post fails,
// it runs at once on the calling thread.
template <class F> void IExternizable::asRequestFrom(int channel, F const& request)
{
    SmartPtr<RPC_Server> server = getRpcServer();
    SmartPtr<hx::threading::ThreadInfo> thread = server ? server->workThread() : SmartPtr<hx::threading::ThreadInfo>();
    if (thread && !pthread_equal(thread->getSystemId(), pthread_self()) && thread->isAlive()) {
        SmartPtr<IExternizable> self = SmartPtr<IExternizable>::tryFrom(this);
        if (!self)
            return;
        std::function<void()> run = [self, channel, request]() { self->asRequestFrom(channel, request); };
        if (hx::threading::ThreadObj::postByInfo(
                thread, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(run)))
                .second)
            return;
    }
    SerializationContext* context = SerializationContext::GetSerializationContext();
    // The requests take their sender from PeekCurrentChannel and do nothing without one.
    context->mChannels.push_back(channel);
    request(this);
    context->mChannels.pop_back();
}

void IExternizable::asyncSubscribe(int channel, bool isClient)
{
    asRequestFrom(channel, [isClient](IExternizable* self) { self->SubscribeRequest(isClient); });
}

void IExternizable::asyncUpdateSubscribeState(int channel, bool isClient)
{
    asRequestFrom(channel, [isClient](IExternizable* self) { self->UpdateSubscribeStateRequest(isClient); });
}

void IExternizable::asyncUnsubscribe(int channel, hx::ErrorID reason)
{
    asRequestFrom(channel, [reason](IExternizable* self) { self->UnsubscribeRequest(reason); });
}

void IExternizable::connectChannelEvents(RPC_Server& server)
{
    SmartPtr<hx::threading::ThreadInfo> thread = getWorkingThreadInfo();
    server.getAddedSinkConnectorEvent().connect(this, &IExternizable::onAddedSinkConnector, thread);
    server.getRemovedSinkConnectorEvent().connect(this, &IExternizable::onRemovedSinkConnector, thread);
}

void IExternizable::disconnectChannelEvents(RPC_Server& server)
{
    server.getAddedSinkConnectorEvent().disconnect(this, &IExternizable::onAddedSinkConnector);
    server.getRemovedSinkConnectorEvent().disconnect(this, &IExternizable::onRemovedSinkConnector);
}

// Connects to the server's channel events at most once. The low 16 bits of mChannelEventState
// count the connection, the high ones hold wishes made without a server: a wish gives 0x10000, and
// a call once there is a server, even with wish false, makes it 0x10001.
void IExternizable::subscribeChannelEvents(bool wish)
{
    SmartPtr<RPC_Server> server = getRpcServer();
    ScopedWriteLock lock(this);
    uint32_t const state = mChannelEventState.load();
    bool const connected = (state & 0xFFFFu) != 0;
    if (server && !connected && (wish || state > 0xFFFFu)) {
        connectChannelEvents(*server);
        // Channels that came before the handler was connected are reported by hand.
        for (int channel : server->connectedChannels())
            onAddedSinkConnector(channel);
        mChannelEventState += 1;
    } else if (wish && !connected) {
        mChannelEventState += 0x10000;
    }
}

uint32_t IExternizable::getNumberSubscribers() const
{
    return mSubscribtionMatrix.getSetPositions(SUBSCRIBER);
}

uint32_t IExternizable::getNumberRootSubscribers() const
{
    return mSubscribtionMatrix.getSetPositions(ROOT_SUBSCRIBER);
}

uint32_t IExternizable::getNumberWeakRootSubscribers() const
{
    return mSubscribtionMatrix.getSetPositions(WEAK_ROOT_SUBSCRIBER);
}

uint32_t IExternizable::getNumberAtLeastWeakRootSubscribers() const
{
    // One lock covers both rows, so a channel being moved between them is neither missed nor
    // counted twice.
    ScopedLock matrix(mSubscribtionMatrix);
    return mSubscribtionMatrix.getSetPositions(ROOT_SUBSCRIBER)
        + mSubscribtionMatrix.getSetPositions(WEAK_ROOT_SUBSCRIBER);
}

hx::StatBitArray const& IExternizable::getSubscribers(StatBitArrayContext& holder) const
{
    ScopedLock matrix(mSubscribtionMatrix);
    // The result lives in holder and is valid no longer than it; the width is at least 1 even for
    // an empty matrix.
    hx::StatBitArray& set = holder.take(uint32_t(std::max(mSubscribtionMatrix.size().x, 1)));
    set.AssignUnion(0, mSubscribtionMatrix.grid(), SUBSCRIBER, 1);
    return set;
}

hx::StatBitArray const& IExternizable::getAtLeastWeakRootSubscribers(StatBitArrayContext& holder) const
{
    ScopedLock matrix(mSubscribtionMatrix);
    hx::StatBitArray& set = holder.take(uint32_t(std::max(mSubscribtionMatrix.size().x, 1)));
    set.AssignUnion(0, mSubscribtionMatrix.grid(), ROOT_SUBSCRIBER, 1);
    set.AssignUnion(0, mSubscribtionMatrix.grid(), WEAK_ROOT_SUBSCRIBER, 1);
    return set;
}

bool IExternizable::hasClientRootSubscriber() const
{
    return mSubscribtionMatrix.hasClientRootSubscriber();
}

bool IExternizable::hasClientRootSubscriber(int channel) const
{
    return mSubscribtionMatrix.hasClientRootSubscriber(channel);
}

bool IExternizable::hasOrIsClientRootSubscriber() const
{
    // An object that works as a client counts even with no client channel.
    return (getWorkBehaviour() & IS_CLIENT) || hasClientRootSubscriber();
}

} // namespace sl
