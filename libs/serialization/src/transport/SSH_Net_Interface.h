// sl::SSH_Net_Interface: how its owner (the network-connection service) uses the gateway
// connection: connect and disconnect, port forwardings over the connection once it stands, the
// coarse state with a change signal, and the last error. Implemented by sl::SSH_Network.
//
// Every operation runs on the thread that made the implementation (its owner thread); outcomes
// come back through the callbacks on that thread. The owner calls exit and waits for its done
// before it deletes the object. Holds no data.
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

    // Keeps the manager for route searches and readies both tunnels; done(0) when the ssh program
    // exists, else done(hx_FileDoesNotExists).
    virtual void init(ConnectionSettingsManager& manager, Failed const& done) = 0;
    // Ends whatever runs (the pending connect fails) and both tunnels, then done(); nothing starts
    // afterwards.
    virtual void exit(Done const& done) = 0;
    // Finds a road to the gateway: connected() once ssh stands, failed(error) when every road
    // failed or a connection made is lost; never both for one attempt, failed always with an error.
    // Only while DISCONNECTED; otherwise logged and dropped without a callback.
    virtual void connect(Url_w_SSH_Auth const& ssh, Url const& http, Url const& https, Done const& connected,
        Failed const& failed, unsigned timeoutMs)
        = 0;
    // Stops the connect under way or the connection: its failed callback gets sl_DisconnectByUser.
    virtual void disconnect() = 0;
    // Forwardings are refused with sl_WrongState unless the ssh connection stands.
    virtual void addLocalPortForwarding(Url const& target, Forwarded const& forwarded, Failed const& failed) = 0;
    virtual void addRemotePortForwarding(
        Url const& target, std::string const& remoteHost, Forwarded const& forwarded, Failed const& failed)
        = 0;
    virtual void addDynamicPortForwarding(Forwarded const& forwarded, Failed const& failed) = 0;
    // Emitted from a posted task after every change of state(); listeners read the accessors.
    virtual hx::delegate::signal0<void>& notifyChangeSignal() = 0;
    virtual CONNECTION_STATE state() const = 0;
    virtual bool isConnected() const = 0;
    virtual bool isConnecting() const = 0;
    virtual bool isDisconnected() const = 0;
    // The connection's last error, else the SSH tunnel's.
    virtual hx::ErrorID lastError() const = 0;
};

} // namespace sl
