// Qt's own networking follows the server connection: while the tunnel stands, every Qt network
// request goes through its local SOCKS5 port; otherwise through the proxy the server connection
// would take, asked per request target, so that behind a proxy-only network the supporter's picture
// still comes. Each change is logged once, by host and port only (with the automatic setting, as
// the environment's for each target; the factory then logs each target's proxy at its first request).
#include "AsClient.h"
#include "ConfiguredQtProxy.h"

#include "FullLog.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/factories/DM_Builder.h"
#include "network/NetworkConnectionService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QString>

#include <mutex>
#include <optional>
#include <string>

namespace application::controller {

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
    SmartPtr<::service::NetworkConnectionService> const network
        = services ? services->instance<::service::NetworkConnectionService>() : nullptr;
    SmartPtr<dm::Configuration> const configuration = objects ? objects->findLocal<dm::Configuration>() : nullptr;
    static std::mutex lock;
    static std::optional<std::string> chosenBefore;
    static QNetworkProxy heldBefore;
    std::lock_guard<std::mutex> const hold(lock);
    // What Qt holds now differs from what was left when another part of the process set it.
    QNetworkProxy const held = QNetworkProxy::applicationProxy();
    std::string chosen;
    if (network && network->isConnected()) {
        sl::Url const socks = network->localSocks5_IP();
        QNetworkProxy const proxy(QNetworkProxy::Socks5Proxy, QString::fromStdString(socks.server()),
            static_cast<quint16>(socks.getPortAsInt()));
        QNetworkProxy::setApplicationProxy(proxy);
        chosen = proxyForLog(proxy);
    } else if (configuration) {
        ::service::ProxySettings const settings = configuration->networkSettings();
        // Qt owns the factory and deletes the one before.
        QNetworkProxyFactory::setApplicationProxyFactory(new ConfiguredQtProxyFactory(settings));
        chosen = settings.mAutodetect ? "the environment's for each target"
                                      : proxyForLog(configuredQtProxy(settings, QNetworkProxyQuery()));
    } else {
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
        chosen = "default";
    }
    // The process's first choice is logged too, since nothing was chosen before it.
    if (chosenBefore != chosen || held != heldBefore)
        HX_LOG(LogInfo) << "Qt's application proxy: " << chosen << std::endl;
    chosenBefore = chosen;
    heldBefore = QNetworkProxy::applicationProxy();
}

} // namespace application::controller
