// The product's gateway hosts and the rules by which the settings store picks and changes its
// server address: a usable address names a server and a port above 0; a move between the
// product's regular gateways and the Quillaspark product's gateway is one the user is asked about.
// Host names are compared as exact texts. Plain functions without state.
#pragma once

#include "transport/Url.h"

#include <array>
#include <string>

namespace application::dm {

inline constexpr std::array<char const*, 3> cRegularGatewayHosts
    = { "gate1.tavolux.net", "gate2.tavolux.net", "gate3.tavolux.net" };
// The default address's host; one of the regular ones.
inline constexpr char const* cPrimaryGatewayHost = cRegularGatewayHosts[0];
inline constexpr char const* cQuillasparkGatewayHost = "gate.quillaspark.net";

// "https://" + the primary gateway + ":443".
sl::Url defaultServerAddress();
bool isUsableServerAddress(sl::Url const& url);
// Both usable, `stored` on a regular gateway and `given` on the Quillaspark one.
bool wouldSwitchToQuillaspark(sl::Url const& stored, sl::Url const& given);
// The mirror: `stored` on the Quillaspark gateway, `given` on a regular one.
bool wouldSwitchFromQuillaspark(sl::Url const& stored, sl::Url const& given);

} // namespace application::dm
