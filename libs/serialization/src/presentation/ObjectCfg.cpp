#include "presentation/ObjectCfg.h"

#include "Reflection.h"
#include "presentation/IPersistable.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"

namespace sl {

void ObjectCfg::reflectionSetup(TypeInfo* type)
{
    SL_PROPERTY(type, ObjectCfg, mUrpName);
    SL_PROPERTY(type, ObjectCfg, mTypeName);
    SL_PROPERTY(type, ObjectCfg, mIsUsingAutoLifeCycle);
    SL_PROPERTY(type, ObjectCfg, mBehaviour);
    SL_PROPERTY(type, ObjectCfg, mPersistence);
    SL_PROPERTY(type, ObjectCfg, mAutoPublishLocationUrpName);
    SL_PROPERTY(type, ObjectCfg, mAutoPublishLocationKey);
    // The two life-cycle values travel as properties of their own, flattened out of mLifeCycle.
    uint64_t const lifeCycle = reflection::memberOffset(&ObjectCfg::mLifeCycle);
    TypeInfo const* value = RpcProperty<uint32_t>::getStaticTypeInfo();
    type->CreateAndAddPropertyInfo("mLifeCycle_mShutDownDelayAfterClientDisconnectMs", value,
        lifeCycle + reflection::memberOffset(&LifeCycleCfg::mShutDownDelayAfterClientDisconnectMs), nullptr);
    type->CreateAndAddPropertyInfo("mLifeCycle_mReTryConnectDelay", value,
        lifeCycle + reflection::memberOffset(&LifeCycleCfg::mReTryConnectDelay), nullptr);
}

ObjectCfg::ObjectCfg() = default;

ObjectCfg::~ObjectCfg() = default;

void ObjectCfg::leach(IPersistable const& object)
{
    mUrpName = object.getInstanceName();
    mTypeName = object.getTypeInfo()->mXmlName;
    mIsUsingAutoLifeCycle = object.mAutoLifeCycle;
    mBehaviour = object.getWorkBehaviour();
    IPersistable::PersistenceSettings settings = object.getPersistenceSettings();
    mPersistence = settings.mPersistence;
    mAutoPublishLocationUrpName = settings.mAutoPublishLocationUrpName;
    mAutoPublishLocationKey = settings.mAutoPublishLocationKey;
    mLifeCycle.mShutDownDelayAfterClientDisconnectMs = object.mShutDownDelayMs;
    mLifeCycle.mReTryConnectDelay = object.mReTryConnectDelayMs;
}

IPersistable* ObjectCfg::apply(RPC_Server* server, hx::smart_ptr::HoldAlive& hold, hx::ErrorID& error)
{
    if (mUrpName.empty()) {
        error = hx::sl_UnknownObject;
        return nullptr;
    }
    if (!server) {
        error = hx::sl_ServerNotFound;
        return nullptr;
    }
    RPC_ServerContext current(SmartPtr<RPC_Server>(server), false);
    std::string const path = (mBehaviour & IS_SERVER) ? mUrpName : server->getRootRpcServerNetworkAddress() + mUrpName;
    auto [created, object] = server->createRawPtr(hold, path, mTypeName, mBehaviour, mIsUsingAutoLifeCycle, mLifeCycle);
    error = created;
    if (!object)
        return nullptr;
    auto* persistable = dynamic_cast<IPersistable*>(object);
    if (!persistable) {
        // A record filled by leach always names a persistable class; another one is refused.
        error = hx::sl_WrongType;
        return nullptr;
    }
    persistable->configureCfgPersistence(mPersistence, mAutoPublishLocationUrpName, mAutoPublishLocationKey);
    return persistable;
}

} // namespace sl
