// app_elements::window::URLRequestRMI, wire type "URLRequest" (the RMI appendix dropped, as for
// every remote interface): the address an HTML control shows, as a replicated object. Its one
// remote method replaces the address. Made by HtmlWindow with the page's address and handed to
// the control; the type registry makes it empty by name.
// Any thread: the address is guarded by the object's lock.
#pragma once

#include "presentation/IExternizableDecl.h"

#include <string>

namespace app_elements::window {

class URLRequestRMI : public sl::IExternizable {
    SL_REMOTE_REFLECTION(URLRequestRMI, sl::IExternizable)

public:
    URLRequestRMI();
    explicit URLRequestRMI(std::string const& uri);

    // Remote method: the control is to show this address.
    virtual void setUriRequest(std::string const& uri);
    std::string uri() const;

    std::string mUri;
};

} // namespace app_elements::window
