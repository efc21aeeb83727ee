#include "remoteAccess/rdp/RdpClientServiceImpl.h"

#include "remoteAccess/rdp/RdpRemoteAccessEndpoint.h"

namespace service {

std::shared_ptr<IRemoteAccessEndpoint> RdpClientServiceImpl::createRemoteAccessEndpoint()
{
    checkThread("RdpClientServiceImpl::createRemoteAccessEndpoint");
    std::shared_ptr<IRemoteAccessEndpoint> endpoint(new RdpRemoteAccessEndpoint(*serviceRepository()));
    mLiving.add(endpoint);
    return endpoint;
}

void RdpClientServiceImpl::onShutdownBegin()
{
    Service::onShutdownBegin();
    mLiving.warnAboutLiving("libs/service_layer/src/remoteAccess/rdp/RdpClientServiceImpl(39): P-T: $");
}

} // namespace service
