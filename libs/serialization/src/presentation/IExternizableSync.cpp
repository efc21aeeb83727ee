#include "presentation/IExternizableDecl.h"

#include "presentation/RPC_Server.h"
#include "presentation/ScratchChannelSet.h"
#include "presentation/SerializationContext.h"

namespace sl {

namespace {

using hx::threading::ScopedLock;

bool syncedInRow(SubscribtionStateMatrix const& matrix, int32_t channel, int row)
{
    return channel >= 0 && channel < matrix.size().x && row < matrix.size().y
        && matrix.get(unsigned(channel), unsigned(row));
}

} // namespace

bool IExternizable::isSubscribedBy(AddressLabel const& label) const
{
    ScopedLock lock(mSubscribtionMatrix);
    int32_t const single = label.GetSingleCastAddress();
    if (single >= 0)
        return syncedInRow(mSubscribtionMatrix, single, SUBSCRIBER);
    if (!label.mChannels || label.mChannels->sum() == 0)
        return false;
    return mSubscribtionMatrix.bitArrayInBitArray(SUBSCRIBER, *label.mChannels) == 1;
}

bool IExternizable::isSynchronizedWith(AddressLabel const& label) const
{
    if (isSubscribedBy(label))
        return true;
    int32_t const home = mHomeChannel.load();
    if (!(mSubscribtionState.load() & SYNCHRONIZED) || home < 0)
        return false;
    // The home already holds the object.
    if (label.GetSingleCastAddress() == home)
        return true;
    hx::StatBitArray const* set = label.mChannels;
    return set && set->sum() == 1 && home < set->size().x && set->get(unsigned(home), 0u);
}

void IExternizable::setAsSynchronized(AddressLabel const& label, bool isReading)
{
    if (getWorkBehaviour() & cDataBehaviour)
        return;
    if (!getRootObj()) {
        auto* current = const_cast<IExternizable*>(SerializationContext::GetCurrentObject());
        if (current && current != this) {
            {
                hx::threading::ScopedWriteLock lock(this);
                mRootObj = current;
            }
            current->RegisterChild(this);
        }
    }
    IExternizable* root = getRootObj();
    if (!root)
        root = this;
    bool replicaSide;
    bool homeSide;
    if (label.mModifier == ALL_SUBSCRIBERS || label.mModifier == REPLY_CHANNEL) {
        homeSide = !isReading;
        replicaSide = isReading;
    } else if (label.mModifier == HOME_CHANNEL) {
        replicaSide = !isReading;
        homeSide = isReading;
    } else {
        return;
    }
    int32_t const single = label.GetSingleCastAddress();
    int32_t width;
    if (single >= 0)
        width = single + 1;
    else if (label.mChannels && label.mChannels->sum() > 0)
        width = label.mChannels->size().x;
    else
        return;
    uint32_t const rootState = root->mSubscribtionState.load();
    bool const rootActive = (rootState & (SUBSCRIBING | SYNCHRONIZED)) != 0;
    // While subscribing, the home is the channel the request went to once it is known; before
    // that, the channel the message came from.
    int32_t b = root->mHomeChannel.load();
    if ((rootState & SUBSCRIBING) && b < 0)
        b = SerializationContext::PeekCurrentChannel();
    width = std::max({ width, b + 1, mSubscribtionMatrix.size().x, root->mSubscribtionMatrix.size().x });
    ScratchChannelSet s(width);
    if (replicaSide && rootActive) {
        s.set(b);
    } else if (homeSide) {
        if (root != this) {
            ScopedLock lock(root->mSubscribtionMatrix);
            s.addRow(root->mSubscribtionMatrix, SUBSCRIBER);
        }
        ScopedLock lock(mSubscribtionMatrix);
        s.addRow(mSubscribtionMatrix, WEAK_ROOT_SUBSCRIBER);
    }
    if (single >= 0) {
        bool const keep = s.has(single);
        s.bits().Reset();
        if (keep)
            s.set(single);
    } else {
        s.keepRow(*label.mChannels, 0);
    }
    s.reset(label.mExcludedChannel);
    if (rootActive && replicaSide && !(mSubscribtionState.load() & SYNCHRONIZED) && s.has(b))
        setSubscribtionState((mSubscribtionState.load() & ROOT) | SYNCHRONIZED, b, false, hx::NoError);
    s.reset(mHomeChannel.load());
    if (homeSide && !s.empty())
        onSubscriberConnected(s.bits());
}

void IExternizable::onSubscriberConnected(hx::StatBitArray const& channels)
{
    ScratchChannelSet t(std::max(channels.size().x, mSubscribtionMatrix.size().x));
    SmartPtr<RPC_Server> server = getRpcServer();
    {
        ScopedLock lock(mSubscribtionMatrix);
        if (server) {
            for (int32_t c = 0; c < channels.size().x; ++c)
                if (channels.get(unsigned(c), 0u) && server->isConnected(c))
                    t.set(c);
            mSubscribtionMatrix.AssignUnion(SUBSCRIBER, t.bits().grid(), 0, 1);
        } else {
            mSubscribtionMatrix.AssignUnion(SUBSCRIBER, channels.grid(), 0, 1);
        }
        t.bits().Reset();
        if (mSubscribtionMatrix.getSetPositions(WEAK_ROOT_SUBSCRIBER) > 0) {
            t.addRow(mSubscribtionMatrix, WEAK_ROOT_SUBSCRIBER);
            t.keepRow(channels, 0);
            mSubscribtionMatrix.AssignSubtract(WEAK_ROOT_SUBSCRIBER, t.bits().grid(), 0, 1);
            mSubscribtionMatrix.AssignUnion(ROOT_SUBSCRIBER, t.bits().grid(), 0, 1);
        }
    }
    if (!t.empty()) {
        subscribeChannelEvents(true);
        t.forEach([this](int32_t c) { onSubscriberConnected(c); });
    }
    evualateAutoLifeCycleMode(false);
}

} // namespace sl
