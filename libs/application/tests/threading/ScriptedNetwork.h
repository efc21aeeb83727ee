// A network-connection service whose state the test sets: it notes the calls made of it and
// raises its change notification when the test changes the state.
#pragma once

#include "network/NetworkConnectionService.h"

#include <string>
#include <vector>

namespace application::test {

// Notes the calls made of it ("connect <server> <proxy user>", "disconnect", "clear"). A connect
// makes it connecting, as the real service does; every other state is set by the test, which then
// raises its change notification.
class ScriptedNetwork : public ::service::NetworkConnectionService {
public:
    using Calls = std::vector<std::string>;

    void connect(sl::Url_w_SSH_Auth const& server, ::service::ProxySettings const& proxy, OnSuccess const&,
        OnFailure const& onFailure) override
    {
        calls.push_back("connect " + server.server() + " " + proxy.mLogin.mUser);
        failures.push_back(onFailure);
        become(true, false, hx::NoError);
    }
    void disconnect() override { calls.push_back("disconnect"); }
    void addLocalPortForwarding(sl::Url const&, OnForwarded const&, OnFailure const&) override { }
    void addRemotePortForwarding(sl::Url const&, std::string const&, OnForwarded const&, OnFailure const&) override { }
    void setSSHServerUrl(sl::Url_w_SSH_Auth const&) override { }
    void setHTTPServerUrl(sl::Url const&) override { }
    void setHTTPSServerUrl(sl::Url const&) override { }
    void clearRoutingCache() override { calls.push_back("clear"); }
    sl::Url localSocks5_IP() const override { return {}; }
    bool isConnected() const override { return connected; }
    bool isConnecting() const override { return connecting; }
    bool isClosed() const override { return !connected && !connecting; }
    hx::ErrorID lastError() const override { return error; }
    ::service::ProxySettings lastUsedProxy() const override { return usedProxy; }

    void become(bool isConnecting, bool isConnected, hx::ErrorID lastError)
    {
        connecting = isConnecting;
        connected = isConnected;
        error = lastError;
        notifyChange();
    }

    bool connecting = false;
    bool connected = false;
    hx::ErrorID error = hx::NoError;
    ::service::ProxySettings usedProxy;
    Calls calls;
    std::vector<OnFailure> failures;
};

} // namespace application::test
