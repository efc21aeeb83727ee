// service::IPC_ConnectionService: the network link of the local IPC endpoints. Loopback needs no
// gateway, so it reports connected from the start; disconnect (at server shutdown) makes the
// endpoint drop its channels. It never connects, forwards or routes anything.
//
// Owned by one IPC service; used on that service's thread.
#pragma once

#include "network/NetworkConnectionService.h"

namespace service {

class IPC_ConnectionService : public NetworkConnectionService {
public:
    IPC_ConnectionService() = default;
    ~IPC_ConnectionService() override;

    void connect(sl::Url_w_SSH_Auth const& server, ProxySettings const& proxy, OnSuccess const& onSuccess,
        OnFailure const& onFailure) override;
    void disconnect() override;
    void addLocalPortForwarding(sl::Url const&, OnForwarded const&, OnFailure const&) override { }
    void addRemotePortForwarding(sl::Url const&, std::string const&, OnForwarded const&, OnFailure const&) override { }
    void setSSHServerUrl(sl::Url_w_SSH_Auth const&) override { }
    void setHTTPServerUrl(sl::Url const&) override { }
    void setHTTPSServerUrl(sl::Url const&) override { }
    void clearRoutingCache() override { }

    sl::Url localSocks5_IP() const override { return {}; }
    bool isConnected() const override { return mConnected; }
    bool isConnecting() const override { return false; }
    bool isClosed() const override { return !mConnected; }
    hx::ErrorID lastError() const override { return hx::NoError; }
    ProxySettings lastUsedProxy() const override { return {}; }

private:
    bool mConnected = true;
};

} // namespace service
