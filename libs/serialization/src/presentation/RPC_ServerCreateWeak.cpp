// Creation and look-up through the server of the object a weak reference names.
#include "presentation/IExternizableDecl.h"
#include "presentation/NameResolution.h"
#include "presentation/ObjectCfg.h"
#include "presentation/RPC_Server.h"
#include "presentation/WeakReferenceData.h"

namespace sl {

std::pair<hx::ErrorID, IExternizable*> RPC_Server::createRawPtr(
    hx::smart_ptr::HoldAlive& hold, SmartPtr<presentation::WeakReferenceData> const& ref, LifeCycleCfg const& settings)
{
    if (!ref)
        return { hx::sl_ValueMissing, nullptr };
    SmartPtr<NameResolution> names = getNameResolution();
    if (!names)
        return { hx::sl_ServerNotFound, nullptr };
    BehaviourTraitsConstants behaviour = IS_UNKNOWN;
    std::string const path = names->ResolveWeakReference(&behaviour, ref);
    return createRawPtr(hold, path, ref->mType, behaviour, true, settings);
}

std::pair<hx::ErrorID, IExternizable*> RPC_Server::createAndSubscribeRawPtr(
    hx::smart_ptr::HoldAlive& hold, SmartPtr<presentation::WeakReferenceData> const& ref, LifeCycleCfg const& settings)
{
    std::pair<hx::ErrorID, IExternizable*> result = createRawPtr(hold, ref, settings);
    if (result.first == hx::NoError && result.second)
        result.first = result.second->subscribe(LifeCycleCfg());
    return result;
}

SmartPtr<IExternizable> RPC_Server::Create(
    hx::ErrorID* error, SmartPtr<presentation::WeakReferenceData> const& ref, LifeCycleCfg const& settings)
{
    hx::smart_ptr::HoldAlive hold;
    return EvualuateCreateRawResult(error, createRawPtr(hold, ref, settings));
}

SmartPtr<IExternizable> RPC_Server::CreateAndSubscribe(
    hx::ErrorID* error, SmartPtr<presentation::WeakReferenceData> const& ref, LifeCycleCfg const& settings)
{
    hx::smart_ptr::HoldAlive hold;
    return EvualuateCreateRawResult(error, createAndSubscribeRawPtr(hold, ref, settings));
}

IExternizable* RPC_Server::getIExternizableInstance(
    hx::smart_ptr::HoldAlive& hold, SmartPtr<presentation::WeakReferenceData> const& ref) const
{
    SmartPtr<NameResolution> names = getNameResolution();
    return names ? getIExternizableInstance(hold, names->ResolveWeakReference(nullptr, ref)) : nullptr;
}

bool RPC_Server::hasObject(SmartPtr<presentation::WeakReferenceData> const& ref) const
{
    SmartPtr<NameResolution> names = getNameResolution();
    return names && hasObject(names->ResolveWeakReference(nullptr, ref));
}

} // namespace sl
