// sl::OsSpecificDetectInternetSettingsInterface: everything route detection asks of the operating
// system: its HTTP proxy for a target with the login, proxy auto-configuration, the logged-on
// user's domain, the connection state and dial-up. Instances come from a process-wide stack of
// creators (the newest wins; see CreatorStacks.h); each route detector makes one when it is made
// and keeps it.
// Implementations keep no state; their operations may run on any thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "transport/Url.h"

#include <string>

namespace sl {

// Connection-state bits of GetInternetConnectionState.
enum INTERNET_CONNECTION_FLAGS : unsigned long {
    INTERNET_CONNECTION_MODEM = 1,
    INTERNET_CONNECTION_LAN = 2,
    INTERNET_CONNECTION_PROXY = 4,
    INTERNET_RAS_INSTALLED = 16,
    INTERNET_CONNECTION_OFFLINE = 32,
    INTERNET_CONNECTION_CONFIGURED = 64,
};

class OsSpecificDetectInternetSettingsInterface : public hx::smart_ptr::Obj {
public:
    using CreateMethod = SmartPtr<OsSpecificDetectInternetSettingsInterface> (*)();

    ~OsSpecificDetectInternetSettingsInterface() override;

    // True when the system names an HTTP proxy with host and port for connections to the target
    // (its scheme, server and port: the system may name one per scheme and exempt hosts); fills
    // them, and user and password when the system holds a login for it (otherwise they keep their
    // values).
    virtual bool detectProxyFromOsSettings(
        Url const& target, std::string& host, std::string& port, std::string& user, std::string& password)
        = 0;
    // The proxy for the URL from a proxy auto-configuration script.
    virtual bool findProxyByPac(char const* url, std::string& host, std::string& port) = 0;
    // Whether the settings name such a script; its location goes to `location` when one is given.
    virtual bool getPACFileLocationFromRegistry(char* location) = 0;
    // The logged-on user and that user's network domain (the proxy login's domain).
    virtual bool GetCurrentUserAndDomain(std::string& user, std::string& domain) = 0;
    // Whether the machine is connected, with INTERNET_CONNECTION_FLAGS.
    virtual bool GetInternetConnectionState(unsigned long& flags) = 0;
    // Asks the system to dial up.
    virtual bool DialUpInternet() = 0;

    // The newest creator's object; empty when none is pushed.
    static SmartPtr<OsSpecificDetectInternetSettingsInterface> createOsSpecificWrapper();
    static void pushCreateOsSpecificWrapperMethod(CreateMethod creator);
    // An empty stack stays empty.
    static void popCreateOsSpecificWrapperMethod();
};

} // namespace sl
