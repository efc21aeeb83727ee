#include "process/IPC_ClientService.h"

#include "process/IPC_ConnectionService.h"
#include "process/IPC_Factories.h"
#include "process/IPC_Settings.h"
#include "process/ServiceSocket.h"

#include "delegate/Task.h"
#include "network/NetworkServiceLink.h"
#include "rpc/RpcEndpointOverTransportLayer.h"
#include "threading/Post.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace service {
namespace {

bool isUsable(sl::Url const& address)
{
    return !address.server().empty() && std::atoi(address.port().c_str()) > 0;
}

// Where the privilege's server is reached now: the service's socket while one is there, else the
// address another process published; empty when there is none.
std::string targetOf(tavolux::PrivilegeOfProcess privilege)
{
    if (privilege == tavolux::STARTED_AS_SERVICE) {
        std::string const path = serviceSocketPath();
        struct stat info { };
        return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) ? path : std::string();
    }
    sl::Url const address = readFromSettings(privilege);
    return isUsable(address) ? address.toString() : std::string();
}

} // namespace

IPC_ClientService::~IPC_ClientService()
{
    disconnect_all();
}

void IPC_ClientService::onCreationDone()
{
    checkThread("IPC_ClientService::onCreationDone");
    Service::onCreationDone();
}

void IPC_ClientService::onShutdownBegin()
{
    checkThread("IPC_ClientService::onShutdownBegin");
    disconnect_all();
    for (int privilege = tavolux::STARTED_AS_SERVICE; privilege <= tavolux::UNDEFINED_PRIVILEGE_MODE; ++privilege)
        tryShutdownEndpoint(tavolux::PrivilegeOfProcess(privilege));
    Service::onShutdownBegin();
}

void IPC_ClientService::connect(tavolux::PrivilegeOfProcess privilege)
{
    checkThread("IPC_ClientService::connect");
    tryReConnect(std::string(), privilege);
}

bool IPC_ClientService::isConnected(tavolux::PrivilegeOfProcess privilege) const
{
    checkThread("IPC_ClientService::isConnected");
    auto found = mEndpoints.find(privilege);
    return found != mEndpoints.end() && found->second->isConnected();
}

bool IPC_ClientService::hasEndpoint(tavolux::PrivilegeOfProcess privilege) const
{
    checkThread("IPC_ClientService::hasEndpoint");
    return mEndpoints.count(privilege) != 0;
}

SmartPtr<middleware::RpcEndpoint> IPC_ClientService::endpoint(tavolux::PrivilegeOfProcess privilege) const
{
    checkThread("IPC_ClientService::endpoint");
    auto found = mEndpoints.find(privilege);
    return found == mEndpoints.end() ? SmartPtr<middleware::RpcEndpoint>() : found->second;
}

void IPC_ClientService::rpc(tavolux::PrivilegeOfProcess privilege, middleware::Addr const& addr,
    std::string const& params, OnResult const& onResult, OnFailure const& onFailure)
{
    checkThread("IPC_ClientService::rpc");
    auto found = mEndpoints.find(privilege);
    if (found == mEndpoints.end()) {
        if (onFailure)
            hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
                new hx::delegate::FunctionTask([onFailure] { onFailure(hx::sl_NotConnectedToServer); })));
        return;
    }
    found->second->rpc(addr, params, onResult, onFailure);
}

void IPC_ClientService::rpc2Service(
    middleware::Addr const& addr, std::string const& params, OnResult const& onResult, OnFailure const& onFailure)
{
    checkThread("IPC_ClientService::rpc2Service");
    rpc(tavolux::STARTED_AS_SERVICE, addr, params, onResult, onFailure);
}

void IPC_ClientService::tryReConnect(std::string const& previous, tavolux::PrivilegeOfProcess privilege)
{
    std::string const current = targetOf(privilege);
    bool const keep = current == previous && isConnected(privilege);
    if (!keep)
        tryShutdownEndpoint(privilege);
    if (!keep && !current.empty()) {
        SmartPtr<NetworkConnectionService> connection(new IPC_ConnectionService());
        std::unique_ptr<middleware::JSON_ChannelFactory> factory;
        if (privilege == tavolux::STARTED_AS_SERVICE)
            factory.reset(new IPC_ServiceClientFactory(current));
        else
            factory.reset(new IPC_ClientFactory(sl::Url(current)));
        SmartPtr<middleware::RpcEndpoint> endpoint(new middleware::RpcEndpointOverTransportLayer(
            new middleware::NetworkServiceLink(connection), factory, 15000));
        mEndpoints[privilege] = endpoint;
        endpoint->onCreationDone();
        endpoint->sessionChangeEvent().connect(this, &IPC_ClientService::onEndpointChanged);
        endpoint->home("local_client_" + std::to_string(::getpid()));
    }
    // A pending check holds the service, so its timer never goes with a release off the owner thread.
    SmartPtr<IPC_ClientService> self(this);
    mReconnectTimers[privilege].start(
        cCheckPeriodMs,
        [self, current, privilege] {
            if (!self->isShutdownBegun())
                self->tryReConnect(current, privilege);
        },
        "IPC_ClientService::tryReConnect");
}

void IPC_ClientService::tryShutdownEndpoint(tavolux::PrivilegeOfProcess privilege)
{
    checkThread("IPC_ClientService::tryShutdownEndpoint");
    mReconnectTimers.erase(privilege);
    auto found = mEndpoints.find(privilege);
    if (found == mEndpoints.end())
        return;
    found->second->onShutdownBegin();
    found->second->sessionChangeEvent().disconnect(this);
    mEndpoints.erase(found);
    notifyChange();
}

void IPC_ClientService::onEndpointChanged()
{
    notifyChange();
}

} // namespace service
