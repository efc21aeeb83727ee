// service::VncClientServiceImpl, registered as "VncClientService": makes VncRemoteAccessEndpoints.
#pragma once

#include "remoteAccess/ClientServices.h"
#include "remoteAccess/EndpointMakingService.h"

namespace service {

class VncRemoteAccessEndpoint;
class VncClientServiceImpl;

// Units that include this header leave the base's non-inline members to the one explicit
// instantiation elsewhere. The forward declarations are enough here, because a template argument
// may be an incomplete type.
extern template class EndpointMakingService<VncClientService, VncRemoteAccessEndpoint, VncClientServiceImpl>;

class VncClientServiceImpl
    : public EndpointMakingService<VncClientService, VncRemoteAccessEndpoint, VncClientServiceImpl> {
public:
    static constexpr char const* cLogSource
        = "libs/service_layer/src/remoteAccess/vnc/VncClientServiceImpl(39): P-T: $";
};

} // namespace service
