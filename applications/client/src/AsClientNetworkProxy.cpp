// Qt's own networking follows the server connection: while the tunnel stands, every Qt network
// request goes through its local SOCKS5 port; otherwise Qt's default proxy applies.
#include "AsClient.h"

#include "domainmodel/factories/DM_Builder.h"
#include "network/NetworkConnectionService.h"
#include "service/ServiceRepository.h"

#include <QNetworkProxy>
#include <QString>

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
        updateQNetworkProxy(mBuilder->mServiceRepository);
}

void AsClient::updateQNetworkProxy(::service::ServiceRepository* services)
{
    QNetworkProxy proxy;
    SmartPtr<::service::NetworkConnectionService> const network
        = services ? services->instance<::service::NetworkConnectionService>() : nullptr;
    if (network && network->isConnected()) {
        sl::Url const socks = network->localSocks5_IP();
        proxy.setType(QNetworkProxy::Socks5Proxy);
        proxy.setHostName(QString::fromStdString(socks.server()));
        proxy.setPort(static_cast<quint16>(socks.getPortAsInt()));
    }
    QNetworkProxy::setApplicationProxy(proxy);
}

} // namespace application::controller
