#include "network/ProxyAdapters.h"

#include <cctype>
#include <string>

namespace service {

namespace {

// The leading digits of a port text; 16 bits kept, as the record holds the port.
uint16_t portOf(std::string const& text)
{
    uint32_t port = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        port = (port * 10 + uint32_t(c - '0')) & 0xFFFF;
    }
    return static_cast<uint16_t>(port);
}

} // namespace

ProxySettings::Addr ProxyProperty2ProxyAddrAdapter(sl::ProxyAddress const& address)
{
    return ProxySettings::Addr { address.mProxyAddress, portOf(address.mProxyPort) };
}

ProxySettings::Addr ProxyProperty2ProxyAddrAdapter(sl::ProxyProperty const& property)
{
    sl::ProxyAddress const& address = property.mAddress.mData;
    if (address.mProxyAddress.empty() || address.mProxyPort.empty())
        return {};
    return ProxyProperty2ProxyAddrAdapter(address);
}

ProxySettings::Login ProxyProperty2ProxyLoginAdapter(sl::ProxyLogin const& login)
{
    return ProxySettings::Login { login.mLogin, login.mDomain, login.mPassword };
}

ProxySettings::Login ProxyProperty2ProxyLoginAdapter(sl::ProxyProperty const& property)
{
    return ProxyProperty2ProxyLoginAdapter(property.mLogin.mData);
}

ProxySettings::Behaviour Route2ProxyBehaviourAdapter(sl::Route const& route)
{
    ProxySettings::Behaviour behaviour;
    behaviour.mUserAgent = route.mProxy.mUserAgent;
    behaviour.mOffroad = ConnectionMode2OffroadFlag(route.mMode);
    behaviour.mAuthNeedsDomain = route.mProxy.mAuthentificationNeedsDomain;
    return behaviour;
}

bool ConnectionMode2OffroadFlag(sl::CONNECTION_MODI mode)
{
    return mode == sl::MODI_FOR_HTTP;
}

sl::CONNECTION_MODI OffroadFlag2ConnectionMode(bool offroad)
{
    return offroad ? sl::MODI_FOR_HTTP : sl::ALL_CONNECTION_MODI;
}

bool Route2AutodetectAdapter(sl::Route const& route)
{
    return (route.mMode & sl::ALL_CONNECTION_MODI) == sl::ALL_CONNECTION_MODI
        && (route.mProxy.mBehaviour & sl::UNKNOWN_PROPERTIES) != 0;
}

bool Autodetect2RouteAdapter(sl::Route const& route)
{
    return Route2AutodetectAdapter(route);
}

ProxySettings Route2ProxyAdapter(sl::Route const& route)
{
    ProxySettings settings;
    settings.mAddr = ProxyProperty2ProxyAddrAdapter(route.mProxy);
    settings.mLogin = ProxyProperty2ProxyLoginAdapter(route.mProxy);
    settings.mBehaviour = Route2ProxyBehaviourAdapter(route);
    settings.mAutodetect = Route2AutodetectAdapter(route);
    return settings;
}

sl::ProxyProperty Proxy2ProxyPropertyAdapter(ProxySettings const& settings)
{
    sl::ProxyAddress const address { settings.mAddr.mHost, std::to_string(settings.mAddr.mPort) };
    sl::ProxyLogin const login(settings.mLogin.mUser, settings.mLogin.mDomain, settings.mLogin.mPassword);
    sl::ProxyProperty property(address, login);
    property.mUserAgent = settings.mBehaviour.mUserAgent;
    property.mAuthentificationNeedsDomain = settings.mBehaviour.mAuthNeedsDomain;
    if (settings.mAutodetect)
        property.mBehaviour = sl::UNKNOWN_PROPERTIES;
    else if (!settings.mAddr.mHost.empty() || settings.mAddr.mPort != 0)
        property.mBehaviour = sl::HAS_PROXY;
    else
        property.mBehaviour = sl::NO_PROXY;
    return property;
}

} // namespace service
