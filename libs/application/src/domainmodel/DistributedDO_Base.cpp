#include "domainmodel/DistributedDO_Base.h"

#include "presentation/JsonMessage.h"
#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"
#include "vorna/VersionInfo.h"

#include <exception>

namespace application::dm {

DistributedDO_Base::DistributedDO_Base() = default;

DistributedDO_Base::~DistributedDO_Base()
{
    disconnect_all();
}

void DistributedDO_Base::onCreationDone()
{
    checkThread("DistributedDO_Base::onCreationDone");
    DomainObjectTraits::onCreationDone();
    if (mServices)
        mRpc = mServices->instance<::service::RpcService>();
}

void DistributedDO_Base::onShutdownBegin()
{
    checkThread("DistributedDO_Base::onShutdownBegin");
    DomainObjectTraits::onShutdownBegin();
}

DistributedDO_Base* DistributedDO_Base::deserialize(sl::Message&)
{
    checkThread("DistributedDO_Base::deserialize");
    return nullptr;
}

void DistributedDO_Base::onDisconnected(hx::ErrorID)
{
    checkThread("DistributedDO_Base::onDisconnected");
}

DistributedDO_Base* DistributedDO_Base::deserialize(sl::Message& message, vorna::VersionInfo const&)
{
    checkThread("DistributedDO_Base::deserialize");
    return deserialize(message);
}

std::string DistributedDO_Base::getAddr() const
{
    checkThread("DistributedDO_Base::getAddr");
    return ::service::middleware::Addr(mForeignCopy ? mOwnerHome : ownHome(), getIdentity(), "").addr();
}

void DistributedDO_Base::setAddr(std::string const& address)
{
    checkThread("DistributedDO_Base::setAddr");
    ::service::middleware::Addr addr;
    addr.setAddr(address);
    mOwnerHome = addr.home;
    setIdentity(addr.object);
}

std::string DistributedDO_Base::asJsonString() const
{
    checkThread("DistributedDO_Base::asJsonString");
    sl::JsonMessage message;
    DistributedDO_Base const* self = this;
    sl::RpcProperty<DistributedDO_Base const*>::serialize(message, &self);
    return message.asCompactString();
}

bool DistributedDO_Base::fromJsonString(std::string const& json, std::string const& versionText)
{
    checkThread("DistributedDO_Base::fromJsonString");
    vorna::VersionInfo version;
    version.initMin(versionText);
    if (!version.isValid())
        return false;
    try {
        sl::JsonMessage message;
        message.reset(json);
        return deserialize(message, version) != nullptr;
    } catch (std::exception const&) {
        return false;
    }
}

void DistributedDO_Base::setSyncState(uint32_t state)
{
    checkThread("DistributedDO_Base::setSyncState");
    if (state == mSyncState)
        return;
    mSyncState = state;
    notifyChange();
}

std::string DistributedDO_Base::ownHome() const
{
    checkThread("DistributedDO_Base::ownHome");
    return mRpc ? mRpc->home() : std::string();
}

bool inSync(SmartPtr<DistributedDO_Base> const& object)
{
    return object && object->syncState() == DistributedDO_Base::cInSync;
}

} // namespace application::dm

namespace sl {

namespace {

using application::dm::DistributedDO_Base;

void writeObject(Message& message, void* value, TypeInfo const* type)
{
    if (value)
        static_cast<DistributedDO_Base const*>(value)->serialize(message);
    else
        Message::WriteReference reference(message, type->GetXmlName_c_str(), cNullObjectName.c_str());
}

} // namespace

template <> TypeInfo const* RpcProperty<DistributedDO_Base, 0>::getStaticTypeInfo()
{
    if (TypeInfo const* known = gThisTypePtr.load(std::memory_order_acquire))
        return known;
    return make(nullptr, nullptr, nullptr, "anonymous", "anonymous", nullptr, TypeInfo::IS_CLASS);
}

template <> void RpcProperty<DistributedDO_Base, 0>::serialize(Message& message, void* value)
{
    writeObject(message, value, getStaticTypeInfo());
}

template <> void* RpcProperty<DistributedDO_Base, 0>::deserialize(void* value, Message& message)
{
    if (!value) {
        reflection::logNoStorage(getStaticTypeInfo());
        reflection::skipValue(message);
        return nullptr;
    }
    return static_cast<DistributedDO_Base*>(value)->deserialize(message);
}

template <> TypeInfo const* RpcProperty<DistributedDO_Base, TypeInfo::IS_CONST>::getStaticTypeInfo()
{
    if (TypeInfo const* known = gThisTypePtr.load(std::memory_order_acquire))
        return known;
    return make(nullptr, nullptr, nullptr, "anonymous", "anonymous", nullptr, TypeInfo::IS_CLASS | TypeInfo::IS_CONST);
}

template <> void RpcProperty<DistributedDO_Base, TypeInfo::IS_CONST>::serialize(Message& message, void* value)
{
    writeObject(message, value, getStaticTypeInfo());
}

} // namespace sl
