// sl::SSH_Tunnel: the gateway connection over the system's ssh client. connect starts one ssh
// master (sl::SSHProcess) that logs in to the gateway and opens a control socket, waits until the
// socket exists and then watches the master: its end is told to the owner thread as it happens
// (ManagedProcessBase::watchEnd), or found by a look every 200 ms where the master cannot be
// watched. Each local or remote port forwarding asked for starts one slave ssh that reaches the
// gateway through the master's socket, sets up exactly one forwarding and leaves it with the master;
// the tunnel waits (bounded) until the slave's own process has ended and reports the forwarded
// address. A slave still running at the time-out (or when the tunnel goes) is stopped. The loopback
// ports of the local and dynamic (SOCKS5) forwardings are the relay's (sl::OwnUserRelay), which
// passes on connections of our own user only and closes with the connection: a local forwarding's
// ssh listens on a Unix socket inside the master's private folder, a dynamic one needs no slave.
//
// States: NotConnected (0) -> connect, master started -> Connecting (1) -> control socket seen ->
// Connected (2). Connecting -> socket wait fails or times out -> NotConnected, failed(error).
// Connected -> master found ended -> NotConnected, failed(hx_UnknownOsNetworkError). Any ->
// disconnect or exit -> NotConnected, failed(sl_DisconnectByUser). Forwardings only in Connected.
//
// Credentials: the client key comes from setPrivateKey or from the file setPrivateKeyFile names
// (readable by its owner only); with neither, connect fails with sl_WrongSSHTunnelCredentials. The
// gateway's host key must come with the address: without one, connect fails with
// sl_ServerCertificateCorrupted instead of turning host-key checking off. Nothing is compiled in.
//
// Owned by the gateway connection. Every method runs on the owner thread (the thread object that
// constructed it; checked in debug builds) and returns at once; outcomes reach the callbacks on the
// owner thread. The tunnel takes no locks and never blocks on a child: a slave's end and the
// control socket are found by polling, the master's end by its watch.
// A socket wait or alive check belongs to the master it was started for and is dropped once that
// master is gone; nothing pending touches a destroyed tunnel.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"
#include "time/OneShotTimer.h"
#include "transport/SSH_NetworkTypes.h"
#include "transport/Url.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace hx::threading {
class ThreadInfo;
}

namespace sl {

class OwnUserRelay;
class ProxyProperty;
class SSHProcess;

class SSH_Tunnel : public SSH_NetworkTypes, public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    using Done = std::function<void()>;
    using Failed = std::function<void(hx::ErrorID)>;
    using Forwarded = std::function<void(Url const&)>;

    enum State : uint32_t {
        NotConnected = 0,
        Connecting = 1,
        Connected = 2,
    };
    static constexpr unsigned cAliveCheckMs = 200;
    static constexpr unsigned cSlaveTimeoutMs = 120000;
    // The Unix socket ssh listens on for a local forwarding, inside the master's private folder,
    // followed by its loopback port.
    static constexpr char const* cLocalSocketPrefix = "vorna_Local_";

    SSH_Tunnel();
    // Cuts the connections and stops the master without calling back.
    ~SSH_Tunnel() override;

    // done(NoError) when the ssh program exists, else done(hx_FileDoesNotExists).
    void init(Failed const& done);
    // shutdown(sl_DisconnectByUser), then done().
    void exit(Done const& done);
    // connected() once the master's control socket exists; failed(error) for any failure then or
    // later while this connection lasts.
    void connect(Url_w_SSH_Auth const& address, ProxyProperty const& proxy, Done const& connected, Failed const& failed,
        unsigned timeoutMs);
    void disconnect();
    // The client key for later connects, as PEM text; it takes precedence over the key file.
    void setPrivateKey(std::string const& key);
    // The file a setting names that holds the client key; read at each connect.
    void setPrivateKeyFile(std::string const& path);
    std::string const& privateKeyFile() const { return mPrivateKeyFile; }

    // forwarded("127.0.0.1:port") with a free local port leading to target as seen from the gateway.
    void addLocalPortForwarding(Url const& target, Forwarded const& forwarded, Failed const& failed);
    // forwarded(target with server remoteHost and the granted gateway-side port), retried on fresh
    // ports while attempts remain.
    void addRemotePortForwarding(Url const& target, std::string const& remoteHost, Forwarded const& forwarded,
        Failed const& failed, int attempts);
    // forwarded("127.0.0.1:port") with a free local SOCKS5 port.
    void addDynamicPortForwarding(Forwarded const& forwarded, Failed const& failed);

    // The first error since the last connect.
    hx::ErrorID lastError() const { return mLastError; }
    uint32_t state() const { return mState; }
    bool isConnected() const { return mState == Connected; }

private:
    struct AddRemotePortForwaringCall {
        Url mTarget;
        Url mRemoteAddress;
        Forwarded mForwarded;
        Failed mFailed;
        int mAttemptsLeft = 0;
    };
    // Slaves are kept by id until their completion has run, so that every slave is stopped and
    // deleted on the owner thread, whatever timer or task last referred to it.
    using SlaveId = uint64_t;

    void post(Failed const& failed, hx::ErrorID error) const;
    void fail(Failed const& failed, hx::ErrorID error);
    // The key for a new master; sl_WrongSSHTunnelCredentials when none is set or the file is refused.
    hx::ErrorID clientKey(std::string* key) const;

    void shutdown(hx::ErrorID reason);
    // waitUntilNotAsync on the owner thread; once the tunnel is gone, its check answers hx_Quit (the
    // wait ends) and done is dropped.
    void pollOnOwner(std::function<void(hx::ErrorID*)> const& check, hx::ErrorID waitFor, unsigned timeoutMs,
        std::function<void(hx::ErrorID)> const& done);
    void waitForControlSocketAsync(unsigned timeoutMs, Done const& connected);
    void controlSocketExists(hx::ErrorID* out, uint64_t master) const;
    void onControlSocketSocketCameToExistance(hx::ErrorID error, Done const& connected, uint64_t master);
    void armAliveCheck();
    void checkMasterAlive(uint64_t master);
    bool isCurrentMaster(uint64_t master) const;

    void addLocalOrDynamic(bool dynamic, Url const* target, Forwarded const& forwarded, Failed const& failed);
    int findNextIpv4ListeningPort(int start) const;
    std::unique_ptr<SSHProcess> prepareSlave() const;
    // Keeps the started slave and calls done on its end (or time-out) with the slave handed over.
    void waitForSlaveEnd(
        std::unique_ptr<SSHProcess> slave, std::function<void(hx::ErrorID, std::unique_ptr<SSHProcess>)> const& done);
    void slaveTerminated(hx::ErrorID* out, SlaveId slave) const;
    void onAddLocalPortForwardingChildExecuted(hx::ErrorID error, SSHProcess const& slave, Url const& address,
        Forwarded const& forwarded, Failed const& failed, uint64_t master);
    void forwardingReady(Url const& address, Forwarded const& forwarded, bool dynamic);
    void onAddRemotePortForwardingChildExecuted(
        hx::ErrorID error, SSHProcess const& slave, AddRemotePortForwaringCall const& call);
    int randomRemotePort();

    SmartPtr<hx::threading::ThreadInfo> mOwnerThread;
    // Expires with the tunnel: queued tasks and timers look at it before touching the tunnel.
    std::shared_ptr<char> mLife;
    Failed mConnectionFailed;
    Failed mRemoteForwardingFailed;
    hx::ErrorID mLastError = hx::NoError;
    uint32_t mState = NotConnected;
    int mNextLocalPort = cDefaultLocalListenPort;
    int mNextSocksPort = cDefaultLocalSocksPort;
    std::map<std::string, int> mRemotePorts;
    std::string mPrivateKey;
    std::string mPrivateKeyFile;
    std::unique_ptr<SSHProcess> mMaster;
    // The loopback ports of the local and dynamic forwardings; goes with the connection.
    std::unique_ptr<OwnUserRelay> mRelay;
    std::map<SlaveId, std::unique_ptr<SSHProcess>> mSlaves;
    SlaveId mNextSlaveId = 0;
    // Names the master of the current connect; waits and checks remember the one they were made for.
    uint64_t mMasterSerial = 0;
    // The next look at the connected master; ends with it.
    hx::time::OneShotTimer mAliveCheck;
    std::mt19937 mRemotePortDraw;
};

} // namespace sl
