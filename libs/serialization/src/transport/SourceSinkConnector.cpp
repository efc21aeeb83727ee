#include "transport/SourceSinkConnector.h"

#include "delegate/Task.h"
#include "presentation/SerialScatterGather.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"
#include "time/Time.h"

#include <algorithm>
#include <functional>
#include <mutex>

namespace sl {

namespace {

VectorIdManager& idManager()
{
    static VectorIdManager manager(10, 2000);
    return manager;
}

bool onOtherThread(SmartPtr<hx::threading::ThreadInfo> const& thread)
{
    return thread && !pthread_equal(thread->getSystemId(), pthread_self());
}

} // namespace

SmartPtr<hx::threading::CountableEvent> SourceSinkConnector::gEmptyEvent;

VectorIdManager::VectorIdManager(int count, unsigned delayMs)
    : mNextId(count)
    , mDelayMs(delayMs)
{
    for (int id = count - 1; id >= 0; --id)
        mFree.push_back(id);
}

int VectorIdManager::AllocateId()
{
    hx::threading::ScopedLock lock(this);
    uint64_t now = hx::time::time_ms();
    while (!mReleased.empty() && mReleased.front().first <= now) {
        mFree.push_back(mReleased.front().second);
        mReleased.pop_front();
    }
    if (mFree.empty())
        return mNextId++;
    int id = mFree.back();
    mFree.pop_back();
    return id;
}

void VectorIdManager::ReleaseId(int id)
{
    hx::threading::ScopedLock lock(this);
    mReleased.emplace_back(hx::time::time_ms() + mDelayMs, id);
}

unsigned SourceSinkConnector::WriteEventType::operator()(AddressLabel const& label,
    SmartPtr<SerialScatterGather> const& package, SmartPtr<hx::threading::CountableEvent>& delivered) const
{
    std::shared_lock lock(mMutex);
    unsigned count = 0;
    for (SourceSinkConnector* slot : mPeers) {
        if (!passFilter(label.mConnectorFilter, *slot) || !label.IsDestination(slot->getConnectorId()))
            continue;
        SmartPtr<SourceSinkConnector> peer = SmartPtr<SourceSinkConnector>::tryFrom(slot);
        if (!peer)
            continue;
        ++count;
        SmartPtr<hx::threading::ThreadInfo> thread = peer->getWorkThread();
        if (!onOtherThread(thread)) {
            peer->onWriteEventProxy(package);
            continue;
        }
        if (delivered)
            delivered->incrementTicks();
        SmartPtr<hx::threading::CountableEvent> event = delivered;
        std::function<void()> call = [peer, package, event]() {
            peer->onWriteEventProxy(package);
            if (event)
                event->DecrementTicks();
        };
        hx::threading::ThreadObj::postByInfo(
            thread, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(call)));
    }
    return count;
}

void SourceSinkConnector::WriteEventType::connect(SourceSinkConnector* peer)
{
    std::unique_lock lock(mMutex);
    if (std::find(mPeers.begin(), mPeers.end(), peer) == mPeers.end())
        mPeers.push_back(peer);
}

void SourceSinkConnector::WriteEventType::disconnect(SourceSinkConnector* peer)
{
    std::unique_lock lock(mMutex);
    mPeers.erase(std::remove(mPeers.begin(), mPeers.end(), peer), mPeers.end());
}

void SourceSinkConnector::WriteEventType::disconnect_all()
{
    std::unique_lock lock(mMutex);
    mPeers.clear();
}

int SourceSinkConnector::WriteEventType::size() const
{
    std::shared_lock lock(mMutex);
    return int(mPeers.size());
}

SourceSinkConnector::SourceSinkConnector(ChannelAttributes const& attributes)
    : mBehaviour(attributes.mBehaviour)
    , mName(attributes.mName)
    , mConnectorId(idManager().AllocateId())
    , mWorkThread(attributes.mWorkThread)
    , mPendingTasks(new hx::threading::CountableEvent(hx::threading::EVENT(1)))
{
    addLifeCycleMark(hx::LifeCycleState(4));
}

SourceSinkConnector::~SourceSinkConnector()
{
    disconnectAll();
    mWriteEvent.disconnect_all();
    disconnect_all();
    idManager().ReleaseId(mConnectorId);
}

SmartPtr<hx::threading::ThreadInfo> SourceSinkConnector::getWorkThread() const
{
    hx::threading::ScopedLock lock(this);
    return mWorkThread;
}

void SourceSinkConnector::setWorkThread(SmartPtr<hx::threading::ThreadInfo> const& thread)
{
    hx::threading::ScopedLock lock(this);
    mWorkThread = thread;
}

bool SourceSinkConnector::passFilter(ConnectorBehaviour filter, SourceSinkConnector const& connector)
{
    return (uint32_t(connector.mBehaviour) & ~uint32_t(filter)) == 0;
}

void SourceSinkConnector::queue(PendingChannel command)
{
    hx::threading::ScopedLock lock(mPending);
    mPending.push_back(std::move(command));
}

void SourceSinkConnector::connect(SourceSinkConnector& a, SourceSinkConnector& b)
{
    {
        hx::threading::ScopedLock first(a.mPending);
        hx::threading::ScopedLock second(b.mPending);
        a.mPending.push_back({ 0, &b, SmartPtr<SourceSinkConnector>::tryFrom(&b) });
        b.mPending.push_back({ 0, &a, SmartPtr<SourceSinkConnector>::tryFrom(&a) });
    }
    a.processPendingChannels();
    b.processPendingChannels();
}

void SourceSinkConnector::disconnect(SourceSinkConnector& a, SourceSinkConnector& b)
{
    {
        hx::threading::ScopedLock first(a.mPending);
        hx::threading::ScopedLock second(b.mPending);
        a.mWriteEvent.disconnect(&b);
        a.mPending.push_back({ 1, &b, {} });
        b.mWriteEvent.disconnect(&a);
        b.mPending.push_back({ 1, &a, {} });
    }
    a.processPendingChannels();
    b.processPendingChannels();
}

void SourceSinkConnector::disconnectAll()
{
    queue({ 2, nullptr, {} });
    processPendingChannels();
}

bool SourceSinkConnector::isProcessingChannelCommands() const
{
    hx::threading::ScopedLock lock(mPending);
    return !mPending.empty() || mPendingTasks->ticks() > 0;
}

void SourceSinkConnector::processPendingChannels()
{
    {
        hx::threading::ScopedLock lock(mPending);
        if (mPending.empty())
            return;
    }
    SmartPtr<hx::threading::ThreadInfo> thread = getWorkThread();
    // A connector being destroyed runs its commands where it is: nothing may be posted for it.
    if (onOtherThread(thread) && thread->isAlive() && !isShutDown()) {
        SmartPtr<SourceSinkConnector> self = SmartPtr<SourceSinkConnector>::tryFrom(this);
        if (self) {
            mPendingTasks->incrementTicks();
            SmartPtr<hx::threading::CountableEvent> counter = mPendingTasks;
            std::function<void()> run = [self, counter]() {
                self->processPendingChannels();
                counter->DecrementTicks();
            };
            auto posted = hx::threading::ThreadObj::postByInfo(
                thread, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(run)));
            if (posted.second)
                return;
            counter->DecrementTicks();
        }
    }
    for (;;) {
        std::deque<PendingChannel> local;
        {
            hx::threading::ScopedLock lock(mPending);
            local.swap(mPending);
        }
        if (local.empty())
            return;
        for (PendingChannel& command : local) {
            if (command.mCommand == 0 && command.mHold) {
                addSink(*command.mPeer);
            } else if (command.mCommand == 1) {
                removeSink(command.mPeer);
            } else if (command.mCommand == 2) {
                hx::threading::ScopedLock lock(this);
                while (!mChannels.empty())
                    disconnect(*this, *mChannels.begin()->second.mConnector);
            }
        }
    }
}

void SourceSinkConnector::addSink(SourceSinkConnector& peer)
{
    int32_t id = peer.getConnectorId();
    {
        hx::threading::ScopedLock lock(this);
        mChannels.emplace(id, ConnectorProperties { id, &peer, peer.getName() });
        if (mConnectedMask.size() <= size_t(id))
            mConnectedMask.resize(size_t((id + 32) & ~31), false);
        mConnectedMask[size_t(id)] = true;
        mWriteEvent.connect(&peer);
    }
    onAddedConnector(id);
}

void SourceSinkConnector::removeSink(SourceSinkConnector* peer)
{
    mWriteEvent.disconnect(peer);
    bool found = false;
    int32_t id = -2;
    std::string name;
    {
        hx::threading::ScopedLock lock(this);
        for (auto entry = mChannels.begin(); entry != mChannels.end(); ++entry) {
            if (entry->second.mConnector != peer)
                continue;
            id = entry->first;
            name = entry->second.mName;
            if (size_t(id) < mConnectedMask.size())
                mConnectedMask[size_t(id)] = false;
            mChannels.erase(entry);
            found = true;
            break;
        }
    }
    if (found && !isShutDown())
        onRemovedConnector(id, name);
}

unsigned SourceSinkConnector::getConnectedClients(ConnectorBehaviour filter) const
{
    hx::threading::ScopedLock lock(this);
    unsigned count = 0;
    for (auto const& [id, properties] : mChannels)
        count += passFilter(filter, *properties.mConnector) ? 1u : 0u;
    return count;
}

void SourceSinkConnector::onWriteEventProxy(SmartPtr<SerialScatterGather> const& package)
{
    processPendingChannels();
    if (!package)
        return;
    SmartPtr<SerialScatterGather> copy(new SerialScatterGather(*package));
    onWriteEvent(copy);
}

} // namespace sl
