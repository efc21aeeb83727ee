#include "domainmodel/factories/DM_Builder.h"

#include "delegate/Task.h"
#include "echo/KeepAliveService.h"
#include "echo/LoopbackService.h"
#include "ftp/SFTP_ClientService.h"
#include "ftp/SFTP_ServerServiceImpl.h"
#include "network/AuthService.h"
#include "network/KeyValueService.h"
#include "network/NetworkConnectionService_w_ServerOverloadProtection.h"
#include "network/NetworkServiceLink.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "process/ExecuteServiceImpl.h"
#include "process/IPC_ClientService.h"
#include "process/IPC_ServerService.h"
#include "redirection/PortRedirectionServiceImpl.h"
#include "remoteAccess/RemoteAccessClientService.h"
#include "remoteAccess/rdp/RdpClientServiceImpl.h"
#include "remoteAccess/urp/UrpClientServiceImpl.h"
#include "remoteAccess/vnc/VncClientServiceImpl.h"
#include "remoteAccess/vnc/unix/VncServerServiceImpl.h"
#include "rpc/ConnectionOverSocks5Factory.h"
#include "rpc/RpcEndpointOverTransportLayer.h"
#include "rpc/RpcServiceImpl.h"
#include "security/SecurityService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "system_info/SystemInfoServices.h"
#include "threading/ThreadCheck.h"
#include "transport/Url.h"
#include "update/UpdateService.h"

#include <memory>

namespace application::dm {

namespace {

// The server's JSON-RPC port as the gateway end of the tunnel reaches it.
constexpr char cServerRpcAddress[] = "127.0.0.1:8123";

} // namespace

void createEndpointAndConfigureRpcService(
    ::service::Service* service, ::service::ServiceRepository* services, unsigned int timeOutMs)
{
    using namespace ::service::middleware;
    SmartPtr<NetworkLink> const link(new NetworkServiceLink(services->instance<::service::NetworkConnectionService>()));
    std::unique_ptr<JSON_ChannelFactory> factory(new ConnectionOverSocks5Factory(sl::Url(cServerRpcAddress), link));
    SmartPtr<RpcEndpoint> const endpoint(new RpcEndpointOverTransportLayer(link, factory, timeOutMs));
    ::service::RpcServiceImpl::configure(service, endpoint, timeOutMs);
}

DM_Builder::~DM_Builder()
{
    disconnect_all();
}

hx::ErrorID DM_Builder::build(::service::middleware::RpcEndpoint* endpoint, tavolux::PrivilegeOfProcess privilege)
{
    setUpRepositories(endpoint, privilege);
    return hx::NoError;
}

void DM_Builder::setUpRepositories(::service::middleware::RpcEndpoint* endpoint, tavolux::PrivilegeOfProcess privilege)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "DM_Builder::setUpRepositories");
    mServiceRepository = new ::service::ServiceRepository();
    addDefaultTypes(mServiceRepository, endpoint, privilege);
    mObjectRepository = privilege == tavolux::STARTED_AS_SERVICE
        ? application::service::DO_Repository::createIsolated_Repository(mServiceRepository)
        : application::service::DO_Repository::createConnected_Repository(mServiceRepository);
    addDefaultTypes(mObjectRepository);
}

void DM_Builder::addDefaultTypes(::service::ServiceRepository* services, ::service::middleware::RpcEndpoint* endpoint,
    tavolux::PrivilegeOfProcess privilege)
{
    using namespace ::service;
    services->registerType<KeyValueService>();
    services->registerType<NetworkConnectionService_w_ServerOverloadProtection>();
    services->registerType<PortRedirectionServiceImpl>();
    services->registerType<UrpClientServiceImpl>();
    services->registerType<VncClientServiceImpl>();
    services->registerType<RdpClientServiceImpl>();
    services->registerType<RemoteAccessClientService>();
    services->registerType<AuthService>();
    services->registerType<SFTP_ServerServiceImpl>();
    services->registerType<SFTP_ClientServiceImpl>();
    services->registerType<OS_AbstractionServiceImpl>([privilege](Service* service) {
        OS_AbstractionServiceImpl::configure(dynamic_cast<OS_AbstractionService*>(service), privilege);
    });
    services->registerType<ExecuteServiceImpl>(
        [privilege](Service* service) { ExecuteServiceImpl::configure(service, privilege); });
    services->registerType<SystemInfoServerServiceImpl>();
    services->registerType<SystemInfoClientServiceImpl>();
    services->registerType<LoopbackService>();
    services->registerType<KeepAliveService>();
    // The update repository is reached only through the gateway connection's SOCKS5 port.
    services->registerType<UpdateServiceImpl>([services](Service* service) {
        UpdateServiceImpl::configure(service,
            SmartPtr<middleware::NetworkLink>(
                new middleware::NetworkServiceLink(services->instance<NetworkConnectionService>())));
    });
    services->registerType<SecurityService>();
    services->registerType<IPC_ClientService>();
    services->registerType<IPC_ServerService>();
    services->registerType<VncServerServiceImpl>();
    if (endpoint) {
        // Counted from here on: the registry's callback keeps the caller's endpoint alive.
        SmartPtr<middleware::RpcEndpoint> const given(endpoint);
        services->registerType<RpcServiceImpl>(
            [given](Service* service) { RpcServiceImpl::configure(service, given, cRpcTimeOutMs); });
    } else if (privilege != tavolux::STARTED_AS_SERVICE) {
        services->registerType<RpcServiceImpl>(
            [services](Service* service) { createEndpointAndConfigureRpcService(service, services, cRpcTimeOutMs); });
    }
}

void DM_Builder::demolish(Done const& done)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "DM_Builder::demolish");
    delete mObjectRepository;
    mObjectRepository = nullptr;
    delete mServiceRepository;
    mServiceRepository = nullptr;
    if (done)
        getThreadObj()->post(
            SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask([done] { done(hx::NoError); })));
}

} // namespace application::dm
