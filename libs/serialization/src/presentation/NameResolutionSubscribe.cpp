// Subscriptions that travel through the name resolution: a replica's request leaves on the channel
// its path resolves to, and the home side finds (or, for an allowed type, creates) the object the
// request names and hands the subscription to it.
#include "presentation/NameResolution.h"

#include "FullLog.h"
#include "presentation/ObjectCfg.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"

namespace sl {

int NameResolution::subscribe(IExternizable const* object, LifeCycleCfg const& settings)
{
    if (!object)
        return -2;
    return subscribe(ResolveChannel(object->getUrpPath()), object, settings);
}

int NameResolution::subscribe(int channel, IExternizable const* object, LifeCycleCfg const& settings)
{
    if (channel < 0 || !object)
        return channel;
    TypeInfo const* type = object->getTypeInfo();
    remoteInvoke(AddressLabel(channel, cNeighbourFilter), &NameResolution::SubscribeRequest,
        std::string(type ? type->GetXmlName_c_str() : ""), object->getUrpPath(),
        unsigned(settings.mShutDownDelayAfterClientDisconnectMs), unsigned(settings.mReTryConnectDelay),
        object->hasOrIsClientRootSubscriber());
    return channel;
}

void NameResolution::allowCreationBySubscription(std::string const& typeName)
{
    hx::threading::ScopedWriteLock lock(this);
    mCreatableBySubscription.insert(typeName);
}

bool NameResolution::allowsCreationBySubscription(std::string const& typeName) const
{
    hx::threading::ScopedReadLock lock(this);
    return mCreatableBySubscription.count(typeName) != 0;
}

void NameResolution::SubscribeRequest(std::string const& typeName, std::string const& objectPath, unsigned lifeCycle1,
    unsigned lifeCycle2, bool rootSubscriber)
{
    int const channel = SerializationContext::PeekCurrentChannel();
    SmartPtr<RPC_Server> server = getRpcServer();
    if (channel < 0 || !server)
        return;
    std::string const localPath = AddressLabel::CutPrefixPathSegment(getNetworkAddress(), objectPath);
    int const route = ResolveChannel(localPath);
    hx::ErrorID error = hx::NoError;
    hx::smart_ptr::HoldAlive hold;
    IExternizable* object = nullptr;
    if (route == channel) {
        error = hx::sl_ChannelResolveConflict;
    } else {
        std::shared_ptr<ObjectRepository> repository = server->getObjectRepository();
        object = repository ? repository->getIExternizableInstance(hold, localPath) : nullptr;
        if (!object) {
            // A peer may make this server create objects only of the types it serves to peers,
            // and only under a path that names one object.
            std::string location;
            std::string name;
            AddressLabel::SplitPath(location, name, localPath);
            if (!allowsCreationBySubscription(typeName)) {
                HX_LOG(LogError) << "refused to create a '" << typeName << "' at '" << localPath
                                 << "' for a subscription from channel " << channel << std::endl;
                error = hx::hx_AccessDenied;
            } else if (!AddressLabel::IsValidName(name) || !AddressLabel::IsValidLocation(location)) {
                error = hx::sl_CannotResolveRoute;
            }
        }
        if (error == hx::NoError) {
            auto const [created, found] = server->createRawPtr(hold, localPath, typeName,
                route == -3 ? IS_SERVER : IS_PROXY, true, LifeCycleCfg { lifeCycle1, lifeCycle2 });
            error = created;
            object = found;
        }
    }
    if (error != hx::NoError || !object) {
        AddressLabel label(channel, localPath);
        label.filterChannels(cNeighbourFilter);
        remoteInvoke(label, &IExternizable::OnSubscribeResponse, error == hx::NoError ? hx::sl_UnknownObject : error);
        return;
    }
    // The subscription runs on the object's thread: elsewhere the whole message is read again there.
    hx::threading::ThreadObj* owner = object->getOwnerThreadObj();
    if (owner && !object->isCurrentThread()) {
        SerializationContext::GetCurrentMethod().second = { hx::hx_AsyncExec, owner };
        return;
    }
    object->SubscribeRequest(rootSubscriber);
}

} // namespace sl
