// service::RdpClientServiceImpl, registered as "RdpClientService": makes RdpRemoteAccessEndpoints
// over its repository and keeps them only weakly, to warn at shutdown about those still alive.
// Bound to the thread that made it; its endpoints are bound to the same thread.
#pragma once

#include "remoteAccess/ClientServices.h"
#include "remoteAccess/LivingEndpoints.h"

namespace service {

class RdpClientServiceImpl : public RdpClientService {
public:
    std::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint() override;
    // Warns once for every endpoint still alive; the endpoints are not touched.
    void onShutdownBegin() override;

private:
    LivingEndpoints mLiving;
};

} // namespace service
