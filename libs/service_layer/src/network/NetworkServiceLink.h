// service::middleware::NetworkServiceLink: puts the network-connection service behind the network
// link that JSON-RPC endpoints and their SOCKS5 channel factory follow. The two queries are the
// service's own; each change notification of the service is raised again as the link's.
//
// Made and used on the service's owner thread (the relay runs there; checked in debug builds); holds the service. Never
// connects or disconnects anything.
#pragma once

#include "delegate/CallBack.h"
#include "network/NetworkConnectionService.h"
#include "policies/CallPolicy.h"
#include "rpc/NetworkLink.h"

namespace service::middleware {

class NetworkServiceLink : public NetworkLink, public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    explicit NetworkServiceLink(SmartPtr<NetworkConnectionService> const& service);
    ~NetworkServiceLink() override;

    bool isConnected() const override;
    sl::Url localSocks5_IP() const override;

private:
    void onServiceChanged();

    SmartPtr<NetworkConnectionService> mService;
};

} // namespace service::middleware
