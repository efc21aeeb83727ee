#include "remoteAccess/urp/UrpClientServiceImpl.h"

#include "remoteAccess/urp/UrpRemoteAccessEndpoint.h"

namespace service {

template class EndpointMakingService<UrpClientService, UrpRemoteAccessEndpoint, UrpClientServiceImpl>;

} // namespace service
