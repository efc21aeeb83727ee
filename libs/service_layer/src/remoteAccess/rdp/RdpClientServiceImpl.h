// service::RdpClientServiceImpl, registered as "RdpClientService": makes RdpRemoteAccessEndpoints.
#pragma once

#include "remoteAccess/ClientServices.h"
#include "remoteAccess/EndpointMakingService.h"

namespace service {

class RdpRemoteAccessEndpoint;
class RdpClientServiceImpl;

extern template class EndpointMakingService<RdpClientService, RdpRemoteAccessEndpoint, RdpClientServiceImpl>;

class RdpClientServiceImpl
    : public EndpointMakingService<RdpClientService, RdpRemoteAccessEndpoint, RdpClientServiceImpl> {
public:
    static constexpr char const* cLogSource
        = "libs/service_layer/src/remoteAccess/rdp/RdpClientServiceImpl(39): P-T: $";
};

} // namespace service
