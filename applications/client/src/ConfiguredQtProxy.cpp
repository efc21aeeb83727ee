/*
 * Answers which proxy a Qt request takes: the automatic setting turns the request into a target
 * URL and asks the system's settings about it, while a fixed setting gives the same answer for
 * every target. The factory makes this choice anew on each query and, in the automatic case,
 * remembers the lines it has logged to avoid repeats.
 */
#include "ConfiguredQtProxy.h"

#include "FullLog.h"
#include "transport/Url.h"
#include "transport/detection/unix/DetectInternetSettings.h"

#include <QString>
#include <QUrl>

#include <cstdlib>
#include <string>

namespace application::controller {

namespace {

// A request for an https address is an https target, any other an http one; without a port, the
// scheme's.
sl::Url targetOf(QNetworkProxyQuery const& query)
{
    bool const secure = query.protocolTag().toLower() == QLatin1String("https");
    sl::Url target;
    target.setScheme(secure ? sl::URL_SCHEME_HTTPS : sl::URL_SCHEME_HTTP);
    target.setServer(query.peerHostName().toStdString());
    int const port = query.peerPort();
    // A port outside 1 to 65535, such as Qt's -1 for an unset one, becomes 443 for https and 80
    // otherwise.
    target.setPort(port > 0 && port <= 65535 ? static_cast<unsigned>(port) : secure ? 443u : 80u);
    return target;
}

} // namespace

// User name and password stay out of the text: an HTTP proxy on host "proxy", port 8080, gives
// "http proxy:8080". NoProxy gives "default", so queryProxy tests for it first.
std::string proxyForLog(QNetworkProxy const& proxy)
{
    char const* kind = proxy.type() == QNetworkProxy::Socks5Proxy ? "socks5 "
        : proxy.type() == QNetworkProxy::HttpProxy                ? "http "
                                                                  : nullptr;
    if (!kind)
        return "default";
    return kind + proxy.hostName().toStdString() + ":" + std::to_string(proxy.port());
}

QNetworkProxy configuredQtProxy(::service::ProxySettings const& settings, QNetworkProxyQuery const& query)
{
    std::string host;
    std::string port;
    std::string user;
    std::string password;
    // This branch does not read the query, so updateQNetworkProxy can pass an empty one for its
    // log line.
    if (!settings.mAutodetect) {
        // A host without a port, or a port without a host, counts as no proxy.
        if (settings.mAddr.mHost.empty() || settings.mAddr.mPort == 0)
            return QNetworkProxy(QNetworkProxy::NoProxy);
        host = settings.mAddr.mHost;
        port = std::to_string(settings.mAddr.mPort);
        user = settings.mLogin.mUser;
        password = settings.mLogin.mPassword;
    } else if (!sl::OsSpecificDetectInternetSettings().detectProxyFromOsSettings(
                   targetOf(query), host, port, user, password)) {
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    // Both readers give the port as 1 to 65535 only.
    return QNetworkProxy(QNetworkProxy::HttpProxy, QString::fromStdString(host),
        static_cast<quint16>(std::strtoul(port.c_str(), nullptr, 10)), QString::fromStdString(user),
        QString::fromStdString(password));
}

ConfiguredQtProxyFactory::ConfiguredQtProxyFactory(::service::ProxySettings const& settings)
    : mSettings(settings)
{
}

QList<QNetworkProxy> ConfiguredQtProxyFactory::queryProxy(QNetworkProxyQuery const& query)
{
    QNetworkProxy const proxy = configuredQtProxy(mSettings, query);
    if (mSettings.mAutodetect) {
        sl::Url const target = targetOf(query);
        // The proxy is part of the line, so a target whose proxy changes is logged again.
        std::string const line = "Qt's request to " + target.server() + ":" + std::to_string(target.getPortAsInt())
            + " takes " + (proxy.type() == QNetworkProxy::NoProxy ? std::string("no proxy") : proxyForLog(proxy));
        std::lock_guard<std::mutex> const hold(mLock);
        if (mLogged.count(line) == 0) {
            // Targets come from outside (pictures' hosts): past the bound, all are logged again.
            if (mLogged.size() >= cMostLogged)
                mLogged.clear();
            mLogged.insert(line);
            HX_LOG(LogInfo) << line << std::endl;
        }
    }
    // With one entry only, Qt is offered no direct connection to fall back on.
    return { proxy };
}

} // namespace application::controller
