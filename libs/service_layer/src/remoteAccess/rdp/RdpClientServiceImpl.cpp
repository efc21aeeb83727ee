#include "remoteAccess/rdp/RdpClientServiceImpl.h"

#include "remoteAccess/rdp/RdpRemoteAccessEndpoint.h"

namespace service {

template class EndpointMakingService<RdpClientService, RdpRemoteAccessEndpoint, RdpClientServiceImpl>;

} // namespace service
