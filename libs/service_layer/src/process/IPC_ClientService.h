// service::IPC_ClientService: calls into the program's other processes of the same user, one
// endpoint per target start privilege, connected to the address that process published (see
// IPC_Settings.h); the root service (STARTED_AS_SERVICE, rpc2Service) is reached at its socket
// instead (see ServiceSocket.h), and only when root answers there. Each target is checked every
// 1500 ms: a changed address or a lost connection drops the endpoint, and a valid address gets a
// new one. An endpoint never retries by itself.
//
// Made by the service repository as "IPC_ClientService"; bound to the thread that made it, where
// every operation, the checks and the failure of a call without endpoint run (checked in debug builds).
#pragma once

#include "StartVocabulary.h"
#include "rpc/RpcEndpoint.h"
#include "service/Service.h"
#include "time/OneShotTimer.h"
#include "transport/Url.h"

#include <map>

namespace service {

class IPC_ClientService : public Service {
public:
    static constexpr char const* cServiceName = "IPC_ClientService";
    static constexpr int cCheckPeriodMs = 1500;

    using OnResult = middleware::OnResult;
    using OnFailure = middleware::OnFailure;

    IPC_ClientService() = default;
    ~IPC_ClientService() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    void connect(tavolux::PrivilegeOfProcess privilege);
    bool isConnected(tavolux::PrivilegeOfProcess privilege) const;
    // Without an endpoint for the privilege: onFailure(sl_NotConnectedToServer), posted.
    void rpc(tavolux::PrivilegeOfProcess privilege, middleware::Addr const& addr, std::string const& params,
        OnResult const& onResult, OnFailure const& onFailure);
    void rpc2Service(
        middleware::Addr const& addr, std::string const& params, OnResult const& onResult, OnFailure const& onFailure);
    bool hasEndpoint(tavolux::PrivilegeOfProcess privilege) const;
    SmartPtr<middleware::RpcEndpoint> endpoint(tavolux::PrivilegeOfProcess privilege) const;
    void tryShutdownEndpoint(tavolux::PrivilegeOfProcess privilege);

private:
    void tryReConnect(std::string const& previous, tavolux::PrivilegeOfProcess privilege);
    void onEndpointChanged();

    std::map<tavolux::PrivilegeOfProcess, SmartPtr<middleware::RpcEndpoint>> mEndpoints;
    // The next check of each target; gone with its endpoint.
    std::map<tavolux::PrivilegeOfProcess, hx::time::OneShotTimer> mReconnectTimers;
};

} // namespace service
