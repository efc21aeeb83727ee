// sl::SSH_Net_Interface: the program's one connection to the gateway as its owner (the
// network-connection service) uses it: initialise, connect over the routes the connection finds
// (ssh, HTTPS tunnel, HTTP tunnel), disconnect, open port forwardings through it and read its public
// state. The gateway connection stands behind it in the program; tests put a fake there.
//
// Owned by one object and called on its owner thread only. Outcomes arrive through the callbacks;
// the change signal is emitted from a posted task, never inside a call. The owner calls exit and
// waits for its done before it deletes the object.
#pragma once

#include "ErrorID.h"
#include "delegate/Signal.h"
#include "transport/SSH_NetworkTypes.h"
#include "transport/Url.h"

#include <functional>
#include <string>

namespace sl {

class ConnectionSettingsManager;

class SSH_Net_Interface : public SSH_NetworkTypes {
public:
    using Done = std::function<void()>;
    using Failed = std::function<void(hx::ErrorID)>;
    using Forwarded = std::function<void(Url const&)>;

    virtual ~SSH_Net_Interface() = default;

    // Keeps the manager for route detection and initialises the tunnels; done(0) on success.
    virtual void init(ConnectionSettingsManager& manager, Failed const& done) = 0;
    // Shuts the tunnels down; done once they are down.
    virtual void exit(Done const& done) = 0;
    // connected() when the tunnel stands; failed(error) when connecting fails for good, and again
    // when an established connection ends. Only from DISCONNECTED; otherwise dropped unanswered.
    virtual void connect(Url_w_SSH_Auth const& ssh, Url const& http, Url const& https, Done const& connected,
        Failed const& failed, unsigned timeoutMs)
        = 0;
    // The end is reported through the connect's failed with sl_DisconnectByUser.
    virtual void disconnect() = 0;
    // forwarded(local URL) of a local port leading to target as seen from the gateway.
    virtual void addLocalPortForwarding(Url const& target, Forwarded const& forwarded, Failed const& failed) = 0;
    // forwarded(target with server remoteHost and the gateway-side port); failed also when the
    // tunnel ends later.
    virtual void addRemotePortForwarding(
        Url const& target, std::string const& remoteHost, Forwarded const& forwarded, Failed const& failed)
        = 0;
    // forwarded(URL of a free local SOCKS5 port on 127.0.0.1).
    virtual void addDynamicPortForwarding(Forwarded const& forwarded, Failed const& failed) = 0;
    // Emitted (without arguments) after each change of state().
    virtual hx::delegate::signal0<void>& notifyChangeSignal() = 0;
    virtual CONNECTION_STATE state() const = 0;
    virtual bool isConnected() const = 0;
    virtual bool isConnecting() const = 0;
    virtual bool isDisconnected() const = 0;
    virtual hx::ErrorID lastError() const = 0;
};

} // namespace sl
