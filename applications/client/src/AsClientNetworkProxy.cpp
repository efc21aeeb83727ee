// Qt's own networking follows the server connection: while the tunnel stands, every Qt network
// request goes through its local SOCKS5 port; otherwise through the proxy the server connection
// would take, so that behind a proxy-only network the supporter's picture still comes. Each change
// is logged once, by host and port only: the proxy Qt uses is otherwise seen nowhere.
#include "AsClient.h"
#include "ConfiguredQtProxy.h"

#include "FullLog.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/factories/DM_Builder.h"
#include "network/NetworkConnectionService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QNetworkProxy>
#include <QString>

#include <atomic>
#include <string>

namespace application::controller {

namespace {

// No user or password: only what says where Qt's requests go.
std::string proxyForLog(QNetworkProxy const& proxy)
{
    char const* kind = proxy.type() == QNetworkProxy::Socks5Proxy ? "socks5 "
        : proxy.type() == QNetworkProxy::HttpProxy                ? "http "
                                                                  : nullptr;
    if (!kind)
        return "default";
    return kind + proxy.hostName().toStdString() + ":" + std::to_string(proxy.port());
}

} // namespace

void AsClient::bindNetworkConnectionServiceWithQtNetwork()
{
    checkThread("AsClient::bindNetworkConnectionServiceWithQtNetwork");
    SmartPtr<::service::NetworkConnectionService> const network
        = mBuilder->mServiceRepository->instance<::service::NetworkConnectionService>();
    if (!network)
        return;
    // The service may change from other threads; the proxy is set on this one.
    network->changeSignal().connect(this, &AsClient::onNetworkConnectivityChanged, getThreadObj()->getInfo());
    network->notifyChange();
}

void AsClient::onNetworkConnectivityChanged()
{
    if (mBuilder)
        updateQNetworkProxy(mBuilder->mServiceRepository, mBuilder->mObjectRepository);
}

void AsClient::updateQNetworkProxy(::service::ServiceRepository* services, service::DO_Repository* objects)
{
    QNetworkProxy proxy;
    SmartPtr<::service::NetworkConnectionService> const network
        = services ? services->instance<::service::NetworkConnectionService>() : nullptr;
    SmartPtr<dm::Configuration> const configuration = objects ? objects->findLocal<dm::Configuration>() : nullptr;
    if (network && network->isConnected()) {
        sl::Url const socks = network->localSocks5_IP();
        proxy.setType(QNetworkProxy::Socks5Proxy);
        proxy.setHostName(QString::fromStdString(socks.server()));
        proxy.setPort(static_cast<quint16>(socks.getPortAsInt()));
    } else if (configuration) {
        proxy = configuredQtProxy(configuration->networkSettings());
    }
    QNetworkProxy const before = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(proxy);
    // Qt reads a default proxy back as no proxy: compared as Qt gives them, and the process's first
    // choice logged too, since nothing was chosen before it.
    static std::atomic<bool> chosen { false };
    QNetworkProxy const now = QNetworkProxy::applicationProxy();
    if (!chosen.exchange(true) || now != before)
        HX_LOG(LogInfo) << "Qt's application proxy: " << proxyForLog(now) << std::endl;
}

} // namespace application::controller
