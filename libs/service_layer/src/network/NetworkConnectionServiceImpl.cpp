#include "network/NetworkConnectionServiceImpl.h"

#include "FullLog.h"
#include "SettingsPersister.h"
#include "delegate/Task.h"
#include "network/ProxyAdapters.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"
#include "transport/CACertStore.h"
#include "transport/SSH_Network.h"

#include <fstream>
#include <sstream>

namespace service {

NetworkConnectionServiceImpl::NetworkConnectionServiceImpl()
    : mOwner(hx::threading::currentThreadInfo())
    , mLife(std::make_shared<char>())
    , mFactory(&makeGatewayConnection)
{
}

NetworkConnectionServiceImpl::~NetworkConnectionServiceImpl()
{
    mLife.reset();
    destroyNetwork();
}

void NetworkConnectionServiceImpl::post(std::function<void()> task) const
{
    poster()(std::move(task));
}

std::function<void(std::function<void()>)> NetworkConnectionServiceImpl::poster() const
{
    SmartPtr<hx::threading::ThreadInfo> const owner = mOwner;
    std::weak_ptr<char> const life = mLife;
    return [owner, life](std::function<void()> task) {
        hx::threading::post2thread(owner, new hx::delegate::FunctorBox<std::function<void()>>([life, task] {
            if (!life.expired())
                task();
        }));
    };
}

std::function<void()> NetworkConnectionServiceImpl::guarded(std::function<void()> call) const
{
    std::weak_ptr<char> life = mLife;
    return [life, call] {
        if (!life.expired())
            call();
    };
}

void NetworkConnectionServiceImpl::setNetworkFactory(NetworkFactory factory)
{
    mFactory = factory ? std::move(factory) : NetworkFactory(&makeGatewayConnection);
}

std::unique_ptr<sl::SSH_Net_Interface> NetworkConnectionServiceImpl::makeGatewayConnection()
{
    auto network = std::make_unique<sl::SSH_Network>();
    auto const settings = SettingsPersister::createAllUserSettings();
    // The key must be the running user's own (0600): root and a user cannot share one file, so a
    // user's own settings may name the user's copy.
    std::string key = SettingsPersister::createUserSettingsInRegistry()->valueAsString(cClientKeyFileKey, "");
    if (key.empty())
        key = settings->valueAsString(cClientKeyFileKey, "");
    std::string const ca = settings->valueAsString(cTunnelCAFileKey, "");
    if (!key.empty())
        network->setClientKeyFile(key);
    if (!ca.empty()) {
        network->setTunnelCAFile(ca);
        // The probes that find a route to the tunnel check the server against the same root as
        // the tunnel itself: without it a route through a proxy is never found.
        std::ifstream file(ca, std::ios::binary);
        std::ostringstream pem;
        pem << file.rdbuf();
        if (file && !pem.str().empty())
            sl::CACertStore::setOperatorCertificate(pem.str());
        else
            HX_LOG(LogError) << "[NetworkConnectionService] the tunnel's CA file '" << ca
                             << "' could not be read: " << hx::hx_CouldNotReadFile << std::endl;
    }
    return network;
}

void NetworkConnectionServiceImpl::onCreationDone()
{
    checkThread("NetworkConnectionServiceImpl::onCreationDone");
    Service::onCreationDone();
    mNetwork = mFactory();
    if (!mNetwork) {
        HX_LOG(LogError) << "no gateway connection to initialise" << std::endl;
        set(UNINITIALIZED, hx::hx_NotInitialized, ProxySettings());
        return;
    }
    set(INITIALIZING, hx::NoError, ProxySettings());
    mManager = new sl::ConnectionSettingsManager();
    mNetwork->init(*mManager, guarded<hx::ErrorID>([this](hx::ErrorID error) { onSSH_NetworkInitialized(error); }));
}

void NetworkConnectionServiceImpl::onSSH_NetworkInitialized(hx::ErrorID error)
{
    if (error != hx::NoError) {
        set(UNINITIALIZED, error, ProxySettings());
        if (mPending)
            reportFailure();
        return;
    }
    set(READY, hx::NoError, ProxySettings());
    if (mPending)
        connectSSH_Network();
}

void NetworkConnectionServiceImpl::onShutdownBegin()
{
    checkThread("NetworkConnectionServiceImpl::onShutdownBegin");
    disconnect_all();
    mLife.reset();
    destroyNetwork();
    Service::onShutdownBegin();
}

void NetworkConnectionServiceImpl::destroyNetwork()
{
    if (mNetwork) {
        // Serves the owner's queue while it waits, so the reports it waits for can arrive.
        hx::threading::runTasksUntil([this] { return mState != INITIALIZING; }, cShutdownWaitMs);
        auto exited = std::make_shared<bool>(false);
        mNetwork->exit([exited] { *exited = true; });
        if (!hx::threading::runTasksUntil([exited] { return *exited; }, cShutdownWaitMs)) {
            HX_LOG(LogError) << "could not delete SSH_Network" << std::endl;
            // Its tasks may still use both: leaving them is safer than deleting them under those.
            static_cast<void>(mNetwork.release());
            static_cast<void>(new SmartPtr<sl::ConnectionSettingsManager>(mManager));
            mManager = nullptr;
            return;
        }
        mNetwork.reset();
    }
    if (mManager) {
        mManager->shutdown();
        mManager = nullptr;
    }
}

void NetworkConnectionServiceImpl::connect(sl::Url_w_SSH_Auth const& server, ProxySettings const& proxy,
    OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    checkThread("NetworkConnectionServiceImpl::connect");
    auto refuse = [this, onFailure](hx::ErrorID error) {
        if (onFailure)
            post([onFailure, error] { onFailure(error); });
    };
    if (server.server().empty() || server.getPortAsInt() <= 0)
        return refuse(hx::sl_InvalidServerAddress);
    if (mPending)
        return refuse(hx::sl_WrongState);
    switch (mState) {
    case CONNECTED:
        if (mEndAsked)
            return setPendingConnect(server, proxy, onSuccess, onFailure);
        if (onSuccess)
            post(onSuccess);
        return;
    case READY:
        setPendingConnect(server, proxy, onSuccess, onFailure);
        connectSSH_Network();
        return;
    case INITIALIZING:
        setPendingConnect(server, proxy, onSuccess, onFailure);
        return;
    case UNINITIALIZED:
        HX_LOG(LogError) << "connect refused: the gateway connection is not initialised" << std::endl;
        return refuse(mLastError != hx::NoError ? mLastError : hx::hx_NotInitialized);
    case CONNECTING:
        // A running connect is always pending; refused above.
        return;
    }
}

void NetworkConnectionServiceImpl::setPendingConnect(sl::Url_w_SSH_Auth const& server, ProxySettings const& proxy,
    OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    std::string const login = server.login().empty() ? std::string(cDefaultLogin) : server.login();
    sl::Url const ssh("https://" + server.server() + ":" + server.port(), login, server.passphrase(), "");
    mSSHUrl = sl::Url_w_SSH_Auth(ssh);
    mSSHUrl.mHostKeyFingerprint = server.mHostKeyFingerprint;
    mSSHUrl.mServerHostKey = server.mServerHostKey;
    mSSHUrl.mClientPrivateKey = server.mClientPrivateKey;
    mHTTPUrl = sl::Url("http://" + server.server() + ":80");
    mHTTPSUrl = sl::Url("https://" + server.server() + ":443");
    mPendingProxy = proxy;
    mOnSuccess = onSuccess;
    mOnFailure = onFailure;
    mPending = true;
}

void NetworkConnectionServiceImpl::connectSSH_Network()
{
    set(CONNECTING, hx::NoError, lastUsedProxy());
    set(mPendingProxy);
    mNetwork->connect(mSSHUrl, mHTTPUrl, mHTTPSUrl, guarded([this] { onSSH_Connected(); }),
        guarded<hx::ErrorID>([this](hx::ErrorID error) { onFailure(error); }), cConnectTimeoutMs);
}

void NetworkConnectionServiceImpl::onSSH_Connected()
{
    mNetwork->addDynamicPortForwarding(
        [this, life = std::weak_ptr<char>(mLife)](sl::Url const& socks) {
            if (!life.expired())
                post([this, socks] { onSOCKS5PortSuccess(socks); });
        },
        [this, life = std::weak_ptr<char>(mLife)](hx::ErrorID error) {
            if (!life.expired())
                post([this, error] { onFailure(error); });
        });
}

void NetworkConnectionServiceImpl::onSOCKS5PortSuccess(sl::Url const& socks)
{
    mSocks5 = socks;
    set(CONNECTED, hx::NoError, queryLastUsedProxy());
    if (mPending)
        reportSuccess();
}

void NetworkConnectionServiceImpl::onFailure(hx::ErrorID error)
{
    bool const waited = mEndAsked && mPending;
    mEndAsked = false;
    if (waited) {
        // Started outside the gateway connection's own report of the end.
        set(CONNECTING, hx::NoError, lastUsedProxy());
        mStartPosted = true;
        post([this] { startAfterEnd(); });
        return;
    }
    set(READY, error, queryLastUsedProxy());
    if (mPending)
        reportFailure();
}

void NetworkConnectionServiceImpl::startAfterEnd()
{
    if (!mStartPosted)
        return;
    mStartPosted = false;
    connectSSH_Network();
}

void NetworkConnectionServiceImpl::clearPendingConnect()
{
    mPending = false;
    mOnSuccess = nullptr;
    mOnFailure = nullptr;
}

void NetworkConnectionServiceImpl::reportSuccess()
{
    OnSuccess const call = mOnSuccess;
    clearPendingConnect();
    if (call)
        call();
}

void NetworkConnectionServiceImpl::reportFailure()
{
    OnFailure const call = mOnFailure;
    clearPendingConnect();
    if (call)
        call(lastError());
}

void NetworkConnectionServiceImpl::disconnect()
{
    checkThread("NetworkConnectionServiceImpl::disconnect");
    if (mStartPosted) {
        // The tunnel has ended already; what is left to end is the connect that waited for it.
        mStartPosted = false;
        post([this] { onFailure(hx::sl_DisconnectByUser); });
        return;
    }
    mEndAsked = mState == CONNECTED;
    if (mNetwork)
        mNetwork->disconnect();
}

void NetworkConnectionServiceImpl::addLocalPortForwarding(
    sl::Url const& target, OnForwarded const& onSuccess, OnFailure const& onFailure)
{
    checkThread("NetworkConnectionServiceImpl::addLocalPortForwarding");
    if (!mNetwork) {
        if (onFailure)
            post([onFailure] { onFailure(hx::sl_WrongState); });
        return;
    }
    mNetwork->addLocalPortForwarding(target, onSuccess, onFailure);
}

void NetworkConnectionServiceImpl::addRemotePortForwarding(
    sl::Url const& local, std::string const& remoteKey, OnForwarded const& onSuccess, OnFailure const& onFailure)
{
    checkThread("NetworkConnectionServiceImpl::addRemotePortForwarding");
    if (!mNetwork) {
        if (onFailure)
            post([onFailure] { onFailure(hx::sl_WrongState); });
        return;
    }
    mNetwork->addRemotePortForwarding(local, remoteKey, onSuccess, onFailure);
}

void NetworkConnectionServiceImpl::setSSHServerUrl(sl::Url_w_SSH_Auth const& url)
{
    mSSHUrl = url;
}

void NetworkConnectionServiceImpl::setHTTPServerUrl(sl::Url const& url)
{
    mHTTPUrl = url;
}

void NetworkConnectionServiceImpl::setHTTPSServerUrl(sl::Url const& url)
{
    mHTTPSUrl = url;
}

void NetworkConnectionServiceImpl::clearRoutingCache()
{
    if (mManager)
        mManager->clearCache();
}

sl::Url NetworkConnectionServiceImpl::localSocks5_IP() const
{
    return mSocks5;
}

bool NetworkConnectionServiceImpl::isConnected() const
{
    return mState == CONNECTED;
}

bool NetworkConnectionServiceImpl::isConnecting() const
{
    return mState == CONNECTING;
}

bool NetworkConnectionServiceImpl::isClosed() const
{
    return mState < CONNECTING;
}

hx::ErrorID NetworkConnectionServiceImpl::lastError() const
{
    return mLastError;
}

ProxySettings NetworkConnectionServiceImpl::lastUsedProxy() const
{
    return mLastUsedProxy;
}

void NetworkConnectionServiceImpl::set(STATE state, hx::ErrorID error, ProxySettings const& proxy)
{
    if (state == mState && error == lastError() && proxy == lastUsedProxy())
        return;
    mState = state;
    mLastError = error;
    mLastUsedProxy = proxy;
    notifyChange();
}

void NetworkConnectionServiceImpl::set(ProxySettings const& proxy)
{
    set(proxy.mAddr, proxy.mBehaviour, proxy.mAutodetect);
    set(proxy.mLogin);
}

void NetworkConnectionServiceImpl::set(
    ProxySettings::Addr const& addr, ProxySettings::Behaviour const& behaviour, bool autodetect)
{
    ProxySettings wanted = queryConfiguredConnectionSettings();
    wanted.mAddr = addr;
    wanted.mBehaviour = behaviour;
    wanted.mAutodetect = autodetect;
    applyToManager(wanted, true);
}

void NetworkConnectionServiceImpl::set(ProxySettings::Login const& login)
{
    ProxySettings wanted = queryConfiguredConnectionSettings();
    wanted.mLogin = login;
    applyToManager(wanted, false);
}

void NetworkConnectionServiceImpl::applyToManager(ProxySettings const& wanted, bool setStrategy)
{
    if (!mManager || wanted == queryConfiguredConnectionSettings())
        return;
    sl::ProxyProperty proxy = Proxy2ProxyPropertyAdapter(wanted);
    proxy.mIgnoreSSLServerCert = mManager->getConfiguredProxy().mIgnoreSSLServerCert;
    mManager->setConfiguredProxy(proxy);
    mManager->setConfiguredModi(OffroadFlag2ConnectionMode(wanted.mBehaviour.mOffroad));
    mManager->postChangeConfiguration();
    if (setStrategy) {
        bool const all = wanted.mAutodetect && !wanted.mBehaviour.mOffroad;
        mManager->setDefaultStrategy(all ? sl::STRATEGY_ALL : sl::DETECTION_STRATEGY(7));
    }
}

ProxySettings NetworkConnectionServiceImpl::queryConfiguredConnectionSettings() const
{
    if (!mManager)
        return ProxySettings();
    sl::Route route;
    route.mMode = mManager->getConfiguredModi();
    route.mProxy = mManager->getConfiguredProxy();
    return Route2ProxyAdapter(route);
}

ProxySettings NetworkConnectionServiceImpl::queryLastUsedProxy() const
{
    if (!mManager)
        return ProxySettings();
    sl::Route route;
    route.mMode = sl::CONNECTION_MODI(0);
    sl::ProxyProperty const cached = mManager->getLastUsedProxy();
    if (!cached.mAddress.mData.mProxyAddress.empty() && !cached.mAddress.mData.mProxyPort.empty())
        route.mProxy = cached;
    return Route2ProxyAdapter(route);
}

} // namespace service
