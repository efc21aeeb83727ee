// The proxy login that all users of this computer share: the settings store keeps it apart from
// each person's proxy record and lends it to a record that names the same proxy host but carries
// no login of its own. A plain function without state.
#pragma once

#include "network/ProxySettings.h"

namespace application::dm {

// `own` with the three login texts of `shared` when both name the same host, byte for byte (the
// port does not count), and `own` has no login text at all; else `own` unchanged.
::service::ProxySettings withSharedProxyLogin(::service::ProxySettings own, ::service::ProxySettings const& shared);

} // namespace application::dm
