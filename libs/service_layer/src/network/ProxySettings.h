// service::ProxySettings: how this computer reaches the internet, in the service layer's words:
// the proxy's address, the login for it, the behaviour (user agent, HTTP-only "offroad" mode,
// whether the proxy wants a domain) and whether proxies are to be found automatically. Callers
// of the network-connection service hand it over with every connect; the settings keep it.
// Serialised as "ProxySettings": host, port, the three login texts scrambled (user, domain,
// password), user agent, offroad, domain flag, autodetect. The scrambling only hides the login
// from casual reading; whatever stores the record keeps it owner-only.
// A plain value; one thread at a time.
#pragma once

#include "presentation/IProperty.h"

#include <cstdint>
#include <string>

namespace service {

class ProxySettings : public sl::ISerializable {
public:
    struct Addr {
        void serialize(sl::Message& message) const;
        void deserialize(sl::Message& message);
        bool operator==(Addr const& other) const = default;

        std::string mHost;
        uint16_t mPort = 0;
    };

    struct Login {
        void serialize(sl::Message& message) const;
        void deserialize(sl::Message& message);
        // The three texts, exactly.
        bool operator==(Login const& other) const = default;

        std::string mUser;
        std::string mDomain;
        std::string mPassword;
    };

    struct Behaviour {
        static std::string const cDefaultAgent;

        void serialize(sl::Message& message) const;
        void deserialize(sl::Message& message);
        bool operator==(Behaviour const& other) const = default;

        std::string mUserAgent = cDefaultAgent;
        // Reach the server by HTTP requests only.
        bool mOffroad = false;
        bool mAuthNeedsDomain = false;
    };

    ProxySettings() = default;
    ProxySettings(ProxySettings const& other) = default;
    ProxySettings& operator=(ProxySettings const& other) = default;

    void serialize(sl::Message& message) const override;
    sl::ISerializable* deserialize(sl::Message& message) override;

    // Field by field; texts exactly.
    bool operator==(ProxySettings const& other) const;
    bool operator!=(ProxySettings const& other) const { return !(*this == other); }

    Addr mAddr;
    Login mLogin;
    Behaviour mBehaviour;
    // Find proxies automatically.
    bool mAutodetect = true;
};

} // namespace service
