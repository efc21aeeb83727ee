#include "transport/SSH_Network.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "threading/Post.h"
#include "threading/Thread.h"
#include "time/Time.h"
#include "transport/HTTP_Tunnel.h"
#include "transport/private/unix/SSH_Tunnel.h"

#include <pthread.h>

namespace sl {

namespace {

void postTo(SmartPtr<hx::threading::ThreadInfo> const& thread, std::function<void()> const& call)
{
    hx::threading::post2thread(thread, new hx::delegate::FunctorBox<std::function<void()>>(call));
}

} // namespace

SSH_Network::ConnectionArgsAndState::ConnectionArgsAndState(Url_w_SSH_Auth const& ssh, Url const& http,
    Url const& https, ProxyProperty const& proxy, Done const& connected, Failed const& failed, uint64_t deadline)
    : mSSH_Url(ssh)
    , mHTTPS_Url(https)
    , mHTTP_Url(http)
    , mProxy(proxy)
    , mOnConnected(connected)
    , mOnFailed(failed)
    , mDeadline(deadline)
{
}

SSH_Network::SSH_Network()
    : mSSH_Tunnel(std::make_unique<SSH_Tunnel>())
    , mHTTP_Tunnel(std::make_unique<HTTP_Tunnel>())
    , mOwnerThread(hx::threading::currentThreadInfo())
{
}

SSH_Network::~SSH_Network()
{
    mLife.reset();
    disconnect_all();
}

void SSH_Network::onOwner(std::function<void()> const& call)
{
    std::weak_ptr<char> life = mLife;
    postTo(mOwnerThread, [life, call] {
        if (!life.expired())
            call();
    });
}

void SSH_Network::init(ConnectionSettingsManager& manager, Failed const& done)
{
    checkThread("SSH_Network::init");
    if (mExited) {
        HX_LOG(LogError) << "SSH_Network has exited; init refused." << std::endl;
        onOwner([done] {
            if (done)
                done(hx::sl_ObjectIsFinishing);
        });
        return;
    }
    mConnectionSettings = &manager;
    set(DISCONNECTED);
    mLastError = hx::NoError;
    mSSH_Tunnel->init(done);
    mHTTP_Tunnel->init();
}

void SSH_Network::exit(Done const& done)
{
    checkThread("SSH_Network::exit");
    if (mExited) {
        onOwner([done] {
            if (done)
                done();
        });
        return;
    }
    // A connect under way ends as on disconnect, so none of its next steps starts anything again.
    disconnect();
    mExited = true;
    std::weak_ptr<char> life = mLife;
    mSSH_Tunnel->exit([this, life, done] {
        if (!life.expired())
            mHTTP_Tunnel->exit(done);
    });
}

void SSH_Network::connect(Url_w_SSH_Auth const& ssh, Url const& http, Url const& https, Done const& connected,
    Failed const& failed, unsigned timeoutMs)
{
    checkThread("SSH_Network::connect");
    if (mExited || !mConnectionSettings) {
        hx::ErrorID refused = mExited ? hx::sl_ObjectIsFinishing : hx::hx_NotInitialized;
        HX_LOG(LogError) << "SSH_Network refuses connect: " << refused << std::endl;
        onOwner([failed, refused] {
            if (failed)
                failed(refused);
        });
        return;
    }
    Args args(new ConnectionArgsAndState(
        ssh, http, https, appWideProxy(), connected, failed, hx::time::time_ms() + timeoutMs));
    startConnectStateMachine(args);
}

void SSH_Network::startConnectStateMachine(Args const& args)
{
    if (!isDisconnected()) {
        HX_LOG(LogError) << "SSH_Network is in wrong state for calling connect." << std::endl;
        // The running connect goes on; the refused caller hears of it, else it would wait for ever.
        Failed const failed = args->mOnFailed;
        onOwner([failed] {
            if (failed)
                failed(hx::sl_WrongState);
        });
        return;
    }
    clearDisconnectRequest();
    args->mSerial = ++mConnectSerial;
    handleStateTransition(hx::NoError, Idle, ConnectMain, args);
}

void SSH_Network::disconnect()
{
    checkThread("SSH_Network::disconnect");
    userRequestsDisconnect();
    tryStopDetection();
    tryStopSSH_Tunnel();
    tryStopHTTP_Tunnel(hx::sl_DisconnectByUser);
}

void SSH_Network::tryStopDetection()
{
    checkThread("SSH_Network::tryStopDetection");
    if (!mDetectionJob)
        return;
    if (mConnectionSettings)
        mConnectionSettings->stopIdentification(mDetectionJob);
    mDetectionJob = nullptr;
}

void SSH_Network::tryStopSSH_Tunnel()
{
    mSSH_Tunnel->disconnect();
}

void SSH_Network::tryStopHTTP_Tunnel(hx::ErrorID reason)
{
    mHTTP_Tunnel->stop(reason);
}

void SSH_Network::addLocalPortForwarding(Url const& target, Forwarded const& forwarded, Failed const& failed)
{
    checkThread("SSH_Network::addLocalPortForwarding");
    mSSH_Tunnel->addLocalPortForwarding(target, forwarded, failed);
}

void SSH_Network::addRemotePortForwarding(
    Url const& target, std::string const& remoteHost, Forwarded const& forwarded, Failed const& failed)
{
    checkThread("SSH_Network::addRemotePortForwarding");
    mSSH_Tunnel->addRemotePortForwarding(target, remoteHost, forwarded, failed, cRemoteForwardingAttempts);
}

void SSH_Network::addDynamicPortForwarding(Forwarded const& forwarded, Failed const& failed)
{
    checkThread("SSH_Network::addDynamicPortForwarding");
    mSSH_Tunnel->addDynamicPortForwarding(forwarded, failed);
}

hx::delegate::signal0<void>& SSH_Network::notifyChangeSignal()
{
    return mChangeSignal;
}

SSH_Network::CONNECTION_STATE SSH_Network::state() const
{
    checkThread("SSH_Network::state");
    return mState;
}

bool SSH_Network::isConnected() const
{
    return state() == CONNECTED;
}

bool SSH_Network::isConnecting() const
{
    return state() == CONNECTING;
}

bool SSH_Network::isDisconnected() const
{
    return state() == DISCONNECTED;
}

hx::ErrorID SSH_Network::lastError() const
{
    checkThread("SSH_Network::lastError");
    hx::ErrorID error = mLastError;
    hx::merge(&error, mSSH_Tunnel->lastError());
    return error;
}

void SSH_Network::set(CONNECTION_STATE state)
{
    if (state == mState)
        return;
    mState = state;
    // Listeners hear of it from a task of their own, never inside the transition.
    hx::delegate::signal0<void> signal = notifyChangeSignal();
    onOwner([signal] { signal(); });
}

void SSH_Network::merge(hx::ErrorID error)
{
    hx::merge(&mLastError, error);
}

void SSH_Network::setClientKeyFile(std::string const& path)
{
    checkThread("SSH_Network::setClientKeyFile");
    mSSH_Tunnel->setPrivateKeyFile(path);
}

void SSH_Network::setTunnelCAFile(std::string const& path)
{
    checkThread("SSH_Network::setTunnelCAFile");
    mHTTP_Tunnel->setCAFile(path);
}

std::string SSH_Network::clientKeyFile() const
{
    checkThread("SSH_Network::clientKeyFile");
    return mSSH_Tunnel->privateKeyFile();
}

std::string SSH_Network::tunnelCAFile() const
{
    checkThread("SSH_Network::tunnelCAFile");
    return mHTTP_Tunnel->caFile();
}

hx::ErrorID SSH_Network::lastHTTP_TunnelError() const
{
    checkThread("SSH_Network::lastHTTP_TunnelError");
    return mHTTP_Tunnel->lastError();
}

SSH_Network::ConnectionProperties SSH_Network::lastConnectionProperties() const
{
    checkThread("SSH_Network::lastConnectionProperties");
    return mLastConnectionProperties;
}

bool SSH_Network::isSSH_TunnelConnected() const
{
    checkThread("SSH_Network::isSSH_TunnelConnected");
    return mSSH_Tunnel->state() == SSH_Tunnel::Connected;
}

ProxyProperty SSH_Network::appWideProxy() const
{
    return mConnectionSettings ? mConnectionSettings->getConfiguredProxy() : ProxyProperty();
}

bool SSH_Network::appWideAllowed(CONNECTION_MODI modes) const
{
    return mConnectionSettings && (mConnectionSettings->getConfiguredModi() & modes) != 0;
}

SSH_Network::Done SSH_Network::successTo(ConnectState from, ConnectState to, Args const& args)
{
    Failed next = failureTo(from, to, args);
    return [next] { next(hx::NoError); };
}

SSH_Network::Failed SSH_Network::failureTo(ConnectState from, ConnectState to, Args const& args)
{
    std::weak_ptr<char> life = mLife;
    SmartPtr<hx::threading::ThreadInfo> owner = mOwnerThread;
    return [this, life, owner, from, to, args](hx::ErrorID error) {
        auto transition = [this, life, from, to, args, error] {
            if (!life.expired())
                handleStateTransition(error, from, to, args);
        };
        if (owner && pthread_equal(pthread_self(), owner->getSystemId()))
            transition();
        else
            postTo(owner, transition);
    };
}

} // namespace sl
