// sl::OsSpecificDetectInternetSettings: the system's proxy settings on this platform. The HTTP
// proxy for a target comes from the environment as the common tools read it: an https target takes
// https_proxy (else HTTPS_PROXY), and where neither names a usable HTTP proxy, like every other
// target, http_proxy (else HTTP_PROXY); an unset or empty variable counts as none. A target that no_proxy (else
// NO_PROXY) exempts (ProxyExemptions.h) takes none. The value is written as
// [http://][user[:password]@]host[:port][/], port 80 when none is written; its login, where
// written, is percent-decoded. Proxy auto-configuration, the user's network domain and dial-up do
// not exist here and take fixed answers; the machine counts as connected over a configured LAN.
// Any thread. It never logs a variable's text, which may hold a password.
#pragma once

#include "transport/detection/DetectInternetSettingsInterface.h"

namespace sl {

class OsSpecificDetectInternetSettings : public OsSpecificDetectInternetSettingsInterface {
public:
    // False without a proxy in the environment for the target or when it is exempt; the line
    // "Fetching Proxy Information failed: <variable> names no usable HTTP proxy" (LogError) the
    // first time in the process a variable read holds a value that names none; host untouched
    // without one.
    bool detectProxyFromOsSettings(
        Url const& target, std::string& host, std::string& port, std::string& user, std::string& password) override;
    // False, nothing written.
    bool findProxyByPac(char const* url, std::string& host, std::string& port) override;
    // False.
    bool getPACFileLocationFromRegistry(char* location) override;
    // False, nothing written.
    bool GetCurrentUserAndDomain(std::string& user, std::string& domain) override;
    // INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED (66), true.
    bool GetInternetConnectionState(unsigned long& flags) override;
    // False.
    bool DialUpInternet() override;

    static SmartPtr<OsSpecificDetectInternetSettingsInterface> create();
};

} // namespace sl
