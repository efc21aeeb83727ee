/*
 * Builds and takes down one RPC server, and ties its object table, name resolution and system
 * object to the channels of its connector base. The server holds a reference to itself from
 * construction until asyncDestroy, so it is ended through Destroy. mAccessMutex guards the access
 * event, whose presence means the server is open; the server lock guards the three service
 * pointers, which the getters copy out. ShutDown withdraws the event, waits for open access
 * scopes, empties the table, cuts the channels and releases the services, after which the getters
 * return null.
 */
#include "presentation/RPC_Server.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/IntrospectorRMI.h"
#include "presentation/NameResolution.h"
#include "presentation/RPCServerBios.h"
#include "presentation/SerializationContext.h"
#include "threading/ThreadObj.h"
#include "time/Time.h"

#include <functional>
#include <ostream>
#include <set>

namespace sl {

std::string const RPC_Server::cChannelName = "RPC_Server";

namespace {

ChannelAttributes ownAttributes(SmartPtr<hx::threading::ThreadInfo> const& thread = {})
{
    return { ConnectorBehaviour(1), RPC_Server::cChannelName, thread };
}

// Lets the calling thread's queued tasks run while it waits.
void pauseRunningTasks()
{
    hx::threading::SleepEx(1);
    hx::threading::Sleep(1);
}

} // namespace

RPC_Server::AccessRpcServerContext::AccessRpcServerContext(SmartPtr<RPC_Server> const& server)
    : AccessRpcServerContext(server.get())
{
}

// Adds a tick to the server's access event, which ShutDown waits for before it removes the
// objects. For a null server or one already shutting down both members stay empty, so the user of
// a scope has to test for a server.
RPC_Server::AccessRpcServerContext::AccessRpcServerContext(RPC_Server* server)
{
    if (!server)
        return;
    SmartPtr<hx::threading::CountableEvent> event = server->accessEvent();
    if (!event)
        return;
    event->incrementTicks();
    mEvent = event;
    mServer = SmartPtr<RPC_Server>(server);
}

// Gives the tick back on the event it was counted on: the scope keeps its own reference, because
// ShutDown has by then perhaps taken the event out of the server. A scope that counted nothing has
// no event.
RPC_Server::AccessRpcServerContext::~AccessRpcServerContext()
{
    if (mEvent)
        mEvent->DecrementTicks();
}

RPC_Server::Holder::Holder(std::string const& name, SmartPtr<TypeRepository> const& types, bool root, bool ping,
    ChannelAttributes const& attributes)
    : mServer(Create(name, root, ping, false, types, attributes))
{
}

RPC_Server::Holder::Holder(std::string const& name, bool root, bool ping)
    : mServer(Create(name, root, ping, false, SmartPtr<TypeRepository>(), ownAttributes()))
{
}

void RPC_Server::Holder::Destroy()
{
    // Clearing the pointer lets Destroy be called again: the static Destroy returns at once on
    // null.
    RPC_Server::Destroy(mServer);
    mServer = nullptr;
}

// The raw pointer needs no owner, since the constructor stores a reference in mSelf; Destroy drops
// it. The flags and `types` come in another order here than in the constructor, and the compiler
// does not notice swapped bools.
RPC_Server* RPC_Server::Create(std::string const& name, bool root, bool ping, bool third,
    SmartPtr<TypeRepository> const& types, ChannelAttributes attributes)
{
    return new RPC_Server(name, types, root, ping, third, attributes);
}

RPC_Server::RPC_Server(std::string const& name, bool root, bool ping, bool third)
    : RPC_Server(name, SmartPtr<TypeRepository>(), root, ping, third, ownAttributes())
{
}

RPC_Server::RPC_Server(std::string const& name, SmartPtr<TypeRepository> const& types, bool root, bool ping, bool third,
    ChannelAttributes const& attributes)
    : SourceSinkConnector(attributes)
    , mObjectRepository(presentation::IntrospectorServer::createServerRepository())
    , mTypeRepository(types)
    , mIsPinging(ping)
{
    mNameResolution = SmartPtr<NameResolution>(new NameResolution(root, name, third));
    mNetworkAddress = mNameResolution->getNetworkAddress();
    // Taken before the code below makes further SmartPtrs from `this`: while mSelf is held, the
    // end of such a temporary reference cannot end the server in the middle of its construction.
    mSelf = SmartPtr<RPC_Server>(this);
    if (!mTypeRepository)
        mTypeRepository = SmartPtr<TypeRepository>(new TypeRepository());
    RPC_ServerContext context(mSelf, true);
    {
        // The event must exist before the first assignObject, which refuses every object without
        // it.
        std::lock_guard<std::mutex> lock(mAccessMutex);
        mAccessEvent = SmartPtr<hx::threading::CountableEvent>(new hx::threading::CountableEvent(1));
    }
    assignObject(mNameResolution.get());
    mServerBios = SmartPtr<RPCServerBios>(new RPCServerBios());
    assignObject(mServerBios.get());
    // On the thread that evaluates the channel.
    mNameResolution->mChannelRouteEvent.connect(this, &RPC_Server::onOnChangedRouteEvent);
    // If the repository is itself a remote object, it is entered in its own table; for a plain
    // repository the cast gives null.
    if (auto* introspector = dynamic_cast<presentation::IntrospectorServer*>(mObjectRepository.get()))
        assignObject(introspector);
    startTimer();
}

RPC_Server::~RPC_Server()
{
    // Returns at once when asyncDestroy has already shut the server down.
    ShutDown();
    shutDownConnector();
}

SmartPtr<hx::threading::CountableEvent> RPC_Server::accessEvent() const
{
    std::lock_guard<std::mutex> lock(mAccessMutex);
    return mAccessEvent;
}

// True from construction until ShutDown begins; it says nothing about channels, which
// isConnected(int) answers.
bool RPC_Server::isConnected() const
{
    return bool(accessEvent());
}

void RPC_Server::ShutDown()
{
    SmartPtr<hx::threading::CountableEvent> event;
    {
        // Taking the event out under the mutex lets one caller do the shut-down; a second one
        // finds none and returns without waiting for the first. From here on assignObject refuses
        // objects and new access scopes stay empty.
        std::lock_guard<std::mutex> lock(mAccessMutex);
        event = mAccessEvent;
        mAccessEvent = SmartPtr<hx::threading::CountableEvent>();
    }
    if (!event)
        return;
    stopTimer();
    // The last access scope's tick wakes the wait.
    hx::threading::CountableEvent* const access = event.get();
    // Tasks queued on this thread run during the wait, as an open scope may need one of them to
    // finish. If the time runs out, the number of open scopes is logged and the shut-down goes on.
    if (hx::threading::runTasksUntil([access] { return access->ticks() <= 0; }, mShutDownWaitMs, access)) {
        hx::threading::WaitForObjectEx(event, 0);
    } else {
        HX_LOG(LogError) << event->ticks() << " outstanding access onto the rpc-server!" << std::endl;
    }
    std::set<std::string> paths;
    if (std::shared_ptr<ObjectRepository> repository = getObjectRepository())
        repository->getObjects(paths);
    // Works on a copy of the names, since removeObject changes the table. The list includes
    // "NULL": removeObject returns false for it but erases the entry, without which the loop below
    // would run to its deadline.
    for (std::string const& path : paths)
        removeObject(path);
    // Polled: the last entries leave in the destructors of dying objects, on any thread, and
    // nothing announces that.
    uint64_t const deadline = hx::time::time_ms() + mShutDownWaitMs;
    for (;;) {
        // Fetched anew in each round, so no reference to the repository is kept through the pause.
        // This wait has its own mShutDownWaitMs, on top of the one for the access scopes.
        std::shared_ptr<ObjectRepository> repository = getObjectRepository();
        if (!repository || repository->empty())
            break;
        pauseRunningTasks();
        if (hx::time::time_ms() > deadline) {
            HX_LOG(LogError) << "!mObjectRepository->empty()" << std::endl;
            break;
        }
    }
    // The channels go after the objects, because the introspector's removal still sends.
    disconnectAll();
    // Lets the tasks queued here run out.
    hx::threading::SleepEx(10);
    // Declared outside the locked block so that the services, if these are their last references,
    // are destroyed after the server lock is released.
    SmartPtr<NameResolution> names;
    SmartPtr<RPCServerBios> bios;
    std::shared_ptr<ObjectRepository> repository;
    {
        hx::threading::ScopedLock lock(this);
        names = mNameResolution;
        mNameResolution = SmartPtr<NameResolution>();
        bios = mServerBios;
        mServerBios = SmartPtr<RPCServerBios>();
        repository = mObjectRepository;
        mObjectRepository.reset();
    }
}

void RPC_Server::Destroy(RPC_Server* server)
{
    SmartPtr<hx::threading::CountableEvent> none;
    Destroy(server, none);
}

// Shuts the server down on its work thread if that is alive and not the caller's, otherwise right
// here. In the posted case this returns before the server is gone; `done`, if given, carries one
// more tick until the task has finished.
void RPC_Server::Destroy(RPC_Server* server, SmartPtr<hx::threading::CountableEvent>& done)
{
    if (!server)
        return;
    SmartPtr<hx::threading::ThreadInfo> thread = server->mWorkThread;
    if (thread && !pthread_equal(thread->getSystemId(), pthread_self()) && thread->isAlive()) {
        SmartPtr<hx::threading::CountableEvent> event = done;
        // Counted before posting: a tick added by the task itself would leave a moment in which a
        // waiter sees nothing outstanding. If posting fails, the tick is taken back below and the
        // work is done on this thread.
        if (event)
            event->incrementTicks();
        std::function<void()> run = [server, event]() {
            asyncDestroy(server);
            if (event)
                event->DecrementTicks();
        };
        auto posted = hx::threading::ThreadObj::postByInfo(
            thread, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(run)));
        if (posted.second)
            return;
        if (event)
            event->DecrementTicks();
    }
    asyncDestroy(server);
}

void RPC_Server::asyncDestroy(RPC_Server* server)
{
    if (!server)
        return;
    server->ShutDown();
    // The self-reference moves into a local that ends after the lock's block. If it is the last
    // one, the server is deleted here, which must not happen while its own lock is held. ShutDown
    // comes first, while mSelf still keeps the server alive.
    SmartPtr<RPC_Server> self;
    {
        hx::threading::ScopedLock lock(server);
        self = server->mSelf;
        server->mSelf = SmartPtr<RPC_Server>();
    }
}

// Hands out a counted copy, so the caller works without the server lock and the repository
// outlives a shut-down running meanwhile. Null once ShutDown has released it, as with the two
// getters below; callers test for that.
std::shared_ptr<ObjectRepository> RPC_Server::getObjectRepository() const
{
    hx::threading::ScopedLock lock(this);
    return mObjectRepository;
}

SmartPtr<NameResolution> RPC_Server::getNameResolution() const
{
    hx::threading::ScopedLock lock(this);
    return mNameResolution;
}

SmartPtr<RPCServerBios> RPC_Server::getServerBios() const
{
    hx::threading::ScopedLock lock(this);
    return mServerBios;
}

bool RPC_Server::assignObject(IExternizable* object)
{
    if (!accessEvent() || !object)
        return false;
    std::shared_ptr<ObjectRepository> repository = getObjectRepository();
    if (!repository || !repository->assignObject(object))
        return false;
    object->onRPC_ServerAdded(SmartPtr<RPC_Server>(this));
    return true;
}

bool RPC_Server::removeObject(std::string const& path)
{
    // The table owns nothing, so this hold is what keeps the object alive until
    // onRPC_ServerRemoving has returned.
    hx::smart_ptr::HoldAlive hold;
    IExternizable* removed = nullptr;
    // Not under the server lock: the introspector's removal sends, and sending takes that lock.
    if (std::shared_ptr<ObjectRepository> repository = getObjectRepository())
        removed = repository->removeObject(hold, path);
    if (!removed)
        return false;
    removed->onRPC_ServerRemoving();
    return true;
}

bool RPC_Server::removeObject(IExternizable* object)
{
    return removeObject(object ? object->getUrpPath() : cNullObjectName);
}

bool RPC_Server::renameObject(IExternizable* object, std::string const& newPath)
{
    std::shared_ptr<ObjectRepository> repository = getObjectRepository();
    if (!object || !repository)
        return false;
    // Both locks are held so that no other thread under them sees the object's path and its table
    // key differ. The object's lock comes before the repository's; code that needs both has to
    // keep this order. The repository's renameObject takes the write side again, so the lock must
    // let its holder re-enter.
    hx::threading::ScopedWriteLock objectLock(object);
    hx::threading::ScopedWriteLock repositoryLock(repository.get());
    std::string const oldPath = object->mUrpPath;
    object->setUrpPathElements(newPath);
    bool renamed = repository->renameObject(oldPath, newPath, object);
    // A taken new name or a missing old entry leaves the table as it was, so the object gets its
    // old path back.
    if (!renamed)
        object->setUrpPathElements(oldPath);
    return renamed;
}

std::string RPC_Server::getNewObjName()
{
    return NameResolution::getNewObjName("s");
}

std::string RPC_Server::getNetworkAddress() const
{
    // The first name stays the answer once the name resolution is released at shut-down.
    SmartPtr<NameResolution> names = getNameResolution();
    return names ? names->getNetworkAddress() : mNetworkAddress;
}

std::string RPC_Server::getName() const
{
    std::string const address = getNetworkAddress();
    // Drops the address's last character: "abc." gives "abc".
    return address.empty() ? std::string() : address.substr(0, address.size() - 1);
}

bool RPC_Server::isRootServer() const
{
    SmartPtr<NameResolution> names = getNameResolution();
    return names && names->isRoot();
}

std::string RPC_Server::getRootRpcServerName() const
{
    SmartPtr<NameResolution> names = getNameResolution();
    return names ? names->getRootRpcServerName() : std::string();
}

std::string RPC_Server::retrievePath2NearestRootNode(std::string const& name) const
{
    SmartPtr<NameResolution> names = getNameResolution();
    return names ? names->retrievePath2NearestRootNode(name) : std::string();
}

std::string RPC_Server::channelName(int id) const
{
    auto const table = channelTable();
    auto entry = table.find(id);
    return entry == table.end() ? std::string() : entry->second.mName;
}

int RPC_Server::channelId(std::string const& name) const
{
    for (auto const& [id, properties] : channelTable())
        if (properties.mName == name)
            return id;
    // No channel bears the name; channelState(name) hands this id on to the lookup by id.
    return -2;
}

ConnectorState RPC_Server::channelState(int id) const
{
    bool connected = false;
    // Goes up step by step: no such channel gives NO_CHANNEL, a peer not connected
    // CHANNEL_PRESENT, a connected one CHANNEL_CONNECTED, and CHANNEL_GRANTED needs the name
    // resolution's word too. Once that is released, a connected channel reports CHANNEL_CONNECTED.
    if (!followChannel(id, [&connected](SourceSinkConnector& peer) { connected = peer.isConnected(); }))
        return NO_CHANNEL;
    if (!connected)
        return CHANNEL_PRESENT;
    SmartPtr<NameResolution> names = getNameResolution();
    return names && names->isChannelGranted(id) ? CHANNEL_GRANTED : CHANNEL_CONNECTED;
}

ConnectorState RPC_Server::channelState(std::string const& name) const
{
    return channelState(channelId(name));
}

bool RPC_Server::isConnected(int id) const
{
    // Being in the channel table is enough here; unlike channelState, this does not ask the peer
    // whether it is connected.
    return channelTable().count(id) != 0;
}

std::vector<int> RPC_Server::connectedChannels() const
{
    std::vector<int> ids;
    for (auto const& entry : channelTable())
        ids.push_back(entry.first);
    return ids;
}

uint64_t RPC_Server::getPendingBytes(int id, PriorityLevel level) const
{
    uint64_t bytes = 0;
    // An unknown channel leaves the 0, so the result does not tell it from a channel with nothing
    // pending.
    followChannel(id, [&bytes, level](SourceSinkConnector& peer) { bytes = peer.getPendingBytes(level); });
    return bytes;
}

void RPC_Server::logProfile(int id, PriorityLevel level) const
{
    followChannel(id, [level](SourceSinkConnector& peer) { peer.logProfile(level); });
}

void RPC_Server::onAddedConnector(int id)
{
    mAddedSinkConnectorEvent(id);
    // Sent after the added event, so listeners of that one run first. CHANNEL_GRANTED follows
    // separately, when the name resolution reports the route complete.
    mOnChangedRouteEvent(id, channelName(id), CHANNEL_CONNECTED);
}

void RPC_Server::onRemovedConnector(int id, std::string const& name)
{
    // Done before the two events, so their listeners find the objects already rid of this
    // channel's requests.
    if (std::shared_ptr<ObjectRepository> repository = getObjectRepository())
        repository->forgetRequestChannel(id);
    mRemovedSinkConnectorEvent(id);
    mOnChangedRouteEvent(id, name, CHANNEL_PRESENT);
}

void RPC_Server::onOnChangedRouteEvent(int id, bool complete)
{
    if (complete)
        mOnChangedRouteEvent(id, channelName(id), CHANNEL_GRANTED);
}

bool RPC_Server::equals(RPC_Server const& other) const
{
    hx::threading::ScopedLock mine(this);
    hx::threading::ScopedLock theirs(&other);
    // Two servers that are both shut down are equal; one with a repository and one without differ.
    if (!mObjectRepository || !other.mObjectRepository)
        return mObjectRepository == other.mObjectRepository;
    return mObjectRepository->equals(*other.mObjectRepository);
}

std::ostream& operator<<(std::ostream& out, RPC_Server const& server)
{
    std::shared_ptr<ObjectRepository> repository;
    {
        hx::threading::ScopedLock lock(&server);
        uint32_t word = 0;
        for (auto const& [id, properties] : server.channelTable())
            word |= id >= 0 && id < 32 ? (uint32_t(1) << id) : 0u;
        out << "dump RPCServer, own id: " << server.connectorId() << ", on transport layer connected to: 0x" << std::hex
            << word << std::dec << std::endl;
        // Only the pointer is copied under the server lock; the objects are printed after it is
        // released.
        repository = server.mObjectRepository;
    }
    if (repository) {
        hx::LogIdent indent;
        out << *repository;
    }
    return out;
}

} // namespace sl
