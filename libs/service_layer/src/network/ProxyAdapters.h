// Translation between the service layer's proxy record (service::ProxySettings) and the words of
// route detection: the proxy description sl::ProxyProperty, the route sl::Route and the
// connection-mode bits. Offroad is exactly the HTTP modes (12); autodetection is a proxy whose
// properties are still unknown on a route open to all five modes.
// Pure functions; any thread.
#pragma once

#include "network/ProxySettings.h"
#include "transport/detection/ProxyEnums.h"
#include "transport/detection/ProxyProperty.h"
#include "transport/detection/Route.h"

namespace service {

// Host as given; the port text's leading digits as a number (none: 0), kept in 16 bits.
ProxySettings::Addr ProxyProperty2ProxyAddrAdapter(sl::ProxyAddress const& address);
// The same, but only when both host and port texts are set; else empty host and port 0.
ProxySettings::Addr ProxyProperty2ProxyAddrAdapter(sl::ProxyProperty const& property);
ProxySettings::Login ProxyProperty2ProxyLoginAdapter(sl::ProxyLogin const& login);
ProxySettings::Login ProxyProperty2ProxyLoginAdapter(sl::ProxyProperty const& property);
ProxySettings::Behaviour Route2ProxyBehaviourAdapter(sl::Route const& route);
bool ConnectionMode2OffroadFlag(sl::CONNECTION_MODI mode);
sl::CONNECTION_MODI OffroadFlag2ConnectionMode(bool offroad);
bool Route2AutodetectAdapter(sl::Route const& route);
bool Autodetect2RouteAdapter(sl::Route const& route);
ProxySettings Route2ProxyAdapter(sl::Route const& route);
// Autodetection wins over a given address: UNKNOWN_PROPERTIES; else HAS_PROXY with a host or a
// port, NO_PROXY without.
sl::ProxyProperty Proxy2ProxyPropertyAdapter(ProxySettings const& settings);

} // namespace service
