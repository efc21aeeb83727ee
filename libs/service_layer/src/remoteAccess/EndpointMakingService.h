// service::EndpointMakingService: what the three client services share. It makes an Endpoint over
// the service's repository, bound to the calling thread (the service's own), keeps it only weakly
// and warns at shutdown, under Self::cLogSource, once for every endpoint still alive; the endpoints
// are not touched. Each service's .cpp instantiates it where its endpoint type is complete.
#pragma once

#include "remoteAccess/LivingEndpoints.h"

#include <memory>

namespace service {

class IRemoteAccessEndpoint;

template <class Interface, class Endpoint, class Self> class EndpointMakingService : public Interface {
public:
    std::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint() override;
    void onShutdownBegin() override;

private:
    LivingEndpoints mLiving;
};

template <class Interface, class Endpoint, class Self>
std::shared_ptr<IRemoteAccessEndpoint> EndpointMakingService<Interface, Endpoint, Self>::createRemoteAccessEndpoint()
{
    this->checkThread("createRemoteAccessEndpoint");
    std::shared_ptr<IRemoteAccessEndpoint> endpoint(new Endpoint(*this->serviceRepository()));
    mLiving.add(endpoint);
    return endpoint;
}

template <class Interface, class Endpoint, class Self>
void EndpointMakingService<Interface, Endpoint, Self>::onShutdownBegin()
{
    Interface::onShutdownBegin();
    mLiving.warnAboutLiving(Self::cLogSource);
}

} // namespace service
