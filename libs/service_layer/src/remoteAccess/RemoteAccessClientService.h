// service::RemoteAccessClientService, registered as "RemoteAccessClientService": makes the
// remote-access facades (RemoteAccessEndpoint) over its repository and keeps weak references to
// them, only to warn at shutdown about facades still alive. Bound to the thread that made it.
#pragma once

#include "remoteAccess/LivingEndpoints.h"
#include "service/Service.h"

#include <memory>

namespace service {

class IRemoteAccessEndpoint;

class RemoteAccessClientService : public Service {
public:
    static constexpr char const* cServiceName = "RemoteAccessClientService";

    // A new facade with nothing selected; it makes its first endpoint on its first connect call.
    std::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint();
    // Warns once for every facade still alive; the facades are not touched.
    void onShutdownBegin() override;

private:
    LivingEndpoints mLiving;
};

} // namespace service
