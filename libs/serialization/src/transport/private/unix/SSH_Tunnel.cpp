#include "transport/private/unix/SSH_Tunnel.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "threading/Post.h"
#include "threading/unix/unix_tools.h"
#include "time/Time.h"
#include "transport/detection/ProxyProperty.h"
#include "transport/private/unix/OwnUserRelay.h"
#include "transport/private/unix/SSH_ClientKey.h"
#include "unix/SSHProcess.h"

#include <unistd.h>

#include <ostream>

namespace sl {

namespace {

bool announcesProxy(PROXY_PROPERTIES behaviour)
{
    return (unsigned(behaviour) & (HAS_PROXY | UNKNOWN_PROPERTIES)) == HAS_PROXY;
}

} // namespace

SSH_Tunnel::SSH_Tunnel()
    : mOwnerThread(hx::threading::currentThreadInfo())
    , mLife(std::make_shared<char>())
    , mRemotePortDraw(std::random_device {}())
{
}

SSH_Tunnel::~SSH_Tunnel()
{
    disconnect_all();
    mRelay.reset();
    mSlaves.clear();
    mMaster.reset();
}

void SSH_Tunnel::post(Failed const& failed, hx::ErrorID error) const
{
    if (!failed)
        return;
    std::function<void()> call = [failed, error] { failed(error); };
    hx::threading::post2thread(mOwnerThread, new hx::delegate::FunctorBox<std::function<void()>>(call));
}

void SSH_Tunnel::fail(Failed const& failed, hx::ErrorID error)
{
    hx::merge(&mLastError, error);
    post(failed, error);
}

void SSH_Tunnel::init(Failed const& done)
{
    checkThread("SSH_Tunnel::init");
    if (access(SSHProcess::cExecutable, X_OK) == 0) {
        post(done, hx::NoError);
        return;
    }
    HX_LOG(LogError) << "Could not find ssh process!" << std::endl;
    post(done, hx::hx_FileDoesNotExists);
}

void SSH_Tunnel::exit(Done const& done)
{
    checkThread("SSH_Tunnel::exit");
    shutdown(hx::sl_DisconnectByUser);
    if (done)
        hx::threading::post2thread(mOwnerThread, new hx::delegate::FunctorBox<std::function<void()>>(done));
}

void SSH_Tunnel::setPrivateKey(std::string const& key)
{
    checkThread("SSH_Tunnel::setPrivateKey");
    mPrivateKey = key;
}

void SSH_Tunnel::setPrivateKeyFile(std::string const& path)
{
    checkThread("SSH_Tunnel::setPrivateKeyFile");
    mPrivateKeyFile = path;
}

hx::ErrorID SSH_Tunnel::clientKey(std::string* key) const
{
    if (!mPrivateKey.empty()) {
        *key = mPrivateKey;
        return hx::NoError;
    }
    return readClientKeyFile(mPrivateKeyFile, key);
}

void SSH_Tunnel::connect(Url_w_SSH_Auth const& address, ProxyProperty const& proxy, Done const& connected,
    Failed const& failed, unsigned timeoutMs)
{
    checkThread("SSH_Tunnel::connect");
    mLastError = hx::NoError;
    if (mMaster) {
        HX_LOG(LogError) << "There is already one connection/something is connecting" << std::endl;
        fail(failed, hx::sl_WrongState);
        return;
    }
    if (announcesProxy(proxy.mBehaviour)) {
        fail(failed, hx::sl_UnsupportedProxyAuthType);
        return;
    }
    std::string key;
    if (hx::ErrorID refused = clientKey(&key)) {
        fail(failed, refused);
        return;
    }
    // Without the gateway's key, anyone on the road could pose as the gateway.
    if (address.mServerHostKey.empty()) {
        HX_LOG(LogError) << "No host key known for the gateway " << address.server() << std::endl;
        fail(failed, hx::sl_ServerCertificateCorrupted);
        return;
    }
    mMaster = std::make_unique<SSHProcess>();
    ++mMasterSerial;
    mMaster->mPrivateKey = key;
    mMaster->mServerPublicKey = address.mServerHostKey;
    mMaster->mNoHostIpCheck = true;
    mMaster->mControlMaster = true;
    mMaster->mHost = address.server();
    mMaster->mPort = address.getPortAsInt();
    mMaster->mUser = address.login();
    if (hx::ErrorID started = mMaster->run()) {
        // Nothing runs: the next connect starts afresh.
        mMaster.reset();
        fail(failed, started);
        return;
    }
    mState = Connecting;
    mConnectionFailed = failed;
    waitForControlSocketAsync(timeoutMs, connected);
}

void SSH_Tunnel::disconnect()
{
    checkThread("SSH_Tunnel::disconnect");
    hx::merge(&mLastError, hx::sl_DisconnectByUser);
    shutdown(hx::sl_DisconnectByUser);
}

void SSH_Tunnel::shutdown(hx::ErrorID reason)
{
    mAliveCheck.stop();
    mRelay.reset();
    mMaster.reset();
    if (mConnectionFailed) {
        post(mConnectionFailed, reason);
        mConnectionFailed = nullptr;
    }
    if (mRemoteForwardingFailed) {
        post(mRemoteForwardingFailed, reason);
        mRemoteForwardingFailed = nullptr;
    }
    mNextLocalPort = cDefaultLocalListenPort;
    mNextSocksPort = cDefaultLocalSocksPort;
    mState = NotConnected;
}

bool SSH_Tunnel::isCurrentMaster(uint64_t master) const
{
    return mMaster && master == mMasterSerial;
}

void SSH_Tunnel::pollOnOwner(std::function<void(hx::ErrorID*)> const& check, hx::ErrorID waitFor, unsigned timeoutMs,
    std::function<void(hx::ErrorID)> const& done)
{
    std::weak_ptr<char> life = mLife;
    hx::threading::unix_tools::waitUntilNotAsync(
        mOwnerThread,
        [life, check](hx::ErrorID* out) {
            if (!life.expired())
                check(out);
        },
        waitFor, hx::time::time_ms() + timeoutMs,
        [life, done](hx::ErrorID error) {
            if (!life.expired())
                done(error);
        });
}

void SSH_Tunnel::waitForControlSocketAsync(unsigned timeoutMs, Done const& connected)
{
    uint64_t const master = mMasterSerial;
    pollOnOwner([this, master](hx::ErrorID* out) { controlSocketExists(out, master); }, hx::hx_FileDoesNotExists,
        timeoutMs,
        [this, master, connected](
            hx::ErrorID error) { onControlSocketSocketCameToExistance(error, connected, master); });
}

void SSH_Tunnel::controlSocketExists(hx::ErrorID* out, uint64_t master) const
{
    if (!isCurrentMaster(master)) {
        *out = hx::hx_ProcessDoesNotExists;
        return;
    }
    if (mMaster->wait(true) == hx::hx_ServiceAlreadyRunning) {
        *out = mMaster->controlSocketExists();
        return;
    }
    hx::ErrorID named = mMaster->sshError();
    *out = named != hx::NoError && named != hx::hx_FileDoesNotExists ? named : hx::hx_ProcessDoesNotExists;
}

void SSH_Tunnel::onControlSocketSocketCameToExistance(hx::ErrorID error, Done const& connected, uint64_t master)
{
    // A wait left over from an ended connection must not act on a newer master.
    if (!isCurrentMaster(master))
        return;
    if (error != hx::NoError) {
        hx::merge(&mLastError, error);
        shutdown(error);
        return;
    }
    mState = Connected;
    armAliveCheck();
    if (connected)
        connected();
}

void SSH_Tunnel::armAliveCheck()
{
    uint64_t const master = mMasterSerial;
    // The watch goes with the master, before a destroyed tunnel could be reached.
    if (mMaster->watchEnd([this, master] { checkMasterAlive(master); }))
        return;
    mAliveCheck.start(
        cAliveCheckMs, [this, master] { checkMasterAlive(master); }, "SSH_Tunnel alive check");
}

void SSH_Tunnel::checkMasterAlive(uint64_t master)
{
    if (!isCurrentMaster(master) || mState != Connected)
        return;
    if (mMaster->wait(true) == hx::hx_ServiceAlreadyRunning) {
        armAliveCheck();
        return;
    }
    // Whatever the master wrote, the connection that was up is lost.
    shutdown(hx::hx_UnknownOsNetworkError);
    hx::merge(&mLastError, hx::hx_UnknownOsNetworkError);
}

int SSH_Tunnel::findNextIpv4ListeningPort(int start) const
{
    return hx::threading::unix_tools::findNextIpv4ListeningPort(start, cHighestRemoteListenPort);
}

std::unique_ptr<SSHProcess> SSH_Tunnel::prepareSlave() const
{
    auto slave = std::make_unique<SSHProcess>();
    slave->setControlSocketPath(mMaster->controlSocketPath());
    slave->mHost = mMaster->mHost;
    slave->mBackground = true;
    return slave;
}

void SSH_Tunnel::addLocalPortForwarding(Url const& target, Forwarded const& forwarded, Failed const& failed)
{
    checkThread("SSH_Tunnel::addLocalPortForwarding");
    addLocalOrDynamic(false, &target, forwarded, failed);
}

void SSH_Tunnel::addDynamicPortForwarding(Forwarded const& forwarded, Failed const& failed)
{
    checkThread("SSH_Tunnel::addDynamicPortForwarding");
    addLocalOrDynamic(true, nullptr, forwarded, failed);
}

void SSH_Tunnel::addLocalOrDynamic(bool dynamic, Url const* target, Forwarded const& forwarded, Failed const& failed)
{
    if (mState != Connected) {
        post(failed, hx::sl_WrongState);
        return;
    }
    int port = findNextIpv4ListeningPort(dynamic ? mNextSocksPort : mNextLocalPort);
    if (port == -1) {
        HX_LOG(LogError) << "Cannot allocate a new free port" << std::endl;
        post(failed, hx::sl_AddrInUse);
        return;
    }
    Url const address = Url::createFromServerAndPort("127.0.0.1", unsigned(port));
    uint64_t const master = mMasterSerial;
    // ssh cannot tell who connects to a forwarding: the relay takes the loopback port for our own
    // user only.
    if (!mRelay)
        mRelay = std::make_unique<OwnUserRelay>();
    if (dynamic) {
        // A slave cannot give the master a dynamic forwarding on a Unix socket: the relay answers
        // SOCKS itself and opens each target through the master's control socket.
        if (hx::ErrorID refused = mRelay->listen(port, OwnUserRelay::Kind::Socks, mMaster->controlSocketPath())) {
            post(failed, refused);
            return;
        }
        std::weak_ptr<char> life = mLife;
        std::function<void()> ready = [this, life, address, forwarded, failed, master] {
            if (life.expired())
                return;
            if (!isCurrentMaster(master)) {
                if (failed)
                    failed(hx::sl_WrongState);
                return;
            }
            forwardingReady(address, forwarded, true);
        };
        hx::threading::post2thread(mOwnerThread, new hx::delegate::FunctorBox<std::function<void()>>(ready));
        return;
    }
    // ssh listens inside the master's private folder, where no other user may enter.
    std::string const socketPath = mMaster->privateFolder() + "/" + cLocalSocketPrefix + std::to_string(port);
    if (hx::ErrorID refused = mRelay->listen(port, OwnUserRelay::Kind::Local, socketPath)) {
        post(failed, refused);
        return;
    }
    std::unique_ptr<SSHProcess> slave = prepareSlave();
    slave->mLocal = { SSHProcess::ListeningSetting::unixSocket(socketPath), target->server(), target->getPortAsInt() };
    if (slave->run() != hx::NoError) {
        mRelay->close(port);
        post(failed, hx::threading::cStartFailed);
        return;
    }
    waitForSlaveEnd(std::move(slave),
        [this, address, forwarded, failed, master](hx::ErrorID error, std::unique_ptr<SSHProcess> ended) {
            onAddLocalPortForwardingChildExecuted(error, *ended, address, forwarded, failed, master);
        });
}

void SSH_Tunnel::waitForSlaveEnd(
    std::unique_ptr<SSHProcess> slave, std::function<void(hx::ErrorID, std::unique_ptr<SSHProcess>)> const& done)
{
    SlaveId const id = ++mNextSlaveId;
    mSlaves[id] = std::move(slave);
    pollOnOwner([this, id](hx::ErrorID* out) { slaveTerminated(out, id); }, hx::hx_ServiceAlreadyRunning,
        cSlaveTimeoutMs,
        [this, id, done](hx::ErrorID error) {
            auto kept = mSlaves.find(id);
            std::unique_ptr<SSHProcess> ended = std::move(kept->second);
            mSlaves.erase(kept);
            done(error, std::move(ended));
        });
}

void SSH_Tunnel::slaveTerminated(hx::ErrorID* out, SlaveId slave) const
{
    *out = mMaster ? mSlaves.at(slave)->wait(true) : hx::sl_WrongState;
}

void SSH_Tunnel::onAddLocalPortForwardingChildExecuted(hx::ErrorID error, SSHProcess const& slave, Url const& address,
    Forwarded const& forwarded, Failed const& failed, uint64_t master)
{
    if (error == hx::NoError && slave.exitCode() >= 2) {
        error = slave.sshError();
        if (error == hx::NoError)
            error = hx::hx_UnknownOsNetworkError;
    }
    if (error != hx::NoError) {
        // A newer connection's relay may listen on the same port by now.
        if (isCurrentMaster(master) && mRelay)
            mRelay->close(address.getPortAsInt());
        if (failed)
            failed(error);
        return;
    }
    forwardingReady(address, forwarded, false);
}

void SSH_Tunnel::forwardingReady(Url const& address, Forwarded const& forwarded, bool dynamic)
{
    HX_LOG(LogProfile) << "Local or Dynamic port forwarding ready " << address.port() << std::endl;
    int next = address.getPortAsInt() + 1;
    (dynamic ? mNextSocksPort : mNextLocalPort) = next;
    if (forwarded)
        forwarded(address);
}

int SSH_Tunnel::randomRemotePort()
{
    return std::uniform_int_distribution<int>(cLowestRemoteListenPort, cHighestRemoteListenPort - 1)(mRemotePortDraw);
}

void SSH_Tunnel::addRemotePortForwarding(
    Url const& target, std::string const& remoteHost, Forwarded const& forwarded, Failed const& failed, int attempts)
{
    checkThread("SSH_Tunnel::addRemotePortForwarding");
    if (mState != Connected) {
        post(failed, hx::sl_WrongState);
        return;
    }
    auto remembered = mRemotePorts.find(target.toString());
    int port = remembered != mRemotePorts.end() ? remembered->second : randomRemotePort();
    if (port < 0) {
        HX_LOG(LogError) << "Do not have a remote port" << std::endl;
        post(failed, hx::sl_AddrInUse);
        return;
    }
    std::unique_ptr<SSHProcess> slave = prepareSlave();
    slave->mRemote = { { remoteHost, port }, target.server(), target.getPortAsInt() };
    if (slave->run() != hx::NoError) {
        post(failed, hx::threading::cStartFailed);
        return;
    }
    AddRemotePortForwaringCall call { target, target, forwarded, failed, attempts };
    call.mRemoteAddress.setServer(remoteHost);
    call.mRemoteAddress.setPort(unsigned(port));
    mRemoteForwardingFailed = failed;
    waitForSlaveEnd(std::move(slave), [this, call](hx::ErrorID error, std::unique_ptr<SSHProcess> ended) {
        onAddRemotePortForwardingChildExecuted(error, *ended, call);
    });
}

void SSH_Tunnel::onAddRemotePortForwardingChildExecuted(
    hx::ErrorID error, SSHProcess const& slave, AddRemotePortForwaringCall const& call)
{
    if (error != hx::NoError) {
        if (call.mFailed)
            call.mFailed(error);
        return;
    }
    std::string const key = call.mTarget.toString();
    if (slave.exitCode() < 2) {
        mRemotePorts[key] = call.mRemoteAddress.getPortAsInt();
        if (call.mForwarded)
            call.mForwarded(call.mRemoteAddress);
        return;
    }
    mRemotePorts.erase(key);
    hx::ErrorID failure = slave.sshError();
    if (failure == hx::NoError)
        failure = hx::hx_UnknownOsNetworkError;
    if (call.mAttemptsLeft > 1) {
        HX_LOG(LogProfile) << "Remote failed with " << failure << " trying again, attempts=" << call.mAttemptsLeft
                           << std::endl;
        addRemotePortForwarding(
            call.mTarget, call.mRemoteAddress.server(), call.mForwarded, call.mFailed, call.mAttemptsLeft - 1);
        return;
    }
    HX_LOG(LogProfile) << "Remote failed with " << failure << " too often, will fail now" << std::endl;
    if (call.mFailed)
        call.mFailed(failure);
}

} // namespace sl
