// service::NetworkConnectionService: the service through which the program reaches the gateway:
// connect to a server with the caller's proxy settings, disconnect, open port forwardings through
// the tunnel, and read whether the tunnel stands, the URL of its local SOCKS5 port, the last error
// and the proxy last used. Every change of that state raises the change notification.
//
// Lives in the service repository under "NetworkConnectionService"; bound to the thread that made
// it. Every operation runs there; answers are never given inside the call.
#pragma once

#include "ErrorID.h"
#include "network/ProxySettings.h"
#include "service/Service.h"
#include "transport/Url.h"

#include <functional>
#include <string>

namespace service {

class NetworkConnectionService : public Service {
public:
    static constexpr char const* cServiceName = "NetworkConnectionService";

    using OnSuccess = std::function<void()>;
    using OnFailure = std::function<void(hx::ErrorID)>;
    using OnForwarded = std::function<void(sl::Url const&)>;

    ~NetworkConnectionService() override;

    // At most one answer: onSuccess once the tunnel stands, or onFailure(error). Empty callbacks
    // are skipped.
    virtual void connect(sl::Url_w_SSH_Auth const& server, ProxySettings const& proxy, OnSuccess const& onSuccess,
        OnFailure const& onFailure)
        = 0;
    // The end of the connection is reported through the state, not here.
    virtual void disconnect() = 0;
    virtual void addLocalPortForwarding(sl::Url const& target, OnForwarded const& onSuccess, OnFailure const& onFailure)
        = 0;
    virtual void addRemotePortForwarding(
        sl::Url const& local, std::string const& remoteKey, OnForwarded const& onSuccess, OnFailure const& onFailure)
        = 0;
    // Targets for the next connect attempt; the next connect builds all three anew.
    virtual void setSSHServerUrl(sl::Url_w_SSH_Auth const& url) = 0;
    virtual void setHTTPServerUrl(sl::Url const& url) = 0;
    virtual void setHTTPSServerUrl(sl::Url const& url) = 0;
    // Forgets the cached routes and the cached proxy.
    virtual void clearRoutingCache() = 0;

    virtual sl::Url localSocks5_IP() const = 0;
    virtual bool isConnected() const = 0;
    virtual bool isConnecting() const = 0;
    virtual bool isClosed() const = 0;
    virtual hx::ErrorID lastError() const = 0;
    virtual ProxySettings lastUsedProxy() const = 0;
};

} // namespace service
