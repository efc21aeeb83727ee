#include "domainmodel/online/impl/DesiredConnectionImpl.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/DO_Shortcuts.h"

#include "FullLog.h"
#include "delegate/Signal.h"
#include "network/NetworkConnectionService.h"
#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"
#include "threading/ThreadObj.h"

#include <algorithm>
#include <array>

namespace application::dm {

namespace {

// Searched from the front; 100235 stands in both.
std::array<hx::ErrorID, 4> const cErrorMeansNeedUserInputOrDecision { hx::sl_WrongProxyCredentials,
    hx::sl_WrongCredentials, hx::sl_UnknownNetworkProperties, hx::sl_WrongSSHTunnelCredentials };
std::array<hx::ErrorID, 3> const cErrorMeansNoReconnect { hx::sl_ServerVersionMismatch, hx::NoError,
    hx::sl_WrongCredentials };

template <size_t N> bool listed(std::array<hx::ErrorID, N> const& list, hx::ErrorID error)
{
    return std::find(list.begin(), list.end(), error) != list.end();
}

} // namespace

DesiredConnectionImpl::~DesiredConnectionImpl()
{
    disconnect_all();
}

void DesiredConnectionImpl::onCreationDone()
{
    DesiredConnection::onCreationDone();
    if (mRepository)
        mConfiguration = mRepository->instance<Configuration>();
    if (mServices) {
        mNetwork = mServices->instance<::service::NetworkConnectionService>();
        mRpc = mServices->instance<::service::RpcService>();
    }
    if (mConfiguration)
        mConfiguration->onChangesNotify(this, &DesiredConnectionImpl::onConfigurationChanged);
    if (mNetwork)
        mNetwork->onChangesNotify(this, &DesiredConnectionImpl::onConnectionChanged);
    if (mRpc)
        mRpc->onChangesNotify(this, &DesiredConnectionImpl::onRpcServiceChanged);
}

void DesiredConnectionImpl::onShutdownBegin()
{
    disconnect_all();
    stopReconnectService();
    DesiredConnection::onShutdownBegin();
}

bool DesiredConnectionImpl::reconnectIfSettingsChanged()
{
    hx::SingleThreadPolicy::checkThread("DesiredConnectionImpl::reconnectIfSettingsChanged");
    if (!connectParamsHasChanged() || mDesiredState != ONLINE)
        return false;
    disconnect();
    connect();
    return true;
}

void DesiredConnectionImpl::connect()
{
    hx::SingleThreadPolicy::checkThread("DesiredConnectionImpl::connect");
    setCurrentConnectionState(CONNECTING, hx::NoError);
    if (!mConfiguration || !mNetwork)
        return;
    loadCurrentConnectParamsFromConfig();
    // The service answers on this thread; the binding is cut at shutdown.
    auto failed = hx::delegate::bind(
        this, &DesiredConnectionImpl::onConnectFinallyFailed, hx::SingleThreadPolicy::getThreadObj()->getInfo());
    mNetwork->connect(mConfiguration->getServerAddress().get(), mConfiguration->networkSettings(), {},
        [failed](hx::ErrorID error) { failed(error); });
}

void DesiredConnectionImpl::disconnect()
{
    hx::SingleThreadPolicy::checkThread("DesiredConnectionImpl::disconnect");
    setCurrentConnectionState(OFFLINE, hx::NoError);
    stopReconnectService();
    if (mNetwork)
        mNetwork->disconnect();
}

void DesiredConnectionImpl::reconnect()
{
    disconnect();
    connect();
}

bool DesiredConnectionImpl::connectParamsHasChanged() const
{
    if (!mConfiguration)
        return false;
    sl::Url const current = mConfiguration->getServerAddress().get();
    return !mLastServerUrl.equals(current) || !(mLastProxy == mConfiguration->networkSettings());
}

void DesiredConnectionImpl::loadCurrentConnectParamsFromConfig()
{
    mLastServerUrl = mConfiguration->getServerAddress().get();
    mLastProxy = mConfiguration->networkSettings();
}

bool DesiredConnectionImpl::usingAutoDetect() const
{
    return mConfiguration && mConfiguration->networkSettings().mAutodetect;
}

bool DesiredConnectionImpl::errorMeansNeedUserInputOrDecision(hx::ErrorID error) const
{
    return listed(cErrorMeansNeedUserInputOrDecision, error);
}

bool DesiredConnectionImpl::errorMeansNeedReconnect(hx::ErrorID error) const
{
    return !listed(cErrorMeansNoReconnect, error);
}

bool DesiredConnectionImpl::reconnectDespiteNeedingUserInput(hx::ErrorID error) const
{
    return error == hx::sl_UnknownNetworkProperties;
}

void DesiredConnectionImpl::startReconnectService()
{
    auto retry = hx::delegate::bind(
        this, &DesiredConnectionImpl::reconnectAfterOffline, hx::SingleThreadPolicy::getThreadObj()->getInfo());
    getReconnectService()->start([retry](ConnectionReconnectService::RECONNECT_ADVICE advice) { retry(advice); });
}

void DesiredConnectionImpl::stopReconnectService()
{
    mReconnectService.reset();
}

ConnectionReconnectService* DesiredConnectionImpl::getReconnectService()
{
    if (!mReconnectService)
        mReconnectService = std::make_unique<ConnectionReconnectService>(mReconnectClock);
    return mReconnectService.get();
}

void DesiredConnectionImpl::reconnectAfterOffline(ConnectionReconnectService::RECONNECT_ADVICE advice)
{
    if (advice == ConnectionReconnectService::CLEAR_CACHE_AND_RECONNECT && mNetwork)
        mNetwork->clearRoutingCache();
    connect();
}

void DesiredConnectionImpl::onConnectFinallyFailed(hx::ErrorID)
{
    onConnectionChanged();
}

void DesiredConnectionImpl::onConfigurationChanged()
{
    if (mConfiguration)
        setDesiredConnectionState(mConfiguration->getDesiredOnlineState());
}

void DesiredConnectionImpl::onConnectionChanged()
{
    hx::SingleThreadPolicy::checkThread("DesiredConnectionImpl::onConnectionChanged");
    if (!mNetwork)
        return;
    hx::ErrorID const error = mNetwork->lastError();
    HX_LOG(LogProfile) << "onConnectionChanged - desired state: " << mDesiredState << " error: " << error << std::endl;
    if (mDesiredState == OFFLINE) {
        setCurrentConnectionState(OFFLINE, hx::NoError);
        stopReconnectService();
        return;
    }
    if (mDesiredState != ONLINE)
        return;
    if (mNetwork->isConnecting()) {
        setCurrentConnectionState(CONNECTING, error);
    } else if (mNetwork->isConnected()) {
        setCurrentConnectionState(ONLINE, hx::NoError);
        stopReconnectService();
    } else if (errorMeansNeedUserInputOrDecision(error)) {
        setCurrentConnectionState(NEED_USER_INPUT, error);
        if (usingAutoDetect() && reconnectDespiteNeedingUserInput(error))
            startReconnectService();
    } else {
        setCurrentConnectionState(OFFLINE, error);
        if (errorMeansNeedReconnect(error))
            startReconnectService();
    }
}

void DesiredConnectionImpl::onRpcServiceChanged()
{
    if (!mRpc)
        return;
    bool const active = mRpc->isConnected() || mRpc->isConnecting();
    if (active == mRpcActive)
        return;
    mRpcActive = active;
    if (!active && mDesiredState == ONLINE && mCurrentState == ONLINE) {
        disconnect();
        connect();
    }
}

} // namespace application::dm
