// The records of a proxy: where it is (sl::ProxyAddress), how to log in (sl::ProxyLogin), and the
// whole description sl::ProxyProperty with what is known about the path, the authentication the
// proxy wants and how HTTP requests through it are made. sl::ProxyProperty is a replicable record
// (reflected type "ProxyProperty"); its address and login travel as the embedded records
// sl::SerializeAbleProxyAddress and sl::SerializeAbleProxyLogin. mAuthType and mInfo do not travel.
// Values without locks: users copy them across threads (route detection hands copies back).
#pragma once

#include "Reflection.h"
#include "transport/detection/ProxyEnums.h"
#include "transport/detection/ReflectedExternizable.h"

#include <iosfwd>
#include <string>

namespace sl {

struct ProxyAddress {
    // address:port, also when either is empty.
    std::string asString() const;

    std::string mProxyAddress;
    std::string mProxyPort;
};

struct ProxyLogin {
    ProxyLogin() = default;
    ProxyLogin(std::string const& login, std::string const& domain, std::string const& password);
    // A null pointer counts as the empty text.
    ProxyLogin(char const* login, char const* domain, char const* password);

    bool equals(ProxyLogin const& other) const;
    // The login, or domain\login when a domain is set.
    std::string getUserAndDomain() const;

    std::string mLogin;
    std::string mPassword;
    std::string mDomain;
};

// Copies carry the record only; the replicable base of a copy is a fresh one.
class SerializeAbleProxyAddress : public ReflectedExternizable {
    SL_REFLECTION(SerializeAbleProxyAddress, IExternizable)

public:
    SerializeAbleProxyAddress() = default;
    SerializeAbleProxyAddress(SerializeAbleProxyAddress const& other);
    SerializeAbleProxyAddress& operator=(SerializeAbleProxyAddress const& other);
    ~SerializeAbleProxyAddress() override;
    TypeInfo const* initTypeInfo() const override;

    ProxyAddress mData;
};

class SerializeAbleProxyLogin : public ReflectedExternizable {
    SL_REFLECTION(SerializeAbleProxyLogin, IExternizable)

public:
    SerializeAbleProxyLogin() = default;
    explicit SerializeAbleProxyLogin(ProxyLogin const& login);
    SerializeAbleProxyLogin(SerializeAbleProxyLogin const& other);
    SerializeAbleProxyLogin& operator=(SerializeAbleProxyLogin const& other);
    ~SerializeAbleProxyLogin() override;
    TypeInfo const* initTypeInfo() const override;

    ProxyLogin mData;
};

class ProxyProperty : public ReflectedExternizable {
    SL_REFLECTION(ProxyProperty, IExternizable)

public:
    static std::string const cDefaultUserAgent;
    static hx::EnumNameMap const& cProxyBehaviour;

    ProxyProperty();
    // Behaviour HAS_PROXY when host and port are both set, else UNKNOWN_PROPERTIES.
    ProxyProperty(ProxyAddress const& address, ProxyLogin const& login);
    // Copies and assignments leave mInfo behind: it describes one probe's answer only.
    ProxyProperty(ProxyProperty const& other);
    ProxyProperty& operator=(ProxyProperty const& other);
    ~ProxyProperty() override;
    TypeInfo const* initTypeInfo() const override;

    // Same UNKNOWN_PROPERTIES bit, address, login, authentication, domain flag and user agent; the
    // other behaviour bits, the certificate flag and mInfo are not compared.
    bool equals(ProxyProperty const& other) const;

    SerializeAbleProxyAddress mAddress;
    SerializeAbleProxyLogin mLogin;
    PROXY_PROPERTIES mBehaviour = UNKNOWN_PROPERTIES;
    AUTH_TYPE mAuthType = AUTH_UNKNOWN;
    // The login sent to the proxy carries the domain in front of the user name.
    bool mAuthentificationNeedsDomain = false;
    // HTTPS requests on this path do not verify the server certificate.
    bool mIgnoreSSLServerCert = false;
    std::string mUserAgent;
    // What route detection noted about the proxy's answer; printouts only.
    std::string mInfo;
};

// Seven lines, each led by the thread's log indentation; the last without a line end.
std::ostream& operator<<(std::ostream& out, ProxyProperty const& proxy);

} // namespace sl
