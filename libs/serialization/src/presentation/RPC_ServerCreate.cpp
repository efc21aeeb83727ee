// Creation and look-up of objects through the server, and the server's view of the root route.
#include "presentation/IExternizableDecl.h"
#include "presentation/NameResolution.h"
#include "presentation/ObjectCfg.h"
#include "presentation/RPC_Server.h"

namespace sl {

std::string RPC_Server::getRootRpcServerNetworkAddress() const
{
    SmartPtr<NameResolution> names = getNameResolution();
    return names ? names->getRootRpcServerNetworkAddress() : std::string();
}

std::pair<hx::ErrorID, IExternizable*> RPC_Server::createRawPtr(hx::smart_ptr::HoldAlive& hold, std::string const& path,
    std::string const& typeName, BehaviourTraitsConstants behaviour, bool autoLifeCycle, LifeCycleCfg const& settings)
{
    if (path.empty())
        return { hx::sl_CannotResolveRoute, nullptr };
    if (behaviour == IS_UNKNOWN)
        return { hx::sl_WrongBehaviour, nullptr };
    std::shared_ptr<ObjectRepository> repository = getObjectRepository();
    if (!repository)
        return { hx::sl_ServerNotFound, nullptr };
    hx::ErrorID error = hx::NoError;
    TypeInfo const* type = mTypeRepository->GetType(typeName, behaviour);
    IExternizable* object
        = repository->createIExternizableInstance(hold, path, type, behaviour, autoLifeCycle, settings, error);
    if (!object)
        return { error, nullptr };
    if ((object->getBehaviourTraits() & behaviour) == 0)
        error = hx::sl_WrongBehaviour;
    // Second, so it wins when both fail.
    if (!object->getTypeInfo()->isBaseOf(typeName))
        error = hx::sl_WrongType;
    if (!object->getRpcServer())
        object->onRPC_ServerAdded(SmartPtr<RPC_Server>(this));
    return { error, object };
}

namespace {

// A creation of 0 on an object not yet subscribed goes on with its subscription to its home.
std::pair<hx::ErrorID, IExternizable*> subscribeCreated(std::pair<hx::ErrorID, IExternizable*> created)
{
    auto [error, object] = created;
    if (error != hx::NoError || !object || !(object->mSubscribtionState.load() & IExternizable::UNSUBSCRIBED))
        return created;
    return { object->subscribe(LifeCycleCfg()), object };
}

bool mayGoOnWith(hx::ErrorID error)
{
    return error == hx::NoError || error == hx::sl_WrongState || error == hx::sl_InsufficientRights
        || error == hx::sl_ServerNotFound;
}

} // namespace

std::pair<hx::ErrorID, IExternizable*> RPC_Server::createAndSubscribeRawPtr(hx::smart_ptr::HoldAlive& hold,
    std::string const& path, std::string const& typeName, BehaviourTraitsConstants behaviour, bool autoLifeCycle,
    LifeCycleCfg const& settings)
{
    return subscribeCreated(createRawPtr(hold, path, typeName, behaviour, autoLifeCycle, settings));
}

SmartPtr<IExternizable> RPC_Server::EvualuateCreateRawResult(
    hx::ErrorID* error, std::pair<hx::ErrorID, IExternizable*> const& result) const
{
    if (error)
        *error = result.first;
    if (!mayGoOnWith(result.first) || !result.second)
        return SmartPtr<IExternizable>();
    return SmartPtr<IExternizable>(result.second);
}

SmartPtr<IExternizable> RPC_Server::Create(hx::ErrorID* error, std::string const& path, std::string const& typeName,
    BehaviourTraitsConstants behaviour, LifeCycleCfg const& settings)
{
    // The hold keeps a new object alive until the counted reference is taken.
    hx::smart_ptr::HoldAlive hold;
    return EvualuateCreateRawResult(error, createRawPtr(hold, path, typeName, behaviour, true, settings));
}

SmartPtr<IExternizable> RPC_Server::CreateAndSubscribe(hx::ErrorID* error, std::string const& path,
    std::string const& typeName, BehaviourTraitsConstants behaviour, LifeCycleCfg const& settings)
{
    hx::smart_ptr::HoldAlive hold;
    return EvualuateCreateRawResult(
        error, subscribeCreated(createRawPtr(hold, path, typeName, behaviour, true, settings)));
}

IExternizable* RPC_Server::getIExternizableInstance(hx::smart_ptr::HoldAlive& hold, std::string const& path) const
{
    std::shared_ptr<ObjectRepository> repository = getObjectRepository();
    return repository ? repository->getIExternizableInstance(hold, path) : nullptr;
}

bool RPC_Server::hasObject(std::string const& path) const
{
    std::shared_ptr<ObjectRepository> repository = getObjectRepository();
    if (!repository)
        return false;
    hx::threading::ScopedReadLock lock(repository.get());
    return repository->find(path) != repository->end();
}

int RPC_Server::subscribe(IExternizable const* object, LifeCycleCfg const& settings)
{
    SmartPtr<NameResolution> names = getNameResolution();
    return names ? names->subscribe(object, settings) : -2;
}

std::string RPC_Server::getXmlTypeOfObject(std::string const& path) const
{
    static std::string const unknownObject = "unknown object";
    std::shared_ptr<ObjectRepository> repository = getObjectRepository();
    return repository ? repository->getXmlTypeOfObject(path) : unknownObject;
}

} // namespace sl
