// The proxy Qt's own requests take while the server tunnel is down: the one the server connection
// would take. A manual setting with an address is an HTTP proxy with its login (user and password
// as stored) for every target; a manual setting without one is no proxy; autodetection asks the
// environment as route detection reads it, for the request's target (its scheme picks the
// variable, no_proxy may exempt its host and port), none without. Any thread.
#pragma once

#include "network/ProxySettings.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>

#include <cstddef>
#include <mutex>
#include <set>
#include <string>

namespace application::controller {

QNetworkProxy configuredQtProxy(::service::ProxySettings const& settings, QNetworkProxyQuery const& query);

// "http host:port" or "socks5 host:port", "default" for any other: never the user or password.
std::string proxyForLog(QNetworkProxy const& proxy);

// Qt's application proxy factory for the settings: Qt asks it per request (under its own lock,
// from any thread), so each target gets its own answer. With autodetection, the first answer for
// each target is logged as "Qt's request to host:port takes http proxy:port" (or "no proxy").
class ConfiguredQtProxyFactory : public QNetworkProxyFactory {
public:
    explicit ConfiguredQtProxyFactory(::service::ProxySettings const& settings);
    QList<QNetworkProxy> queryProxy(QNetworkProxyQuery const& query) override;

private:
    static constexpr std::size_t cMostLogged = 64;
    ::service::ProxySettings const mSettings;
    std::mutex mLock;
    std::set<std::string> mLogged;
};

} // namespace application::controller
