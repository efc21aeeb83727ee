// A network-connection service whose state the test sets: it records the forwardings asked of it
// and leaves their answers to the test, and hands out the SOCKS5 URL the test gives it (a real
// SOCKS5 server's address and login) as the gateway tunnel's local port. Bound to the thread that
// uses it, like the real one.
#pragma once

#include "network/NetworkConnectionService.h"

#include <string>
#include <vector>

namespace hx::test {

class FakeNetworkConnection : public service::NetworkConnectionService {
public:
    struct Request {
        sl::Url local;
        std::string serverIP;
        OnForwarded onSuccess;
        OnFailure onFailure;
    };

    void connect(sl::Url_w_SSH_Auth const&, service::ProxySettings const&, OnSuccess const&, OnFailure const&) override
    {
    }
    void disconnect() override { }
    void addLocalPortForwarding(sl::Url const& target, OnForwarded const&, OnFailure const&) override
    {
        localRequests.push_back(target);
    }
    void addRemotePortForwarding(sl::Url const& local, std::string const& serverIP, OnForwarded const& onSuccess,
        OnFailure const& onFailure) override
    {
        remoteRequests.push_back({ local, serverIP, onSuccess, onFailure });
    }
    void setSSHServerUrl(sl::Url_w_SSH_Auth const&) override { }
    void setHTTPServerUrl(sl::Url const&) override { }
    void setHTTPSServerUrl(sl::Url const&) override { }
    void clearRoutingCache() override { }
    sl::Url localSocks5_IP() const override { return socks5; }
    bool isConnected() const override { return connected; }
    bool isConnecting() const override { return false; }
    bool isClosed() const override { return !connected; }
    hx::ErrorID lastError() const override { return hx::NoError; }
    service::ProxySettings lastUsedProxy() const override { return service::ProxySettings(); }

    void set(bool isConnected)
    {
        connected = isConnected;
        notifyChange();
    }

    bool connected = true;
    sl::Url socks5;
    std::vector<sl::Url> localRequests;
    std::vector<Request> remoteRequests;
};

} // namespace hx::test
