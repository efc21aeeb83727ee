#include "transport/SourceSinkConnector.h"

#include "FullLog.h"
#include "threading/ThreadObj.h"

#include <atomic>
#include <shared_mutex>

namespace sl {

VectorIdManager gConnectorIdManager(10, 2000);
SmartPtr<hx::threading::CountableEvent> SourceSinkConnector::gEmptyEvent;

namespace {

constexpr auto cDestructionBegun = static_cast<hx::LifeCycleState>(0x8000);
constexpr auto cIdReleased = static_cast<hx::LifeCycleState>(0x2000000);
constexpr auto cConstructed = static_cast<hx::LifeCycleState>(4);
constexpr unsigned cDestructorWaitMs = 5000;

bool passes(ConnectorBehaviour filter, ConnectorBehaviour behaviour)
{
    return (behaviour & ~filter) == 0;
}

// Requests are numbered process-wide; a number is taken under the queue locks it is queued under,
// so each queue holds its own requests in rising order.
std::atomic<uint64_t> gLastRequest { 0 };

uint64_t nextRequest()
{
    return gLastRequest.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

// Names the connector while it lives; emptied (under the exclusive hold) when its destruction
// begins. Followers hold it shared for as long as they use the connector.
struct SourceSinkConnector::Link {
    explicit Link(SourceSinkConnector* connector)
        : mConnector(connector)
    {
    }
    std::shared_mutex mMutex;
    SourceSinkConnector* mConnector;
};

namespace {

// Calls use(connector) while the link names a living connector; false when it no longer does.
template <class Use> bool follow(std::shared_ptr<SourceSinkConnector::Link> const& link, Use&& use)
{
    std::shared_lock hold(link->mMutex);
    if (link->mConnector == nullptr) {
        return false;
    }
    use(*link->mConnector);
    return true;
}

} // namespace

void SourceSinkConnector::WriteEventType::connect(SourceSinkConnector* peer)
{
    getObserver()->disconnect_empties();
    hx::delegate::signal1<Message const&>::connect(peer, &SourceSinkConnector::onWriteEventProxy, peer->mWorkThread);
}

void SourceSinkConnector::WriteEventType::disconnect(SourceSinkConnector* peer)
{
    hx::delegate::signal1<Message const&>::disconnect(peer, &SourceSinkConnector::onWriteEventProxy);
}

unsigned SourceSinkConnector::WriteEventType::operator()(
    AddressLabel const& label, Message const& message, SmartPtr<hx::threading::CountableEvent>& delivered) const
{
    using Base = hx::delegate::signal1<Message const&>;
    hx::delegate::comfort::SignalObserver* list = getObserver();
    hx::delegate::comfort::Emission emission(list);
    unsigned count = 0;
    for (hx::delegate::comfort::ComplexMemento const& slot : list->slots()) {
        if (list->mOrphaned.load(std::memory_order_relaxed)) {
            break;
        }
        if (!slot.isLive()) {
            emission.metEmptySlot();
            continue;
        }
        // Only onWriteEventProxy of connectors is ever connected here; the emission's shared hold
        // keeps a live slot's owner from finishing its disconnect_all meanwhile.
        auto const* peer = static_cast<SourceSinkConnector const*>(slot.mOwner);
        if (!passes(label.mConnectorFilter, peer->mBehaviour) || !label.IsDestination(peer->mConnectorId)) {
            continue;
        }
        ++count;
        if (hx::delegate::comfort::mustPost(slot.mThread)) {
            hx::delegate::comfort::postDelivery(slot.mThread, Base::bind(slot, message, nullptr, delivered));
            continue;
        }
        reinterpret_cast<Base::Stub>(slot.mStub)(slot, message);
    }
    return count;
}

SourceSinkConnector::SourceSinkConnector(ChannelAttributes const& attributes)
    : mWorkThread(attributes.workThread)
    , mConnectorId(gConnectorIdManager.AllocateId())
    , mBehaviour(attributes.behaviour)
    , mName(attributes.name)
    , mLink(std::make_shared<Link>(this))
    , mPendingTasks(new hx::threading::CountableEvent(1))
{
    addLifeCycleMark(cConstructed);
}

SourceSinkConnector::~SourceSinkConnector()
{
    shutDownConnector();
    disconnectAll();
    // A posted run gives back its tick of the pending-task event and a direct run on another
    // thread wakes that event as it ends (runCommands): either wakes this wait.
    if (!hx::threading::runTasksUntil([this] { return queueIdle(); }, cDestructorWaitMs, mPendingTasks.get())) {
        HX_LOG(LogError) << "have still pending channel commands!" << std::endl;
    }
    gConnectorIdManager.ReleaseId(mConnectorId);
    addLifeCycleMark(cIdReleased);
    disconnect_all();
}

void SourceSinkConnector::shutDownConnector()
{
    if ((getLifeCycleState() & cDestructionBegun) != 0) {
        return;
    }
    addLifeCycleMark(cDestructionBegun);
    disconnect_all();
    std::unique_lock hold(mLink->mMutex);
    mLink->mConnector = nullptr;
}

void SourceSinkConnector::close(hx::ErrorID)
{
}

bool SourceSinkConnector::isConnected() const
{
    return false;
}

bool SourceSinkConnector::isClosed() const
{
    return false;
}

void SourceSinkConnector::queuePairCommands(SourceSinkConnector& a, SourceSinkConnector& b, ChannelCommand command)
{
    // One fixed order, whatever the argument order: by address.
    bool const aFirst = &a < &b;
    hx::threading::ScopedLock first(aFirst ? a.mQueue : b.mQueue);
    hx::threading::ScopedLock second(aFirst ? b.mQueue : a.mQueue);
    // Both sides get the same number while both queues are held: the pair's requests stand in the
    // same order in the two queues.
    uint64_t const request = nextRequest();
    if (command == RemoveChannel) {
        a.mWriteEvent.disconnect(&b);
        b.mWriteEvent.disconnect(&a);
    }
    a.mQueue.push_back({ command, b.mLink, request });
    b.mQueue.push_back({ command, a.mLink, request });
}

void SourceSinkConnector::connect(SourceSinkConnector& a, SourceSinkConnector& b)
{
    queuePairCommands(a, b, AddChannel);
    a.processPendingChannels();
    b.processPendingChannels();
}

void SourceSinkConnector::disconnect(SourceSinkConnector& a, SourceSinkConnector& b)
{
    queuePairCommands(a, b, RemoveChannel);
    a.processPendingChannels();
    b.processPendingChannels();
}

void SourceSinkConnector::disconnectAll()
{
    {
        hx::threading::ScopedLock lock(mQueue);
        mQueue.push_back({ RemoveAllChannels, nullptr, nextRequest() });
    }
    processPendingChannels();
}

void SourceSinkConnector::processPendingChannels()
{
    {
        hx::threading::ScopedLock lock(mQueue);
        if (mQueue.empty()) {
            return;
        }
    }
    // A connector being destroyed finishes its own commands at once: nothing derived is called.
    if (!isShutDown() && mWorkThread && !onWorkThread() && mWorkThread->isAlive()) {
        hx::threading::ThreadObj* thread = mWorkThread->GetThreadObj();
        if (thread != nullptr
            && thread
                   ->post(hx::delegate::bind_w_args(
                       this, &SourceSinkConnector::processPendingChannels, mWorkThread, mPendingTasks))
                   .second) {
            return;
        }
    }
    runCommands();
}

void SourceSinkConnector::runCommands()
{
    bool nested = false;
    {
        hx::threading::ScopedLock lock(mQueue);
        if (mRunning && pthread_equal(mRunner, pthread_self()) == 0) {
            return; // that run takes our commands too, in their order
        }
        nested = mRunning;
        mRunning = true;
        mRunner = pthread_self();
    }
    // One command at a time, so a nested run (a callback that joins or parts) goes on in order.
    for (;;) {
        PendingChannel command;
        // Taken while the queue is held: once the run is marked ended, a destructor waiting on
        // another thread may release this connector at once.
        SmartPtr<hx::threading::CountableEvent> ended;
        {
            hx::threading::ScopedLock lock(mQueue);
            if (mQueue.empty()) {
                mRunning = nested;
                if (nested) {
                    return;
                }
                ended = mPendingTasks;
            } else {
                command = std::move(mQueue.front());
                mQueue.pop_front();
            }
        }
        if (ended) {
            ended->wake();
            return;
        }
        runCommand(command);
    }
}

void SourceSinkConnector::runCommand(PendingChannel const& command)
{
    switch (command.mCommand) {
    case AddChannel:
        addSink(command.mPeer, command.mRequest);
        break;
    case RemoveChannel:
        removeSink(command.mPeer, command.mRequest);
        break;
    case RemoveAllChannels:
        removeAllSinks(command.mRequest);
        break;
    default:
        break;
    }
}

bool SourceSinkConnector::isProcessingChannelCommands() const
{
    return !queueIdle();
}

bool SourceSinkConnector::queueIdle() const
{
    hx::threading::ScopedLock lock(mQueue);
    bool const runningElsewhere = mRunning && pthread_equal(mRunner, pthread_self()) == 0;
    return mQueue.empty() && !runningElsewhere && mPendingTasks->ticks() <= 0;
}

bool SourceSinkConnector::onWorkThread() const
{
    return mWorkThread && pthread_equal(mWorkThread->getSystemId(), pthread_self()) != 0;
}

void SourceSinkConnector::addSink(std::shared_ptr<Link> const& peerLink, uint64_t request)
{
    int id = -1;
    bool const alive = follow(peerLink, [this, &peerLink, &id, request](SourceSinkConnector& peer) {
        id = peer.mConnectorId;
        hx::threading::ScopedLock lock(this);
        adjustMaskSize(mConnectedMask, id + 1);
        auto const [entry, added]
            = mChannels.emplace(id, ConnectorProperties { id, peerLink, peer.mName, peer.mBehaviour, request });
        if (!added && entry->second.mPeer == peerLink) {
            entry->second.mRequest = request;
        }
        mConnectedMask.Set(static_cast<unsigned>(id), 0u);
        addToFilters(peer);
        mWriteEvent.connect(&peer);
    });
    if (alive && !isShutDown()) {
        onAddedConnector(id);
    }
}

void SourceSinkConnector::removeSink(std::shared_ptr<Link> const& peerLink, uint64_t request)
{
    auto const joinedLater = [this, &peerLink, request] {
        hx::threading::ScopedLock lock(this);
        for (auto const& [id, properties] : mChannels) {
            if (properties.mPeer == peerLink) {
                return properties.mRequest > request;
            }
        }
        return false;
    };
    // Only this thread changes the table, so the answer holds until the entry goes below.
    if (joinedLater()) {
        return;
    }
    follow(peerLink, [this](SourceSinkConnector& peer) { mWriteEvent.disconnect(&peer); });
    bool found = false;
    int id = -1;
    std::string name;
    {
        hx::threading::ScopedLock lock(this);
        for (auto entry = mChannels.begin(); entry != mChannels.end(); ++entry) {
            if (entry->second.mPeer == peerLink) {
                id = entry->first;
                name = entry->second.mName;
                mConnectedMask.Reset(static_cast<unsigned>(id), 0u);
                removeFromFilters(id);
                mChannels.erase(entry);
                found = true;
                break;
            }
        }
    }
    if (found && !isShutDown()) {
        onRemovedConnector(id, name);
    }
}

void SourceSinkConnector::removeAllSinks(uint64_t request)
{
    // Each peer gets a parting under this request's number: it leaves a joining the two requested
    // later in place on both sides. Entries a nested run adds meanwhile are later ones too.
    for (auto const& [id, properties] : channelTable()) {
        SmartPtr<SourceSinkConnector> held;
        follow(properties.mPeer, [this, request, &held](SourceSinkConnector& peer) {
            hx::threading::ScopedLock lock(peer.mQueue);
            peer.mQueue.push_back({ RemoveChannel, mLink, request });
            held = SmartPtr<SourceSinkConnector>::tryFrom(&peer);
        });
        // The peer's commands follow our link, so they run after the hold on its link is let go.
        // A peer that cannot be held any more is being destroyed; its destructor runs its queue.
        if (held) {
            held->processPendingChannels();
        }
        removeSink(properties.mPeer, request);
    }
}

std::map<int, SourceSinkConnector::ConnectorProperties> SourceSinkConnector::channelTable() const
{
    hx::threading::ScopedLock lock(this);
    return mChannels;
}

bool SourceSinkConnector::followChannel(int id, std::function<void(SourceSinkConnector&)> const& use) const
{
    std::shared_ptr<Link> peer;
    {
        hx::threading::ScopedLock lock(this);
        auto const entry = mChannels.find(id);
        if (entry == mChannels.end()) {
            return false;
        }
        peer = entry->second.mPeer;
    }
    return follow(peer, use);
}

void SourceSinkConnector::setWorkThread(SmartPtr<hx::threading::ThreadInfo> const& thread)
{
    mWorkThread = thread;
}

void SourceSinkConnector::onWriteEventProxy(Message const& message)
{
    processPendingChannels();
    Message copy(new SerialScatterGather(*message));
    onWriteEvent(copy);
}

unsigned SourceSinkConnector::getConnectedClients(ConnectorBehaviour filter)
{
    hx::threading::ScopedLock lock(this);
    return static_cast<unsigned>(getConnectedClientsMask(filter).sum());
}

hx::StatBitArray& SourceSinkConnector::getConnectedClientsMask(ConnectorBehaviour filter)
{
    auto found = mFilters.find(filter);
    if (found == mFilters.end()) {
        createFilter(filter);
        found = mFilters.find(filter);
    }
    return *found->second;
}

void SourceSinkConnector::createFilter(ConnectorBehaviour filter)
{
    int const width = (mConnectedMask.size().x + 31) & ~31;
    SmartPtr<BitSet> bits(new BitSet(hx::Point { width, 1 }));
    for (auto const& [id, properties] : mChannels) {
        if (passes(filter, properties.mBehaviour)) {
            adjustMaskSize(*bits, id + 1);
            bits->Set(static_cast<unsigned>(id), 0u);
        }
    }
    mFilters[filter] = bits;
}

bool SourceSinkConnector::passFilter(ConnectorBehaviour filter, SourceSinkConnector const& connector)
{
    return passes(filter, connector.mBehaviour);
}

void SourceSinkConnector::addToFilter(
    ConnectorBehaviour filter, hx::StatBitArray& bits, SourceSinkConnector const& connector)
{
    if (passFilter(filter, connector)) {
        bits.Set(static_cast<unsigned>(connector.mConnectorId), 0u);
    }
}

void SourceSinkConnector::addToFilters(SourceSinkConnector const& connector)
{
    for (auto& [filter, bits] : mFilters) {
        adjustMaskSize(*bits, connector.mConnectorId + 1);
        addToFilter(filter, *bits, connector);
    }
}

void SourceSinkConnector::removeFromFilters(int id)
{
    for (auto& [filter, bits] : mFilters) {
        bits->Reset(static_cast<unsigned>(id), 0u);
    }
}

void SourceSinkConnector::adjustMaskSize(hx::StatBitArray& bits, int bitCount)
{
    if (bits.size().x < bitCount) {
        bits.Resize(hx::Point { (bitCount + 31) & ~31, 1 });
    }
}

} // namespace sl
