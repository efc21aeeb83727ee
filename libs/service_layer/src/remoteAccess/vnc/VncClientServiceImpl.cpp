/*
 * Instantiates the endpoint-making base here, with VncRemoteAccessEndpoint's header included.
 */
#include "remoteAccess/vnc/VncClientServiceImpl.h"

#include "remoteAccess/vnc/VncRemoteAccessEndpoint.h"

namespace service {

template class EndpointMakingService<VncClientService, VncRemoteAccessEndpoint, VncClientServiceImpl>;

} // namespace service
