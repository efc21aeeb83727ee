// sl::Route: one way to reach a server: the URL to use, the connection mode, the proxy and the
// last error (0: the route works). sl::Routes2Server: the routes route detection found, in order
// of preference; the first without an error is the one to use. Values without locks; users copy
// them across threads. Route printouts are for logs and are not read back.
#pragma once

#include "ErrorID.h"
#include "transport/Url.h"
#include "transport/detection/ProxyEnums.h"
#include "transport/detection/ProxyProperty.h"

#include <iosfwd>
#include <vector>

namespace sl {

struct Route {
    // The URL parsed from the empty text (a file URL of the working directory), no mode, no error.
    Route();
    explicit Route(hx::ErrorID error);

    // Mode and error 0, and the URL's address parts parsed again from the empty text; the URL's
    // login, passphrase and domain stay.
    void resetToDefault();

    Url mUrl;
    CONNECTION_MODI mMode = UNDEFINED_MODE;
    ProxyProperty mProxy;
    Url mSecondUrl;
    hx::ErrorID mLastError = hx::NoError;
};

using Routes2Server = std::vector<Route>;

std::ostream& operator<<(std::ostream& out, Route const& route);

} // namespace sl
