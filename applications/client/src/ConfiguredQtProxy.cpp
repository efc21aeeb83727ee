#include "ConfiguredQtProxy.h"

#include "transport/detection/unix/DetectInternetSettings.h"

#include <QString>

#include <cstdlib>
#include <string>

namespace application::controller {

QNetworkProxy configuredQtProxy(::service::ProxySettings const& settings)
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
    } else if (!sl::OsSpecificDetectInternetSettings().detectProxyFromOsSettings(host, port, user, password)) {
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    // Both readers give the port as 1 to 65535 only.
    return QNetworkProxy(QNetworkProxy::HttpProxy, QString::fromStdString(host),
        static_cast<quint16>(std::strtoul(port.c_str(), nullptr, 10)), QString::fromStdString(user),
        QString::fromStdString(password));
}

} // namespace application::controller
