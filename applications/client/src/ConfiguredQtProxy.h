// The proxy Qt's own requests take while the server tunnel is down: the one the server connection
// would take. A manual setting with an address is an HTTP proxy with its login (user and password
// as stored) for every target; a manual setting without one is no proxy; autodetection asks the
// environment as route detection reads it, for the request's target (its scheme picks the
// variable, no_proxy may exempt its host and port), none without. Any thread.
#pragma once

#include "network/ProxySettings.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>

namespace application::controller {

QNetworkProxy configuredQtProxy(::service::ProxySettings const& settings, QNetworkProxyQuery const& query);

// Qt's application proxy factory for the settings: Qt asks it per request (under its own lock,
// from any thread), so each target gets its own answer.
class ConfiguredQtProxyFactory : public QNetworkProxyFactory {
public:
    explicit ConfiguredQtProxyFactory(::service::ProxySettings const& settings);
    QList<QNetworkProxy> queryProxy(QNetworkProxyQuery const& query) override;

private:
    ::service::ProxySettings const mSettings;
};

} // namespace application::controller
