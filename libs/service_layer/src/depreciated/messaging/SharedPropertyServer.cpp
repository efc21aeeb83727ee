#include "depreciated/messaging/SharedPropertyServer.h"

#include "FullLog.h"
#include "Reflection.h"
#include "basic_service.h"
#include "delegate/Signal.h"
#include "depreciated/messaging/SharedPropertyMapFile.h"
#include "io/Path.h"
#include "presentation/AddressLabel.h"
#include "presentation/NameResolution.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeRepository.h"
#include "threading/ThreadObj.h"

#include <functional>
#include <utility>

namespace service::messaging {

std::string const SharedPropertyServer::cServiceChannelName = "vornaService 1_5";

namespace {

MapFileSlots toFileSlots(SlotMap const& slots)
{
    MapFileSlots file;
    for (auto const& [name, entry] : slots)
        file[name] = { uint32_t(entry.first), entry.second.first, entry.second.second };
    return file;
}

SlotMap fromFileSlots(MapFileSlots const& file)
{
    SlotMap slots;
    for (auto const& [name, slot] : file)
        slots[name] = SlotEntry(DataFormat::DataFormatTypes(slot.mFormat), SlotContent(slot.mText, slot.mBinary));
    return slots;
}

} // namespace

void SharedPropertyServer::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
}

SharedPropertyServer::SharedPropertyServer() = default;

SharedPropertyServer::SharedPropertyServer(std::string const& name)
    : SharedPropertyRMI(name, true)
{
}

SharedPropertyServer::~SharedPropertyServer()
{
    disconnect_all();
}

void SharedPropertyServer::configureTypeRepository(sl::TypeRepository& repository)
{
    repository.SetType(SharedPropertyServer::getStaticTypeInfo());
    repository.SetType(SharedPropertyClientProxy::getStaticTypeInfo());
}

void SharedPropertyServer::onRPC_ServerAdded(SmartPtr<sl::RPC_Server> server)
{
    SharedPropertyRMI::onRPC_ServerAdded(server);
    if (server)
        server->getOnChangedRouteEvent().connect(this, &SharedPropertyServer::onServiceChangedState);
}

void SharedPropertyServer::setSlotBase(
    std::string const& name, DataFormat::DataFormatTypes format, SlotContent const& content)
{
    SetSlotsRequest(cNoTransaction, SlotMap { { name, SlotEntry(format, content) } });
}

// ---- persistence requests

bool SharedPropertyServer::refusedFromChannel(unsigned int transactionId, char const* what)
{
    int32_t const channel = sl::SerializationContext::PeekCurrentChannel();
    if (channel == -2)
        return false;
    HX_LOG(LogWarning) << what << " of the shared properties '" << getInstanceName() << "' from channel " << channel
                       << " refused: only this process may use their file" << std::endl;
    answer(channel, transactionId, hx::sl_ConnectionRefused);
    return true;
}

void SharedPropertyServer::saveRequest(unsigned int transactionId, PersistenceOptions mode)
{
    if (!refusedFromChannel(transactionId, "a save"))
        save(-2, transactionId, mode, true);
}

void SharedPropertyServer::loadRequest(unsigned int transactionId, PersistenceOptions mode, bool merge)
{
    if (!refusedFromChannel(transactionId, "a load"))
        load(-2, transactionId, mode, true, merge);
}

void SharedPropertyServer::removeRequest(unsigned int transactionId, PersistenceOptions mode)
{
    if (!refusedFromChannel(transactionId, "a removal"))
        remove(-2, transactionId, mode, true);
}

template <class Work> bool SharedPropertyServer::postToOwnerThread(bool post, Work work)
{
    hx::threading::ThreadObj* owner = getOwnerThreadObj();
    if (!post || !owner || isCurrentThread())
        return false;
    SmartPtr<SharedPropertyServer> self(this);
    std::function<void()> run = [self, work]() { work(*self); };
    owner->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(run)));
    return true;
}

void SharedPropertyServer::save(int channel, unsigned int transactionId, PersistenceOptions mode, bool post)
{
    if (!postToOwnerThread(post, [=](SharedPropertyServer& self) { self.saveFile(channel, transactionId, mode); }))
        saveFile(channel, transactionId, mode);
}

void SharedPropertyServer::load(int channel, unsigned int transactionId, PersistenceOptions mode, bool post, bool merge)
{
    if (!postToOwnerThread(
            post, [=](SharedPropertyServer& self) { self.loadFile(channel, transactionId, mode, merge); }))
        loadFile(channel, transactionId, mode, merge);
}

void SharedPropertyServer::remove(int channel, unsigned int transactionId, PersistenceOptions mode, bool post)
{
    if (!postToOwnerThread(post, [=](SharedPropertyServer& self) { self.removeFile(channel, transactionId, mode); }))
        removeFile(channel, transactionId, mode);
}

hx::ErrorID SharedPropertyServer::saveFile(int channel, unsigned int transactionId, PersistenceOptions mode)
{
    MapFileSlots slots;
    {
        hx::threading::ScopedReadLock lock(this);
        slots = toFileSlots(mSlots);
    }
    hx::ErrorID const result = saveSharedPropertyMap(getInstanceName(), mode, slots);
    answer(channel, transactionId, result);
    return result;
}

hx::ErrorID SharedPropertyServer::loadFile(int channel, unsigned int transactionId, PersistenceOptions mode, bool merge)
{
    MapFileSlots file;
    hx::ErrorID const result = loadSharedPropertyMap(getInstanceName(), mode, file);
    if (!merge)
        ClearRequest();
    if (!file.empty()) {
        SlotMap const loaded = fromFileSlots(file);
        insertSlots(loaded);
        remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::OnSetSlotsEvent, loaded);
    }
    answer(channel, transactionId, result);
    return result;
}

hx::ErrorID SharedPropertyServer::removeFile(int channel, unsigned int transactionId, PersistenceOptions mode)
{
    hx::ErrorID const result = removeSharedPropertyMap(getInstanceName(), mode);
    answer(channel, transactionId, result);
    return result;
}

void SharedPropertyServer::answer(int channel, unsigned int transactionId, hx::ErrorID result)
{
    // A local caller has no channel to be answered on; it has the returned result.
    if (channel >= 0)
        remoteInvoke(sl::AddressLabel(channel), &SharedPropertyRMI::onIoResponse, transactionId, result);
}

hx::ErrorID SharedPropertyServer::getListing(
    std::list<std::string>& names, std::string const& pattern, PersistenceOptions mode) const
{
    names.clear();
    std::list<std::string> entries;
    hx::ErrorID const result = hx::io::Path(getSharedPropertyMapFilename("", mode), false).ListDirectory(entries);
    for (std::string const& entry : entries)
        if (hx::basic_service::EqualsWildcard(entry, pattern))
            names.push_back(entry);
    return result;
}

// ---- delegation to the platform service

void SharedPropertyServer::scheduleSaveOperation(PersistenceOptions mode)
{
    SlotMap slots;
    {
        hx::threading::ScopedReadLock lock(this);
        slots = mSlots;
    }
    std::lock_guard<std::mutex> guard(mScheduleMutex);
    mScheduledOperation = SAVE;
    mScheduledPersistence = mode;
    mScheduledSlots = std::move(slots);
}

void SharedPropertyServer::scheduleDeleteOperation(PersistenceOptions mode)
{
    std::lock_guard<std::mutex> guard(mScheduleMutex);
    mScheduledOperation = DELETE;
    mScheduledPersistence = mode;
}

void SharedPropertyServer::processScheduledOperation()
{
    if (!isServiceConnected())
        return;
    SmartPtr<sl::RPC_Server> const server = getRpcServer();
    SmartPtr<SharedPropertyClientProxy> proxy = serviceProxy();
    if (!proxy && server) {
        hx::smart_ptr::HoldAlive hold;
        auto const [error, object] = server->createAndSubscribeRawPtr(hold, getServiceUrpName() + getInstanceName(),
            SharedPropertyClientProxy::getStaticTypeInfo()->mXmlName, sl::IS_CLIENT, true, sl::LifeCycleCfg());
        proxy = SmartPtr<SharedPropertyClientProxy>(dynamic_cast<SharedPropertyClientProxy*>(object));
        if (!proxy)
            HX_LOG(LogError) << "no copy of the shared properties '" << getInstanceName()
                             << "' at the platform service: " << error << std::endl;
    }
    ScheduledOperation operation = NONE;
    PersistenceOptions mode = USER;
    SlotMap slots;
    {
        std::lock_guard<std::mutex> guard(mScheduleMutex);
        if (!mServiceProxy)
            mServiceProxy = proxy;
        proxy = mServiceProxy;
        uint32_t const subscription = proxy ? proxy->mSubscribtionState.load() : 0;
        if (!(subscription & (sl::IExternizable::SUBSCRIBING | sl::IExternizable::SYNCHRONIZED)))
            return;
        // Taken out under the lock, so that two route changes never hand one operation over twice.
        std::swap(operation, mScheduledOperation);
        mode = mScheduledPersistence;
        std::swap(slots, mScheduledSlots);
    }
    if (operation == DELETE) {
        proxy->remove(mode);
    } else if (operation == SAVE) {
        proxy->addSlots(slots);
        proxy->save(mode);
    }
}

bool SharedPropertyServer::isServiceConnected() const
{
    SmartPtr<sl::RPC_Server> const server = getRpcServer();
    return server && server->channelState(cServiceChannelName) == sl::CHANNEL_GRANTED;
}

std::string SharedPropertyServer::getServiceUrpName() const
{
    SmartPtr<sl::RPC_Server> const server = getRpcServer();
    SmartPtr<sl::NameResolution> const names = server ? server->getNameResolution() : SmartPtr<sl::NameResolution>();
    std::string const peer = names ? names->ResolveChannel(server->channelId(cServiceChannelName)) : std::string();
    return peer.empty() || peer.back() == '/' ? peer : peer + "/";
}

void SharedPropertyServer::onServiceChangedState(int, std::string const&, sl::ConnectorState)
{
    processScheduledOperation();
}

SmartPtr<SharedPropertyClientProxy> SharedPropertyServer::serviceProxy() const
{
    std::lock_guard<std::mutex> guard(mScheduleMutex);
    return mServiceProxy;
}

} // namespace service::messaging
