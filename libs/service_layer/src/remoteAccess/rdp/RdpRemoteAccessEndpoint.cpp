#include "remoteAccess/rdp/RdpRemoteAccessEndpoint.h"

#include "FullLog.h"
#include "network/NetworkConnectionService.h"
#include "service/ServiceRepository.h"

namespace service {

RdpRemoteAccessEndpoint::RdpRemoteAccessEndpoint(ServiceRepository& repository)
    : mRepository(repository)
{
}

RdpRemoteAccessEndpoint::~RdpRemoteAccessEndpoint()
{
    onShutdownBegin();
}

void RdpRemoteAccessEndpoint::onShutdownBegin()
{
    disconnect_all();
}

void RdpRemoteAccessEndpoint::connect(sl::Url const& url)
{
    checkThread("RdpRemoteAccessEndpoint::connect");
    if (url.equals(mUrl))
        return;
    mUrl = url;
    SmartPtr<NetworkConnectionService> const network = mRepository.instance<NetworkConnectionService>();
    if (!network) {
        onFail(hx::sl_WrongState);
        return;
    }
    SmartPtr<hx::threading::ThreadInfo> const home = getThreadObj() ? getThreadObj()->getInfo() : nullptr;
    auto ready = hx::delegate::bind(this, &RdpRemoteAccessEndpoint::onLocalPortForwarding, home);
    auto failed = hx::delegate::bind(this, &RdpRemoteAccessEndpoint::onFail, home);
    network->addLocalPortForwarding(
        url, [ready](sl::Url const& local) { ready(local); }, [failed](hx::ErrorID error) { failed(error); });
}

void RdpRemoteAccessEndpoint::onLocalPortForwarding(sl::Url const& localUrl)
{
    HX_LOG(LogProfile) << "connection to rpd-server etablished: " << localUrl.toStringAsIP() << std::endl;
    HX_LOG(LogProfile) << "Connection to server " << mUrl.toString() << " established" << std::endl;
}

void RdpRemoteAccessEndpoint::onFail(hx::ErrorID error)
{
    HX_LOG(LogProfile) << "Connection to address " << mUrl.toString() << " failed due to " << error << std::endl;
}

} // namespace service
