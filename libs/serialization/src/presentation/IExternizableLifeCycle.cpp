/*
 * Decides how long a replica stays subscribed and how long an object keeps itself alive. When the
 * last client channel goes, the replica gives up its home at once or after the shutdown delay;
 * when the last subscriber goes, the object drops the reference it holds to itself after the same
 * delay. Both waits are local messages that come back through onPrivateLocalMessageEvent, which
 * looks at the state afresh. The counts come from the subscription matrix, which has its own lock.
 */
#include "presentation/IExternizableDecl.h"

#include "delegate/Task.h"
#include "presentation/LocalMessage.h"
#include "presentation/RemoteClock.h"
#include "presentation/SerializationContext.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

#include <functional>

namespace sl {

namespace {

using hx::threading::ScopedLock;
using hx::threading::ScopedWriteLock;

bool isActive(uint32_t state)
{
    return (state & (IExternizable::SUBSCRIBING | IExternizable::SYNCHRONIZED)) != 0;
}

} // namespace

// Only a change in whether there is any client goes further: with channels 3 and 5 both set,
// resetting 3 leaves changed false and the home hears nothing.
void IExternizable::UpdateSubscribeStateRequest(bool isClient)
{
    int32_t const b = SerializationContext::PeekCurrentChannel();
    if (b < 0)
        return;
    hx::smart_ptr::HoldAlive hold(this);
    ScopedWriteLock lock(this);
    bool changed;
    {
        ScopedLock matrix(mSubscribtionMatrix);
        bool const had = mSubscribtionMatrix.hasClientRootSubscriber();
        if (isClient)
            mSubscribtionMatrix.Set(b, CLIENT_ROOT_SUBSCRIBER);
        else
            mSubscribtionMatrix.Reset(b, CLIENT_ROOT_SUBSCRIBER);
        changed = had != mSubscribtionMatrix.hasClientRootSubscriber();
    }
    // The reason is used only where no client is left, so it has no effect when a client was
    // added.
    if (changed)
        onClientsChangingSubscribtion(hx::sl_RemovedLastClient, true);
}

void IExternizable::onClientsChangingSubscribtion(hx::ErrorID reason, bool notifyHome)
{
    uint32_t const clients = mSubscribtionMatrix.getSetPositions(CLIENT_ROOT_SUBSCRIBER);
    bool const active = isActive(mSubscribtionState.load());
    if (clients > 0) {
        if (notifyHome && active)
            callUpdateSubscribeStateRequest(true);
    } else if (active) {
        if (mShutDownDelayMs.load() == 0) {
            // Nobody uses the replica any more: it gives up its own subscription at once.
            onObjectHomeDisconnecting(reason, notifyHome, false);
        } else {
            // An object that is itself a client still reports one, even with no client channel
            // left.
            if (notifyHome)
                callUpdateSubscribeStateRequest((getWorkBehaviour() & IS_CLIENT) != 0);
            uint64_t changed;
            {
                ScopedLock matrix(mSubscribtionMatrix);
                changed = mSubscribtionMatrix.mClientStateChangeTime;
            }
            scheduleLocalMessageEvent(changed + mShutDownDelayMs.load(),
                SmartPtr<LocalMessage>(new LocalMessage(cLocalMessageShutDownCheck)));
        }
    }
    mSubscribtionChangedEvent(this);
    onClientsChangingSubscribtion(clients > 0);
}

void IExternizable::setAutoLifeCycle(bool on, uint32_t shutDownDelayMs)
{
    mAutoLifeCycle = on;
    mShutDownDelayMs = shutDownDelayMs;
    evualateAutoLifeCycleMode(false);
}

void IExternizable::evualateAutoLifeCycleMode(bool keepAliveRequest)
{
    if (!mAutoLifeCycle.load() || isShutDown())
        return;
    if (!isCurrentThread()) {
        SmartPtr<IExternizable> self = SmartPtr<IExternizable>::tryFrom(this);
        if (!self)
            return;
        // An owner that has ended would drop the post, and the object would keep itself for good:
        // then it is evaluated here.
        std::function<void()> run = [self, keepAliveRequest]() { self->evualateAutoLifeCycleMode(keepAliveRequest); };
        if (hx::threading::post2owner(*this, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(run))))
            return;
    }
    // Only the first request takes the self-reference. The count is not lowered on release, so a
    // later request just counts, while a subscriber does bring the reference back.
    if (keepAliveRequest && !mAutoLifeCyclePointer) {
        if (mAutoLifeCyclePointerCount == 0)
            mAutoLifeCyclePointer = SmartPtr<IExternizable>(this);
        ++mAutoLifeCyclePointerCount;
    }
    uint32_t subscribers;
    {
        // A channel set in two rows counts twice, which is fine because only zero or more matters.
        ScopedLock matrix(mSubscribtionMatrix);
        subscribers = mSubscribtionMatrix.getSetPositions(SUBSCRIBER)
            + mSubscribtionMatrix.getSetPositions(ROOT_SUBSCRIBER)
            + mSubscribtionMatrix.getSetPositions(WEAK_ROOT_SUBSCRIBER);
    }
    if (subscribers > 0) {
        if (!mAutoLifeCyclePointer) {
            mAutoLifeCyclePointer = SmartPtr<IExternizable>(this);
            ++mAutoLifeCyclePointerCount;
        }
        return;
    }
    // Asks again under a new lock, as a subscriber may have come since the sum above.
    if (!mAutoLifeCyclePointer || getNumberAtLeastWeakRootSubscribers() != 0)
        return;
    uint64_t changed;
    {
        ScopedLock matrix(mSubscribtionMatrix);
        changed = mSubscribtionMatrix.mClientStateChangeTime;
    }
    uint64_t const since = changed == ~uint64_t(0) ? 0 : changed;
    // With a change at 10000 and a delay of 5000 the release is due at 15000; a look at 12000
    // files a message for 15000 instead.
    uint64_t const releaseAt = since + mShutDownDelayMs.load();
    if (remoteTimeMs() >= releaseAt) {
        onAnnounceResetAutoLifeCyclePointer();
        // Dropped when this call ends: the callers up the stack hold the object while they run.
        SmartPtr<IExternizable> last = mAutoLifeCyclePointer;
        mAutoLifeCyclePointer = SmartPtr<IExternizable>();
        return;
    }
    scheduleLocalMessageEvent(releaseAt, SmartPtr<LocalMessage>(new LocalMessage(cLocalMessageEvaluateAutoLifeCycle)));
}

int32_t IExternizable::setAutoLifeCyclePointer(bool force)
{
    if (mAutoLifeCyclePointerCount == 0 || force)
        mAutoLifeCyclePointer = SmartPtr<IExternizable>(this);
    return ++mAutoLifeCyclePointerCount;
}

void IExternizable::resetAutoLifeCyclePointer()
{
    onAnnounceResetAutoLifeCyclePointer();
    // May drop the last reference, so nothing of the object is touched after it. The count stays
    // as it is.
    mAutoLifeCyclePointer = SmartPtr<IExternizable>();
}

bool IExternizable::isWithinRequestContext() const
{
    MethodInfo const* method = SerializationContext::GetCurrentMethod().first;
    // Outside a call the method is null and the answer false.
    return method && (method->mAttributes & HOME_CHANNEL);
}

} // namespace sl
