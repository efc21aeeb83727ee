#include "remoteAccess/vnc/VncClientServiceImpl.h"

#include "remoteAccess/vnc/VncRemoteAccessEndpoint.h"

namespace service {

std::shared_ptr<IRemoteAccessEndpoint> VncClientServiceImpl::createRemoteAccessEndpoint()
{
    checkThread("VncClientServiceImpl::createRemoteAccessEndpoint");
    std::shared_ptr<IRemoteAccessEndpoint> endpoint(new VncRemoteAccessEndpoint(*serviceRepository()));
    mLiving.add(endpoint);
    return endpoint;
}

void VncClientServiceImpl::onShutdownBegin()
{
    Service::onShutdownBegin();
    mLiving.warnAboutLiving("libs/service_layer/src/remoteAccess/vnc/VncClientServiceImpl(39): P-T: $");
}

} // namespace service
