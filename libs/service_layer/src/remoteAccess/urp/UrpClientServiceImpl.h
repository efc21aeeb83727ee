// service::UrpClientServiceImpl, registered as "UrpClientService": makes UrpRemoteAccessEndpoints.
#pragma once

#include "remoteAccess/ClientServices.h"
#include "remoteAccess/EndpointMakingService.h"

namespace service {

class UrpRemoteAccessEndpoint;
class UrpClientServiceImpl;

extern template class EndpointMakingService<UrpClientService, UrpRemoteAccessEndpoint, UrpClientServiceImpl>;

class UrpClientServiceImpl
    : public EndpointMakingService<UrpClientService, UrpRemoteAccessEndpoint, UrpClientServiceImpl> {
public:
    static constexpr char const* cLogSource
        = "libs/service_layer/src/remoteAccess/urp/UrpClientServiceImpl(39): P-T: $";
};

} // namespace service
