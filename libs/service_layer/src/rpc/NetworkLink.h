// service::middleware::NetworkLink: what a JSON-RPC endpoint and its SOCKS5 channel factory use of
// the network-connection service: whether the gateway connection is up, the address (with login
// and passphrase) of its local SOCKS5 port, and its change notification. The network-connection
// service stands behind it in the program; tests put a fake there.
//
// Shared by counted pointer; read and notified on its owner thread. It never connects anything
// itself.
#pragma once

#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "transport/Url.h"

namespace service::middleware {

class NetworkLink : public hx::smart_ptr::Obj, public hx::delegate::Observable {
public:
    ~NetworkLink() override = default;

    virtual bool isConnected() const = 0;
    virtual sl::Url localSocks5_IP() const = 0;
};

} // namespace service::middleware
