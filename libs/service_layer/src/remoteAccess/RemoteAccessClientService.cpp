#include "remoteAccess/RemoteAccessClientService.h"

#include "remoteAccess/RemoteAccessEndpoint.h"

namespace service {

std::shared_ptr<IRemoteAccessEndpoint> RemoteAccessClientService::createRemoteAccessEndpoint()
{
    checkThread("RemoteAccessClientService::createRemoteAccessEndpoint");
    std::shared_ptr<IRemoteAccessEndpoint> facade(new RemoteAccessEndpoint(*serviceRepository()));
    mLiving.add(facade);
    return facade;
}

void RemoteAccessClientService::onShutdownBegin()
{
    Service::onShutdownBegin();
    mLiving.warnAboutLiving("libs/service_layer/src/remoteAccess/RemoteAccessClientService(36): P-T: $");
}

} // namespace service
