#include "ConfiguredQtProxy.h"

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
    target.setPort(port > 0 && port <= 65535 ? static_cast<unsigned>(port) : secure ? 443u : 80u);
    return target;
}

} // namespace

QNetworkProxy configuredQtProxy(::service::ProxySettings const& settings, QNetworkProxyQuery const& query)
{
    std::string host;
    std::string port;
    std::string user;
    std::string password;
    if (!settings.mAutodetect) {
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
    return { configuredQtProxy(mSettings, query) };
}

} // namespace application::controller
