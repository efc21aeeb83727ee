// sl::SSH_Network: the program's one connection to the service's gateway. It owns the SSH tunnel
// (the system's ssh client, which carries every forwarding) and the HTTP tunnel host (a local
// entry that leads to the gateway over HTTPS or HTTP requests). connect runs the connect state
// machine below, which decides which road to the gateway is tried when; whatever the road, the
// result is one ssh connection. The coarse public state (DISCONNECTED, CONNECTING, CONNECTED)
// follows the inner states; the history base records every inner state entered.
//
// Inner states and their roads (each transition: public state, last error, history, action):
//   Idle -> ConnectMain -> ConnectOverSSH_Tunnel -> OnConnectSuccess                  (direct)
//   ConnectOverSSH_Tunnel -> OnConnectOverSSH_TunnelFailure -> TryStartHTTPS_Detection
//     -> FindAlternativeHTTPS_Route -> OnFoundAlternativeHTTPS_Route -> ConnectMain  (other proxy)
//     -> OnFoundNoAlternativeHTTPS_Route -> TryEstablishHTTPS_Tunnel -> EstablishHTTPS_Tunnel
//   TryEtablishHTTP_Tunnel -> FindAlternativeHTTP_Route -> OnFound(No)AlternativeHTTP_Route
//     -> EstablishHTTP_Tunnel
//   Establish*_Tunnel -> OnTunnelStarted (ssh through the entry) -> OnConnectSuccess
//   a tunnel's or its ssh's failure -> OnStart*_TunnelFinallyFailed, decided by the last report of
//     the two -> TryEtablishHTTP_Tunnel, RetryConnect -> ConnectMain (at most three times while
//     the HTTP tunnel fails to connect), OnDisconnected or OnConnectFailed.
//   Any report while a disconnect is requested -> OnDisconnected with sl_DisconnectByUser.
//
// Threads: made and used on one thread object, its owner thread (checked in debug builds); every
// transition runs there. The route search runs on the connection-settings worker and the tunnel
// client on the HTTP tunnel's thread; their reports come back as posted tasks, which do nothing
// once the object is gone. Takes no locks. Owned by the network-connection service, which calls
// exit and waits for its done before deleting it. After exit nothing starts again.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"
#include "transport/SSH_Net_Interface.h"
#include "transport/SSH_NetworkHistory.h"
#include "transport/detection/ConnectionSettingsManager.h"
#include "transport/detection/ProxyProperty.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hx::threading {
class ThreadInfo;
}

namespace sl {

class HTTP_Tunnel;
class SSH_Tunnel;

class SSH_Network : public SSH_Net_Interface,
                    public hx::delegate::CallBack,
                    public hx::smart_ptr::Obj,
                    public hx::SingleThreadPolicy,
                    public SSH_NetworkHistory {
public:
    // The connect attempt that made the latest transition.
    struct ConnectionProperties {
        Url_w_SSH_Auth mSSH_Url;
        Url mHTTP_Url;
        Url mHTTPS_Url;
        Url mTunnelEntryUrl;
        ProxyProperty mProxy;
    };

    // The record of one connect, shared by the connect and every continuation it hands out.
    class ConnectionArgsAndState : public hx::smart_ptr::Obj {
    public:
        ConnectionArgsAndState(Url_w_SSH_Auth const& ssh, Url const& http, Url const& https, ProxyProperty const& proxy,
            Done const& connected, Failed const& failed, uint64_t deadline);
        ~ConnectionArgsAndState() override = default;

        Url_w_SSH_Auth mSSH_Url;
        Url mHTTPS_Url;
        Url mHTTP_Url;
        Url mTunnelEntryUrl;
        ProxyProperty mProxy;
        Done mOnConnected;
        Failed mOnFailed;
        uint64_t mDeadline;
        // The activities of this connect still running ("EstablishHTTP_Tunnel", "ConnectOverSSH_Tunnel").
        hx::delegate::SyncStrands mStrands;
        int32_t mHTTPS_DetectionStarted = 0;
        bool mAlternativeHTTPS_RouteFound = false;
        int mRetryCount = 0;
        bool mConnected = false;
        // Which connect this is; only the newest one's reports steer the machine.
        uint64_t mSerial = 0;
    };
    using Args = SmartPtr<ConnectionArgsAndState>;

    // Connection modes: ssh straight or through a proxy; the HTTP tunnel's.
    static constexpr CONNECTION_MODI cSSH_Modes = MODI_FOR_HTTPS;
    static constexpr CONNECTION_MODI cHTTP_Modes = MODI_FOR_HTTP;
    static constexpr unsigned cDirectAttemptCapMs = 4000;
    static constexpr unsigned cTunnelAttemptCapMs = 12000;
    static constexpr int cMaxRetries = 3;
    static constexpr int cRemoteForwardingAttempts = 50;
    static char const* const cTunnelDestination;
    static char const* const cStrandTunnel;
    static char const* const cStrandSSH_OverTunnel;

    // Error classes that steer the machine.
    static std::vector<hx::ErrorID> const cErrorMeansNeedUserInputOrDecision;
    static std::vector<hx::ErrorID> const cErrorMeansNeedProxyLogin;
    static std::vector<hx::ErrorID> const cErrorMeansSSH_ConnectProblem;
    static std::vector<hx::ErrorID> const cErrorMeansSSH_AuthProblem;
    static bool errorMeansNeedUserInputOrDecision(hx::ErrorID error);
    static bool errorMeansNeedProxyLogin(hx::ErrorID error);
    static bool errorMeansSSH_ConnectProblem(hx::ErrorID error);
    static bool errorMeansSSH_AuthProblem(hx::ErrorID error);

    SSH_Network();
    // Cuts every pending report; the tunnels go without their exit (exit must have run first).
    ~SSH_Network() override;
    SSH_Network(SSH_Network const&) = delete;
    SSH_Network& operator=(SSH_Network const&) = delete;

    void init(ConnectionSettingsManager& manager, Failed const& done) override;
    void exit(Done const& done) override;
    void connect(Url_w_SSH_Auth const& ssh, Url const& http, Url const& https, Done const& connected,
        Failed const& failed, unsigned timeoutMs) override;
    void disconnect() override;
    void addLocalPortForwarding(Url const& target, Forwarded const& forwarded, Failed const& failed) override;
    void addRemotePortForwarding(
        Url const& target, std::string const& remoteHost, Forwarded const& forwarded, Failed const& failed) override;
    void addDynamicPortForwarding(Forwarded const& forwarded, Failed const& failed) override;
    hx::delegate::signal0<void>& notifyChangeSignal() override;
    CONNECTION_STATE state() const override;
    bool isConnected() const override;
    bool isConnecting() const override;
    bool isDisconnected() const override;
    hx::ErrorID lastError() const override;

    // The settings that reach the tunnels: the file with the ssh client key, and the CA bundle an
    // HTTPS tunnel checks the gateway against (empty: the system's CAs).
    void setClientKeyFile(std::string const& path);
    void setTunnelCAFile(std::string const& path);
    std::string clientKeyFile() const;
    std::string tunnelCAFile() const;

    hx::ErrorID lastHTTP_TunnelError() const;
    ConnectionProperties lastConnectionProperties() const;
    void userRequestsDisconnect() { mDisconnectRequested = true; }
    bool userRequestedDisconnect() const { return mDisconnectRequested; }
    void clearDisconnectRequest() { mDisconnectRequested = false; }
    void tryStopDetection();
    void tryStopSSH_Tunnel();
    void tryStopHTTP_Tunnel(hx::ErrorID reason);
    bool isSSH_TunnelConnected() const;
    ProxyProperty appWideProxy() const;
    bool appWideAllowed(CONNECTION_MODI modes) const;
    void set(ConnectionSettingsManager* manager) { mConnectionSettings = manager; }
    void set(hx::ErrorID error) { mLastError = error; }
    void set(CONNECTION_STATE state);
    void merge(hx::ErrorID error);
    ConnectionSettingsManager* connectionSettings() const { return mConnectionSettings; }

    // The connect state machine; every member runs on the owner thread.
    void handleStateTransition(hx::ErrorID error, ConnectState from, ConnectState to, Args const& args);
    void gotoState(ConnectState to, hx::ErrorID error, ConnectState from, Args const& args)
    {
        handleStateTransition(error, from, to, args);
    }
    void makeTransition(hx::ErrorID error, ConnectState from, ConnectState to, Args const& args);
    void deriveAndSetMainState(ConnectState to);
    void determineAndUpdateLastError(hx::ErrorID error, ConnectState to);
    void connectOverSSH_Tunnel(Url_w_SSH_Auth const& address, ProxyProperty const& proxy, Done const& connected,
        Failed const& failed, uint64_t deadline, unsigned capMs);
    void findAlternativeRoute(Url const& url, ProxyProperty& proxyOut, ProxyProperty const& currentProxy,
        CONNECTION_MODI modes, Done const& found, Failed const& notFound);
    static void interpretResultProxySearch(Routes2Server const& routes, hx::ErrorID error, ProxyProperty& proxyOut,
        ProxyProperty const& currentProxy, Done const& found, Failed const& notFound);
    void establishHTTP_Tunnel(Url& entryOut, Url const& gatewayUrl, Url const& destination, ProxyProperty const& proxy,
        Done const& started, Failed const& failed);
    static void copyAndForewardUrlEvent(Url const& entry, Url& entryOut, Done const& started);

    // The history's route of a connect record.
    using SSH_NetworkHistory::createRouteFrom;
    using SSH_NetworkHistory::logRoute;
    static Route createRouteFrom(Args const& args);
    void logRoute(Args const& args);

private:
    void startConnectStateMachine(Args const& args);
    void onFinallyFailed(hx::ErrorID error, ConnectState from, ConnectState to, Args const& args);
    void reportEnd(ConnectState to, Args const& args);
    // Continuations that make the next transition on the owner thread (at once when called there),
    // or nothing once the object is gone.
    Done successTo(ConnectState from, ConnectState to, Args const& args);
    Failed failureTo(ConnectState from, ConnectState to, Args const& args);
    void onOwner(std::function<void()> const& call);
    // Milliseconds until the deadline, 0 once it has passed.
    static unsigned left(uint64_t deadline);

    std::unique_ptr<SSH_Tunnel> mSSH_Tunnel;
    std::unique_ptr<HTTP_Tunnel> mHTTP_Tunnel;
    CONNECTION_STATE mState = DISCONNECTED;
    SmartPtr<ConnectionSettingsManager::DetectionJobInterface> mDetectionJob;
    ConnectionSettingsManager* mConnectionSettings = nullptr;
    bool mDisconnectRequested = false;
    bool mExited = false;
    uint64_t mConnectSerial = 0;
    hx::ErrorID mLastError = hx::NoError;
    ConnectionProperties mLastConnectionProperties;
    hx::delegate::signal0<void> mChangeSignal;
    SmartPtr<hx::threading::ThreadInfo> mOwnerThread;
    // Expires with the object: pending reports look at it first.
    std::shared_ptr<char> mLife = std::make_shared<char>();
};

} // namespace sl
