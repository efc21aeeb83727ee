#include "network/NetworkServiceLink.h"

#include "threading/Post.h"

namespace service::middleware {

NetworkServiceLink::NetworkServiceLink(SmartPtr<NetworkConnectionService> const& service)
    : mService(service)
{
    mService->changeSignal().connect(this, &NetworkServiceLink::onServiceChanged, hx::threading::currentThreadInfo());
}

NetworkServiceLink::~NetworkServiceLink()
{
    disconnect_all();
}

bool NetworkServiceLink::isConnected() const
{
    checkThread("NetworkServiceLink::isConnected");
    return mService->isConnected();
}

sl::Url NetworkServiceLink::localSocks5_IP() const
{
    checkThread("NetworkServiceLink::localSocks5_IP");
    return mService->localSocks5_IP();
}

void NetworkServiceLink::onServiceChanged()
{
    notifyChange();
}

} // namespace service::middleware
