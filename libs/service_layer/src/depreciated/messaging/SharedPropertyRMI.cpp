/*
 * Keeps a map of named slots in step between a home, relaying proxies and clients. A replica parks
 * its change in mRequests under a new id and sends it up; the home writes its own map, announces
 * the change to the others and answers the id, and the replica then takes the parked change into
 * its map. A proxy does the same for its subscribers, trading its own id back for the requester's
 * when the answer comes. Typed values become slot content, and objects again, through the message
 * stack of the SerializationContext. The map, the pending requests and the lifetime fields share
 * the object's lock.
 */
#include "depreciated/messaging/SharedPropertyRMI.h"

#include "FullLog.h"
#include "Reflection.h"
#include "presentation/AddressLabel.h"
#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"
#include "threading/InteractiveDesktop.h"

namespace service::messaging {

// One signal serves all objects of the process; a handler tells them apart by the object it is
// passed.
hx::delegate::signal4<sl::RPC_Server const*, SharedPropertyRMI*, int, hx::ErrorID>
    SharedPropertyRMI::gSusbcribtionChanged;

namespace {

char const cUnregistered[] = "received an unregistered  transactionId: ";

// A message read from a slot's two parts, popped again however the reading ends.
class SlotReading {
public:
    SlotReading(SlotContent const& content, SmartPtr<sl::TypeRepository> const& repository)
        : mContext(sl::SerializationContext::GetSerializationContext())
        , mMessage(mContext->PushDeserializingMessage(content.first, content.second, repository))
    {
    }
    // A copy would pop the same message a second time and upset the context's stack.
    SlotReading(SlotReading const&) = delete;
    SlotReading& operator=(SlotReading const&) = delete;
    ~SlotReading() { mContext->PopDeserializingMessage(); }

    sl::XmlMessage& message() { return *mMessage; }

private:
    // Must stay declared before mMessage: members are initialised in declaration order, and
    // mMessage is obtained through this pointer.
    sl::SerializationContext* mContext;
    sl::XmlMessage* mMessage;
};

} // namespace

void SharedPropertyRMI::reflectionSetup(sl::TypeInfo* type)
{
    // Abstract: only the two sides are made by type name; callers that ask find a factory that
    // makes nothing.
    type->mCreateFunction = &CreateClass_;
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_INTERFACE);
    // The calls below pass an empty AddressLabel both for requests going up and for events going
    // down, so the direction comes from the channel registered here.
    SL_METHOD(type, SharedPropertyRMI, configureLifeTimeRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, SharedPropertyRMI, onConfigureLifeTimeEvent, sl::ALL_SUBSCRIBERS);
    SL_METHOD(type, SharedPropertyRMI, SetSlotsRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, SharedPropertyRMI, OnSetSlotsEvent, sl::ALL_SUBSCRIBERS);
    SL_METHOD(type, SharedPropertyRMI, OnSetSlotResponse, sl::REPLY_CHANNEL);
    SL_METHOD(type, SharedPropertyRMI, ClearRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, SharedPropertyRMI, OnClearEvent, sl::ALL_SUBSCRIBERS);
    SL_METHOD(type, SharedPropertyRMI, saveRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, SharedPropertyRMI, loadRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, SharedPropertyRMI, removeRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, SharedPropertyRMI, onIoResponse, sl::REPLY_CHANNEL);
    SL_METHOD(type, SharedPropertyRMI, getRecordingStreamSourceLCI, sl::PRIVATE);
    SL_PROPERTY(type, SharedPropertyRMI, mSlots);
    SL_STATIC_PROPERTY(type, SharedPropertyRMI, cDefaultSyncPeriodMs);
    SL_STATIC_PROPERTY(type, SharedPropertyRMI, cDefaultStayingAliveAfterDisconnect);
    type->AddEnumProperty(std::to_string(USER), "USER", nullptr);
    type->AddEnumProperty(std::to_string(GLOBAL), "GLOBAL", nullptr);
    type->AddEnumProperty(std::to_string(SHARED), "SHARED", nullptr);
}

// The channel is read at construction, so the record has to be made while the incoming message is
// still being handled on this thread; made later, the answer could not find its way back.
SharedPropertyRMI::RequestInfo::RequestInfo(unsigned int requesterTransactionId)
    : mChannel(sl::SerializationContext::PeekCurrentChannel())
    , mTransactionId(requesterTransactionId)
{
}

// The changes are kept because the answer brings just an id and an error; OnSetSlotResponse
// applies them from here.
SharedPropertyRMI::RequestInfo::RequestInfo(unsigned int requesterTransactionId, SlotMap const& slots)
    : mChannel(sl::SerializationContext::PeekCurrentChannel())
    , mTransactionId(requesterTransactionId)
    , mSlots(slots)
{
}

SharedPropertyRMI::SharedPropertyRMI() = default;

SharedPropertyRMI::SharedPropertyRMI(std::string const& name, bool stayAliveAfterDisconnect)
    : RecordingStreamSourceBase(name)
    , mStayAliveAfterDisconnect(stayAliveAfterDisconnect)
{
}

SharedPropertyRMI::~SharedPropertyRMI()
{
    // Done here, while this class's members still exist; by the time a base destructor runs they
    // are gone.
    disconnect_all();
}

// ---- slot changes

void SharedPropertyRMI::SetSlotsRequest(unsigned int transactionId, SlotMap const& changes)
{
    // Example: a client's request 7 reaches a proxy on channel 3. The proxy records (3, 7) under a
    // new id, say 40, and sends 40 up; the answer to 40 goes to channel 3 as 7.
    if (hasRole(sl::IS_CLIENT) || hasRole(sl::IS_PROXY)) {
        unsigned int outgoing;
        {
            // The record is in place before the request leaves, since the answer may be handled on
            // another thread at once. The lock is released before sending.
            hx::threading::ScopedWriteLock lock(this);
            outgoing = sl::AddressLabel::CreateTransactionId();
            mRequests[outgoing] = new RequestInfo(transactionId, changes);
        }
        remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::SetSlotsRequest, outgoing, changes);
    } else if (hasRole(sl::IS_SERVER)) {
        // Applied before anything is sent, so whoever reads the home's map because of the event or
        // the answer finds the new value.
        insertSlots(changes);
        remoteInvoke(sl::AddressLabel(sl::AddressLabel::EXCLUDE_SENDER), &SharedPropertyRMI::OnSetSlotsEvent, changes);
        // A local change has no requester; the channel a request last came from is not one.
        int32_t const requester = sl::SerializationContext::PeekCurrentChannel();
        if (requester >= 0)
            remoteInvoke(
                sl::AddressLabel(requester), &SharedPropertyRMI::OnSetSlotResponse, transactionId, hx::NoError);
    }
}

void SharedPropertyRMI::OnSetSlotsEvent(SlotMap const& changes)
{
    // Removals are relayed as well, because the EMPTY entries are still in `changes` after being
    // applied here.
    insertSlots(changes);
    if (hasRole(sl::IS_PROXY))
        remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::OnSetSlotsEvent, changes);
}

void SharedPropertyRMI::OnSetSlotResponse(unsigned int transactionId, hx::ErrorID error)
{
    // The record is taken out with the lookup, so a second answer to the same id finds nothing and
    // changes nothing.
    SmartPtr<RequestInfo> const request = takeRequest(transactionId);
    if (!request) {
        if (transactionId != cNoTransaction)
            HX_LOG(LogError) << cUnregistered << transactionId << std::endl;
        return;
    }
    insertSlots(request->mSlots);
    if (!hasRole(sl::IS_PROXY))
        return;
    if (error == hx::NoError) {
        // The requester applies its own change with the answer, not through the event.
        sl::AddressLabel others;
        others.ExcludeChannel(request->mChannel);
        remoteInvoke(others, &SharedPropertyRMI::OnSetSlotsEvent, request->mSlots);
    }
    // The requester is answered after an error too, so that its own record is cleared; a change
    // made on this proxy has a negative channel and nobody to answer.
    if (request->mChannel >= 0)
        remoteInvoke(
            sl::AddressLabel(request->mChannel), &SharedPropertyRMI::OnSetSlotResponse, request->mTransactionId, error);
}

SmartPtr<SharedPropertyRMI::RequestInfo> SharedPropertyRMI::takeRequest(unsigned int transactionId)
{
    // Lookup and removal share one lock, so two threads handling the same id cannot both get the
    // request.
    hx::threading::ScopedWriteLock lock(this);
    auto const found = mRequests.find(transactionId);
    if (found == mRequests.end())
        return {};
    // Takes a reference before the erase, which may drop the map's last one.
    SmartPtr<RequestInfo> request = found->second;
    mRequests.erase(found);
    return request;
}

void SharedPropertyRMI::insertSlots(SlotMap const& changes)
{
    // One lock covers the whole batch, so a reader under the lock sees all of it or nothing.
    // setSlotsLocal calls this with the lock already held, so the lock must stay re-enterable.
    // Example: slots a and c with the changes a EMPTY, b STRING become b and c.
    hx::threading::ScopedWriteLock lock(this);
    for (auto const& [name, entry] : changes) {
        if (entry.first == DataFormat::EMPTY)
            mSlots.erase(name);
        else
            mSlots[name] = entry;
    }
}

void SharedPropertyRMI::setSlotsLocal(SlotMap const& changes)
{
    // Held over both applying and sending, so two local changes are sent in the order in which
    // they were applied.
    hx::threading::ScopedWriteLock lock(this);
    if (!hasRole(sl::IS_SERVER))
        return;
    insertSlots(changes);
    remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::OnSetSlotsEvent, changes);
}

unsigned int SharedPropertyRMI::clearSlots()
{
    hx::threading::ScopedWriteLock lock(this);
    // Counted before clearing; ClearRequest uses the number to stay silent when there was nothing
    // to clear.
    unsigned int const count = unsigned(mSlots.size());
    mSlots.clear();
    return count;
}

void SharedPropertyRMI::ClearRequest()
{
    // A proxy leaves its own slots alone here and empties them when the home's OnClearEvent
    // arrives.
    if (hasRole(sl::IS_PROXY)) {
        remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::ClearRequest);
    } else if (hasRole(sl::IS_SERVER)) {
        if (clearSlots() > 0)
            remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::OnClearEvent);
    }
}

void SharedPropertyRMI::OnClearEvent()
{
    clearSlots();
    if (hasRole(sl::IS_PROXY))
        remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::OnClearEvent);
}

// ---- persistence requests on a replica; the home answers them itself

void SharedPropertyRMI::saveRequest(unsigned int transactionId, PersistenceOptions mode)
{
    // Held until the request is sent; onIoResponse needs the same lock, so an answer on another
    // thread waits until the record is complete.
    hx::threading::ScopedWriteLock lock(this);
    unsigned int const outgoing = sl::AddressLabel::CreateTransactionId();
    mRequests[outgoing] = new RequestInfo(transactionId);
    if (hasRole(sl::IS_CLIENT) || hasRole(sl::IS_PROXY))
        remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::saveRequest, outgoing, mode);
}

void SharedPropertyRMI::loadRequest(unsigned int transactionId, PersistenceOptions mode, bool merge)
{
    // The record holds no slots and the answer brings none: onIoResponse reports just whether the
    // load succeeded.
    hx::threading::ScopedWriteLock lock(this);
    unsigned int const outgoing = sl::AddressLabel::CreateTransactionId();
    mRequests[outgoing] = new RequestInfo(transactionId);
    if (hasRole(sl::IS_CLIENT) || hasRole(sl::IS_PROXY))
        remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::loadRequest, outgoing, mode, merge);
}

void SharedPropertyRMI::removeRequest(unsigned int transactionId, PersistenceOptions mode)
{
    // Concerns the stored file; the slots in memory are not touched on this path.
    hx::threading::ScopedWriteLock lock(this);
    unsigned int const outgoing = sl::AddressLabel::CreateTransactionId();
    mRequests[outgoing] = new RequestInfo(transactionId);
    if (hasRole(sl::IS_CLIENT) || hasRole(sl::IS_PROXY))
        remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::removeRequest, outgoing, mode);
}

void SharedPropertyRMI::onIoResponse(unsigned int transactionId, hx::ErrorID error)
{
    hx::threading::ScopedWriteLock lock(this);
    auto const found = mRequests.find(transactionId);
    // Unlike in OnSetSlotResponse, an unknown id is logged here without exception, cNoTransaction
    // included.
    if (found == mRequests.end()) {
        HX_LOG(LogError) << cUnregistered << transactionId << std::endl;
        return;
    }
    SmartPtr<RequestInfo> const request = found->second;
    // On a client the answer ends here and merely clears the record.
    if (hasRole(sl::IS_PROXY) && request->mChannel >= 0)
        remoteInvoke(
            sl::AddressLabel(request->mChannel), &SharedPropertyRMI::onIoResponse, request->mTransactionId, error);
    mRequests.erase(found);
}

// ---- local reads

bool SharedPropertyRMI::hasSlot(std::string const& name) const
{
    hx::threading::ScopedReadLock lock(this);
    return mSlots.count(name) != 0;
}

DataFormat::DataFormatTypes SharedPropertyRMI::getSlotContentType(std::string const& name) const
{
    hx::threading::ScopedReadLock lock(this);
    auto const found = mSlots.find(name);
    // insertSlots erases on EMPTY instead of storing it, so this value is free to mean a missing
    // slot.
    return found == mSlots.end() ? DataFormat::EMPTY : found->second.first;
}

DataFormat::DataFormatTypes SharedPropertyRMI::getSlot(
    std::string const& name, hx::mem::MemoryAtomList& text, hx::mem::MemoryAtomList& binary) const
{
    hx::threading::ScopedReadLock lock(this);
    auto const found = mSlots.find(name);
    if (found == mSlots.end())
        return DataFormat::EMPTY;
    // An entry nests as (format, (text, binary)), hence second.second.first for the text. The
    // buffers are shared while the lock is held, so the caller can go on using them after the slot
    // has been replaced.
    found->second.second.first.peek(text);
    found->second.second.second.peek(binary);
    return found->second.first;
}

std::string SharedPropertyRMI::getSlotAsString(std::string const& name) const
{
    hx::mem::MemoryAtomList text;
    hx::mem::MemoryAtomList binary;
    // The returned format is ignored: a missing slot leaves the list empty and gives the same
    // result as an empty text. hasSlot tells the two apart.
    getSlot(name, text, binary);
    std::string result;
    text.append(result, text.size());
    return result;
}

bool SharedPropertyRMI::getSlot(std::string const& name, sl::ISerializable* target)
{
    SlotContent content;
    if (!target || getSlot(name, content.first, content.second) != DataFormat::URP_XML)
        return false;
    // Works on content already taken out of the map, so no lock of this function is held while the
    // target reads itself. Without a server the message gets no type repository.
    SlotReading reading(content, getRpcServer() ? getRpcServer()->getTypeRepository() : nullptr);
    return target->rawDeserialize(reading.message()) != nullptr;
}

sl::ISerializable* SharedPropertyRMI::getSlotAsURP(std::string const& name) const
{
    // The empty type name makes readObject use the type named in the content, and with it the
    // allow-list check.
    return readObject(name, std::string(), sl::cDataBehaviour, false);
}

sl::ISerializable* SharedPropertyRMI::getSlotAsURP(
    std::string const& name, std::string const& typeName, sl::BehaviourTraitsConstants behaviour, bool flag) const
{
    return readObject(name, typeName, behaviour, flag);
}

sl::ISerializable* SharedPropertyRMI::readObject(
    std::string const& name, std::string const& typeName, sl::BehaviourTraitsConstants behaviour, bool flag) const
{
    SmartPtr<sl::RPC_Server> server = getRpcServer();
    SlotContent content;
    if (!server || getSlot(name, content.first, content.second) != DataFormat::URP_XML)
        return nullptr;
    // Declared before the SlotReading, so it is destroyed after it: the message is popped while
    // the server context is still in place.
    sl::RPC_ServerContext serverScope(server, false);
    SlotReading reading(content, server->getTypeRepository());
    // Read even when the caller gives a type, as the error below reports the name found in the
    // content.
    std::string const named = reading.message().ReadTypeName();
    std::string const type = typeName.empty() ? named : typeName;
    if (typeName.empty()) {
        SmartPtr<sl::NameResolution> names = server->getNameResolution();
        // Without a name resolution there is no allow-list to ask, and the creation is refused.
        if (!names || !names->allowsCreationBySubscription(named)) {
            HX_LOG(LogError) << "refused to create a '" << named << "' from SharedProperty slot '" << name
                             << "': the type is not allowed on this server (" << int(hx::hx_AccessDenied) << ")"
                             << std::endl;
            return nullptr;
        }
    }
    SmartPtr<sl::TypeRepository> const& repository = server->getTypeRepository();
    sl::ISerializable* created
        = repository ? repository->Create(type, behaviour, std::string(), flag, sl::LifeCycleCfg()) : nullptr;
    if (!created) {
        HX_LOG(LogError) << "cannot deserialize SharedProperty slot '" << name << "' into unknown type '" << named
                         << "'" << std::endl;
        return nullptr;
    }
    // May give null or an object other than the one it was called on; the caller gets the result,
    // and an unused `created` is released below.
    sl::ISerializable* result = created->rawDeserialize(reading.message());
    if (result != created) {
        // Counted: whoever took a reference meanwhile keeps it.
        SmartPtr<sl::ISerializable> drop(created);
    }
    return result;
}

// ---- local writes

SlotContent SharedPropertyRMI::serialized(sl::ISerializable const* value)
{
    sl::SerializationContext* context = sl::SerializationContext::GetSerializationContext();
    sl::XmlMessage* message = context->PushSerializingMessage();
    // A null value still yields a package, that of an empty message.
    if (value)
        value->serialize(*message);
    // Fetched before the pop, which ends the message; the smart pointer keeps the package beyond
    // it.
    SmartPtr<sl::SerialScatterGather> package = message->GetBinaryPackage();
    context->PopSerializingMessage();
    SlotContent content;
    content.first = package->mXmlPart;
    // The package is itself the list of binary buffers and carries the XML beside it in mXmlPart.
    content.second = *package;
    return content;
}

void SharedPropertyRMI::setSlot(std::string const& name, sl::ISerializable const* value)
{
    setSlot(name, DataFormat::URP_XML, value);
}

void SharedPropertyRMI::setSlot(
    std::string const& name, DataFormat::DataFormatTypes format, sl::ISerializable const* value)
{
    // The format is a label and does not alter how the value is written. With any other than
    // URP_XML the object-reading getSlot forms refuse the slot, and EMPTY removes it.
    setSlotBase(name, format, serialized(value));
}

void SharedPropertyRMI::setSlot(std::string const& name, std::string const& text)
{
    SlotContent content;
    content.first.push_back(text.data(), uint32_t(text.size()));
    // The zero byte belongs to the STRING format: "ab" is stored as three bytes.
    char const zero = '\0';
    content.first.push_back(&zero, 1);
    setSlotBase(name, DataFormat::STRING, content);
}

void SharedPropertyRMI::removeSlot(std::string const& name)
{
    // A removal is an ordinary change with format EMPTY, so it takes the same route through
    // setSlotBase as a write.
    setSlotBase(name, DataFormat::EMPTY, SlotContent());
}

// ---- lifetime

void SharedPropertyRMI::configureLifeTimeRequest(bool stayAlive)
{
    passLifeTime(stayAlive);
}

void SharedPropertyRMI::onConfigureLifeTimeEvent(bool stayAlive)
{
    passLifeTime(stayAlive);
}

void SharedPropertyRMI::passLifeTime(bool stayAlive)
{
    // This comparison ends the spreading: a side that already has the value sends nothing on. It
    // has to come before the flag is stored below, or no change would ever be seen.
    if (stayAlive != isStayingAliveAfterDisconnect()) {
        // Not back whence it came.
        remoteInvoke(sl::AddressLabel(sl::AddressLabel::EXCLUDE_SENDER), &SharedPropertyRMI::configureLifeTimeRequest,
            stayAlive);
        remoteInvoke(sl::AddressLabel(sl::AddressLabel::EXCLUDE_SENDER), &SharedPropertyRMI::onConfigureLifeTimeEvent,
            stayAlive);
    }
    // Runs for an unchanged flag too, because it also sets the owner: if channel 4 and then
    // channel 6 send false, 6 is the owner.
    stayAliveAfterDisconnect(stayAlive);
}

void SharedPropertyRMI::stayAliveAfterDisconnect(bool stayAlive)
{
    hx::threading::ScopedWriteLock lock(this);
    mStayAliveAfterDisconnect = stayAlive;
    // Switching the flag on leaves no owner. Switched off outside a message, the channel is
    // negative, and onSubscriberDisconnected matches no negative channel.
    mLifeTimeOwnerChannel = stayAlive ? -2 : sl::SerializationContext::PeekCurrentChannel();
}

bool SharedPropertyRMI::isStayingAliveAfterDisconnect() const
{
    hx::threading::ScopedReadLock lock(this);
    return mStayAliveAfterDisconnect;
}

int32_t SharedPropertyRMI::lifeTimeOwnerChannel() const
{
    hx::threading::ScopedReadLock lock(this);
    return mLifeTimeOwnerChannel;
}

hx::ErrorID SharedPropertyRMI::subscribe(int channel, sl::LifeCycleCfg const& settings)
{
    hx::ErrorID const result = RecordingStreamSourceBase::subscribe(channel, settings);
    // Follows the base's subscription whatever that returned; the caller gets the base's result.
    announceLifeTimeToHome();
    return result;
}

void SharedPropertyRMI::announceLifeTimeToHome()
{
    // The home's flag turns off with this subscriber's channel as its owner.
    if (hasRole(sl::IS_CLIENT) && !isStayingAliveAfterDisconnect())
        remoteInvoke(sl::AddressLabel(), &SharedPropertyRMI::configureLifeTimeRequest, false);
}

void SharedPropertyRMI::onSubscriberDisconnected(int channel, hx::ErrorID reason)
{
    RecordingStreamSourceBase::onSubscriberDisconnected(channel, reason);
    if (!(hasRole(sl::IS_PROXY) || hasRole(sl::IS_SERVER)))
        return;
    {
        // The block ends the lock before the signal is raised, so handlers and
        // disconnectSubscribers run without it being held here.
        hx::threading::ScopedWriteLock lock(this);
        // With owner 4, the loss of channel 6 changes nothing, while the loss of 4 ends the
        // subscriptions.
        if (mStayAliveAfterDisconnect || channel < 0 || channel != mLifeTimeOwnerChannel)
            return;
        // The owner is gone: a later peer given the same channel number must not own the object.
        mLifeTimeOwnerChannel = -2;
    }
    // Holds the server for the duration of the signal; handlers get null when the object has none.
    SmartPtr<sl::RPC_Server> server = getRpcServer();
    // Raised before the subscriptions are ended, so handlers run ahead of that step.
    gSusbcribtionChanged(server.get(), this, channel, reason);
    disconnectSubscribers();
}

// ---- configuration

hx::ErrorID SharedPropertyRMI::publishWeakReference()
{
    if (!getRpcServer())
        return hx::sl_ServerNotFound;
    // The pointer is tested first, so an object without an interactive desktop gives the same
    // error as one whose desktop is not responsible.
    if (!mInteractiveDesktop || !mInteractiveDesktop->responsibleForInteractiveDesktop()
        || getRootServerNetworkAddress().empty())
        return hx::sl_WrongState;
    return hx::NoError;
}

} // namespace service::messaging
