#include "remoteAccess/urp/UrpConnection.h"

#include "FullLog.h"
#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "network/NetworkConnectionService.h"
#include "service/ServiceRepository.h"
#include "threading/ThreadObj.h"
#include "transport/Channels/SourceSinkChannelFactory.h"
#include "transport/Channels/TcpIpConnector.h"
#include "transport/SourceSinkConnector.h"
#include "transport/UrpHub.h"

namespace service {

namespace {

SmartPtr<hx::threading::ThreadInfo> homeOf(hx::SingleThreadPolicy const& owner)
{
    return owner.getThreadObj() ? owner.getThreadObj()->getInfo() : SmartPtr<hx::threading::ThreadInfo>();
}

} // namespace

UrpConnection::UrpConnection(ServiceRepository& repository, sl::RPC_Server& server, sl::UrpHub& hub)
    : mRpcServer(server)
    , mHub(hub)
{
    init(repository);
}

void UrpConnection::init(ServiceRepository& repository)
{
    mChannelFactory = new sl::SourceSinkChannelFactory();
    mRpcServer.getOnChangedRouteEvent().connect(this, &UrpConnection::onLogicalConnect, homeOf(*this));
    mNetworkConnectionService = repository.instance<NetworkConnectionService>();
    if (mNetworkConnectionService) {
        mNetworkConnectionService->changeSignal().connect(
            this, &UrpConnection::onNetworkConnectionChanged, homeOf(*this));
    }
    mInitialised = true;
}

UrpConnection::~UrpConnection()
{
    exit();
    clearPendingResultHandlers();
    clearPendingCloseHandlers();
    mConnector = nullptr;
    mNetworkConnectionService = nullptr;
}

void UrpConnection::exit()
{
    mFinishing = true;
    mGrantWait.stop();
    disconnect_all();
    mChannelFactory = nullptr;
}

int UrpConnection::getConnectorId() const
{
    return mConnector ? mConnector->connectorId() : -2;
}

void UrpConnection::post(std::function<void()> const& answer)
{
    hx::threading::ThreadObj* const home = getThreadObj();
    if (home) {
        home->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(answer)));
    }
}

void UrpConnection::connect(
    sl::Url const& url, std::function<void(int)> const& onConnected, std::function<void(hx::ErrorID)> const& onFailed)
{
    checkThread("UrpConnection::connect");
    if (url.server().empty() || url.getPortAsInt() <= 0) {
        post([onFailed] {
            if (onFailed) {
                onFailed(hx::sl_InvalidServerAddress);
            }
        });
        return;
    }
    saveConnectResultHandler({ url, onConnected, onFailed });
    if (!mInitialised || mFinishing) {
        reportFailure(hx::sl_ObjectIsFinishing);
        return;
    }
    switch (mState) {
    case CLOSED:
        reportFailure(hx::sl_WrongState);
        return;
    case LOGICALLY_CONNECTED:
        reportChannelID();
        return;
    case CONNECTING:
    case CONNECTED:
        return;
    case IDLE:
        break;
    }
    if (sl::Url::isLocal(url)) {
        rawConnectLocal(url);
    } else {
        rawConnectServerOverSocks5(url);
    }
}

std::function<void(SmartPtr<sl::SourceSinkConnector> const&)> UrpConnection::onRawConnectedHere()
{
    auto connected = hx::delegate::bind(this, &UrpConnection::onRawConnected, homeOf(*this));
    return [connected](SmartPtr<sl::SourceSinkConnector> const& channel) { connected(channel); };
}

std::function<void(hx::ErrorID)> UrpConnection::onRawConnectFailedHere()
{
    auto failed = hx::delegate::bind(this, &UrpConnection::onRawConnectFailed, homeOf(*this));
    return [failed](hx::ErrorID error) { failed(error); };
}

void UrpConnection::rawConnectLocal(sl::Url const& url)
{
    set(CONNECTING);
    auto connected = onRawConnectedHere();
    mChannelFactory->connect(
        url, &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression,
        [connected](sl::SourceSinkChannelFactory::Channel const& channel) { connected(channel); },
        onRawConnectFailedHere());
}

void UrpConnection::rawConnectServerOverSocks5(sl::Url const& url)
{
    set(CONNECTING);
    sl::Url const socks5 = mNetworkConnectionService ? mNetworkConnectionService->localSocks5_IP() : sl::Url();
    std::string const user = socks5.login();
    std::string const password = socks5.passphrase();
    std::string const token = url.passphrase();
    auto connected = onRawConnectedHere();
    mChannelFactory->connect(
        socks5,
        [url, user, password, token](
            sl::SourceSinkChannelFactory::Channel* channel, boost::asio::ip::tcp::socket* socket) {
            sl::SourceSinkChannelFactory::createTcpIpStackOverSocks5WithSessionToken(
                channel, socket, url, user, password, token);
        },
        [connected](sl::SourceSinkChannelFactory::Channel const& channel) { connected(channel); },
        onRawConnectFailedHere());
}

void UrpConnection::onRawConnected(SmartPtr<sl::SourceSinkConnector> const& connector)
{
    checkThread("UrpConnection::onRawConnected");
    bindChannel(connector);
    if (connector && connector->isConnected()) {
        mHub.add(connector);
        set(CONNECTED);
        auto const waitMs = uint32_t(sl::TcpIpConnector::cDefaultConnectTimeout.count());
        mGrantWait.start(
            waitMs, [this] { onGrantWaitOver(); }, "service::UrpConnection::onGrantWaitOver");
    } else {
        onRawConnectClosed(connector.get());
    }
}

void UrpConnection::onRawConnectFailed(hx::ErrorID error)
{
    checkThread("UrpConnection::onRawConnectFailed");
    switchFromAnyStateToClose(error);
}

void UrpConnection::bindChannel(SmartPtr<sl::SourceSinkConnector> const& connector)
{
    if (mConnector) {
        mConnector->mClosedSignal.disconnect(this);
    }
    mConnector = connector;
    if (mConnector) {
        mConnector->mClosedSignal.connect(this, &UrpConnection::onRawConnectClosed, homeOf(*this));
    }
}

void UrpConnection::onLogicalConnect(int channelId, std::string const& channelName, sl::ConnectorState state)
{
    checkThread("UrpConnection::onLogicalConnect");
    HX_LOG(LogProfile) << "this: $" << static_cast<void const*>(this) << " onLogicalConnect( " << channelId << ", "
                       << channelName << ", " << int(state) << std::endl;
    if (channelId != getConnectorId()) {
        return;
    }
    if (state == sl::CHANNEL_GRANTED) {
        mGrantWait.stop();
        set(LOGICALLY_CONNECTED);
    }
    if (is(LOGICALLY_CONNECTED)) {
        reportChannelID();
    }
}

void UrpConnection::reportChannelID()
{
    int const id = getConnectorId();
    for (ResultHandler const& handler : mPendingResultHandlers) {
        std::function<void(int)> const onConnected = handler.mOnConnected;
        post([onConnected, id] {
            if (onConnected) {
                onConnected(id);
            }
        });
        awaitClose(handler);
    }
    clearPendingResultHandlers();
}

void UrpConnection::onRawConnectClosed(sl::SourceSinkConnector*)
{
    checkThread("UrpConnection::onRawConnectClosed");
    hx::ErrorID const reason = mConnector ? mConnector->mCloseError : hx::sl_ConnectionClosed;
    switchFromAnyStateToClose(reason);
    bindChannel(SmartPtr<sl::SourceSinkConnector>());
}

void UrpConnection::close()
{
    checkThread("UrpConnection::close");
    if (mConnector) {
        mConnector->close(hx::sl_DisconnectByUser);
    }
}

void UrpConnection::onGrantWaitOver()
{
    checkThread("UrpConnection::onGrantWaitOver");
    if (!is(CONNECTED) || !mConnector) {
        return;
    }
    HX_LOG(LogError) << "object channel " << getConnectorId() << " closed: its peer granted no route within "
                     << sl::TcpIpConnector::cDefaultConnectTimeout.count() << " ms" << std::endl;
    mConnector->close(hx::sl_ConnectionRefused);
}

void UrpConnection::switchFromAnyStateToClose(hx::ErrorID error)
{
    mGrantWait.stop();
    set(CLOSED);
    reportFailure(error);
}

void UrpConnection::reportFailure(hx::ErrorID error)
{
    reportFailure(mPendingResultHandlers, error);
    reportFailure(mPendingCloseHandlers, error);
    clearPendingResultHandlers();
    clearPendingCloseHandlers();
}

void UrpConnection::reportFailure(std::deque<ResultHandler>& handlers, hx::ErrorID error)
{
    for (ResultHandler const& handler : handlers) {
        std::function<void(hx::ErrorID)> const onFailed = handler.mOnFailed;
        post([onFailed, error] {
            if (onFailed) {
                onFailed(error);
            }
        });
    }
}

} // namespace service
