// service::middleware::ConnectionOverSocks5Factory: the channel factory of the endpoint that talks
// to the server. It never connects to the server directly: each attempt asks the network link for
// its local SOCKS5 port (anew every time, so a new port or login is used by the next attempt),
// connects there, asks the SOCKS5 server for the fixed target on the gateway's side with that
// port's login and passphrase, and lays a JSON channel on top. Failures anywhere on the way reach
// onFailed with the transport's error; nothing is retried.
//
// Thread rule: made and called on its endpoint's thread (a thread object; checked in debug
// builds); the callbacks run on its transport thread. Every channel it made must be released
// before it is destroyed.
#pragma once

#include "rpc/JSON_ChannelFactory.h"
#include "rpc/NetworkLink.h"

#include "transport/Channels/JSON_EndpointFactory.h"
#include "transport/Url.h"

namespace service::middleware {

class ConnectionOverSocks5Factory : public JSON_ChannelFactory {
public:
    ConnectionOverSocks5Factory(sl::Url const& target, SmartPtr<NetworkLink> const& net);
    ~ConnectionOverSocks5Factory() override;

    void operator()(OnConnected const& onConnected, OnFailed const& onFailed) override;
    uint32_t connectAttempts() const override { return mAttempts; }

private:
    SmartPtr<sl::JSON_EndpointFactory> mChannels;
    SmartPtr<NetworkLink> mNet;
    sl::Url mTarget;
    uint32_t mAttempts = 0;
};

} // namespace service::middleware
