// The proxy Qt's own requests take while the server tunnel is down: the one the server connection
// would take. A manual setting with an address is an HTTP proxy with its login (user and password
// as stored); a manual setting without one is no proxy; autodetection takes the environment's
// proxy as route detection reads it (http_proxy, else HTTP_PROXY, login percent-decoded), none
// without. Any thread.
#pragma once

#include "network/ProxySettings.h"

#include <QNetworkProxy>

namespace application::controller {

QNetworkProxy configuredQtProxy(::service::ProxySettings const& settings);

} // namespace application::controller
