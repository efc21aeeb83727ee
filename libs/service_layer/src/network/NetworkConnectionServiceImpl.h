// service::NetworkConnectionServiceImpl: the network-connection service over one gateway
// connection (sl::SSH_Net_Interface) and a route-detection manager of its own. From one server
// address it builds the three targets the gateway connection tries (ssh, HTTP on port 80, HTTPS on
// port 443), writes the caller's proxy settings into route detection, opens a local SOCKS5 port
// through the tunnel once it stands and reports its state, last error and the proxy last used.
//
// States (each change raises the change notification):
//   UNINITIALIZED (0) -> creation done -> INITIALIZING (1) -> init ok -> READY (2), init failed ->
//   UNINITIALIZED with the error. READY -> connect -> CONNECTING (3) -> SOCKS5 port open ->
//   CONNECTED (4); gateway or SOCKS5 failure -> READY with the error. CONNECTED -> connection ended
//   (also after disconnect) -> READY with the error.
// One connect at a time is pending; a second one is refused with sl_WrongState. A connect asked
// after a disconnect of a standing connection, before its end is reported, waits for that end and
// then starts (CONNECTED -> CONNECTING with error 0, no READY in between), so a reconnect is one
// attempt; a disconnect before that start ends the waiting connect with sl_DisconnectByUser. A connect while
// UNINITIALIZED is refused with the initialisation's error (hx_NotInitialized before creation, or
// when the factory made no gateway connection), so no caller waits for an answer that cannot come.
//
// The gateway connection is the program's sl::SSH_Network unless a factory was set (tests set one).
//
// Bound to the thread that made it (checked in debug builds): every operation, every report of the
// gateway connection and every answer runs there. Answers that connect gives at once are posted,
// never called inside connect. No lock. Destroying the service drops unanswered callbacks.
#pragma once

#include "network/NetworkConnectionService.h"
#include "transport/SSH_Net_Interface.h"
#include "transport/detection/ConnectionSettingsManager.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace hx::threading {
class ThreadInfo;
}

namespace service {

class NetworkConnectionServiceImpl : public NetworkConnectionService {
public:
    enum STATE : uint32_t {
        UNINITIALIZED = 0,
        INITIALIZING = 1,
        READY = 2,
        CONNECTING = 3,
        CONNECTED = 4,
    };
    static constexpr unsigned cConnectTimeoutMs = 120000;
    // Longest wait of shutdown for the gateway connection's initialisation, and for its exit.
    static constexpr unsigned cShutdownWaitMs = 15000;
    static constexpr char const* cDefaultLogin = "deploy";
    // Keys of the all-users settings store that name the ssh client's key file and the CA bundle
    // the HTTPS tunnel checks the gateway against; the gateway connection is given what is set,
    // and route detection's HTTPS probes trust that bundle too. A key file that the running user's
    // own settings name comes first.
    static constexpr char const* cClientKeyFileKey = "gatewayClientKeyFile";
    static constexpr char const* cTunnelCAFileKey = "gatewayTunnelCAFile";

    using NetworkFactory = std::function<std::unique_ptr<sl::SSH_Net_Interface>()>;

    NetworkConnectionServiceImpl();
    ~NetworkConnectionServiceImpl() override;

    // Makes the gateway connection and the manager, and starts initialising.
    void onCreationDone() override;
    // Ends and deletes the gateway connection (bounded) without answering a pending connect.
    void onShutdownBegin() override;

    void connect(sl::Url_w_SSH_Auth const& server, ProxySettings const& proxy, OnSuccess const& onSuccess,
        OnFailure const& onFailure) override;
    void disconnect() override;
    void addLocalPortForwarding(
        sl::Url const& target, OnForwarded const& onSuccess, OnFailure const& onFailure) override;
    void addRemotePortForwarding(sl::Url const& local, std::string const& remoteKey, OnForwarded const& onSuccess,
        OnFailure const& onFailure) override;
    void setSSHServerUrl(sl::Url_w_SSH_Auth const& url) override;
    void setHTTPServerUrl(sl::Url const& url) override;
    void setHTTPSServerUrl(sl::Url const& url) override;
    void clearRoutingCache() override;

    sl::Url localSocks5_IP() const override;
    bool isConnected() const override;
    bool isConnecting() const override;
    bool isClosed() const override;
    hx::ErrorID lastError() const override;
    ProxySettings lastUsedProxy() const override;

    // Who makes the gateway connection; set before creation is done (the registration's hook).
    // Without one (or after an empty one) it is makeGatewayConnection; a factory that makes nothing
    // leaves the service UNINITIALIZED.
    void setNetworkFactory(NetworkFactory factory);
    // The program's gateway connection: an sl::SSH_Network given the key file and CA file the
    // settings name; the CA file's certificates become the operator's root of sl::CACertStore (a
    // file that cannot be read is logged and leaves it as it was). Runs on the thread that is to
    // own it.
    static std::unique_ptr<sl::SSH_Net_Interface> makeGatewayConnection();

    // Applies a whole record: address with behaviour and autodetect flag, then the login.
    void set(ProxySettings const& proxy);
    void set(ProxySettings::Addr const& addr, ProxySettings::Behaviour const& behaviour, bool autodetect);
    void set(ProxySettings::Login const& login);
    // The manager's configured proxy and modes, in the service layer's words.
    ProxySettings queryConfiguredConnectionSettings() const;
    // The manager's proxy that worked last (never autodetect, never offroad).
    ProxySettings queryLastUsedProxy() const;

    STATE state() const { return mState; }
    bool hasPendingConnect() const { return mPending; }
    // Whether a disconnect of the standing connection waits for its end.
    bool endAsked() const { return mEndAsked; }
    sl::SSH_Net_Interface* getSSH_Network() const { return mNetwork.get(); }
    sl::ConnectionSettingsManager* getSettingsManager() const { return mManager.get(); }
    // The targets the next attempt hands to the gateway connection.
    sl::Url_w_SSH_Auth const& pendingSSHUrl() const { return mSSHUrl; }
    sl::Url const& pendingHTTPUrl() const { return mHTTPUrl; }
    sl::Url const& pendingHTTPSUrl() const { return mHTTPSUrl; }

protected:
    // Stores and notifies, unless state, error and proxy are what the service reports already.
    void set(STATE state, hx::ErrorID error, ProxySettings const& proxy);
    // Runs `task` on the owner thread later; dropped once the service is gone or shut down.
    void post(std::function<void()> task) const;
    // The same as a value that other threads may keep and call, also after the service is gone.
    std::function<void(std::function<void()>)> poster() const;
    // A callback that does nothing once the service is gone or shut down.
    std::function<void()> guarded(std::function<void()> call) const;
    template <class A> std::function<void(A)> guarded(std::function<void(A)> call) const
    {
        std::weak_ptr<char> life = mLife;
        return [life, call](A value) {
            if (!life.expired())
                call(value);
        };
    }

private:
    void onSSH_NetworkInitialized(hx::ErrorID error);
    void setPendingConnect(sl::Url_w_SSH_Auth const& server, ProxySettings const& proxy, OnSuccess const& onSuccess,
        OnFailure const& onFailure);
    void connectSSH_Network();
    void onSSH_Connected();
    void onSOCKS5PortSuccess(sl::Url const& socks);
    void onFailure(hx::ErrorID error);
    void startAfterEnd();
    void clearPendingConnect();
    void reportSuccess();
    void reportFailure();
    void destroyNetwork();
    void applyToManager(ProxySettings const& wanted, bool setStrategy);

    SmartPtr<hx::threading::ThreadInfo> mOwner;
    // Expires at shutdown: posted tasks and the gateway's reports look at it first.
    std::shared_ptr<char> mLife;
    NetworkFactory mFactory;
    STATE mState = UNINITIALIZED;
    hx::ErrorID mLastError = hx::NoError;
    ProxySettings mLastUsedProxy;
    std::unique_ptr<sl::SSH_Net_Interface> mNetwork;
    SmartPtr<sl::ConnectionSettingsManager> mManager;
    sl::Url mSocks5;
    sl::Url_w_SSH_Auth mSSHUrl;
    sl::Url mHTTPUrl;
    sl::Url mHTTPSUrl;
    ProxySettings mPendingProxy;
    OnSuccess mOnSuccess;
    OnFailure mOnFailure;
    bool mPending = false;
    // A disconnect of the standing connection was asked and its end is not reported yet.
    bool mEndAsked = false;
    // The connect that waited for that end is posted to start.
    bool mStartPosted = false;
};

} // namespace service
