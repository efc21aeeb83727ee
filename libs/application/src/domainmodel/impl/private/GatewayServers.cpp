/*
 * Builds the default gateway address and tells whether a change of address crosses between the
 * regular gateways and the Quillaspark one.
 */
#include "domainmodel/impl/private/GatewayServers.h"

#include <algorithm>

namespace application::dm {

namespace {

bool isRegularGateway(std::string const& host)
{
    // `host` is a std::string, so == compares the texts and not the pointers.
    return std::any_of(cRegularGatewayHosts.begin(), cRegularGatewayHosts.end(),
        [&host](char const* regular) { return host == regular; });
}

} // namespace

sl::Url defaultServerAddress()
{
    return sl::Url(std::string("https://") + cPrimaryGatewayHost + ":443");
}

bool isUsableServerAddress(sl::Url const& url)
{
    return !url.server().empty() && url.getPortAsInt() > 0;
}

bool wouldSwitchToQuillaspark(sl::Url const& stored, sl::Url const& given)
{
    // gate1 to the Quillaspark host gives true; gate1 to gate2, or a start from an unlisted host,
    // gives false.
    return isUsableServerAddress(stored) && isUsableServerAddress(given) && isRegularGateway(stored.server())
        && given.server() == cQuillasparkGatewayHost;
}

bool wouldSwitchFromQuillaspark(sl::Url const& stored, sl::Url const& given)
{
    return isUsableServerAddress(stored) && isUsableServerAddress(given) && stored.server() == cQuillasparkGatewayHost
        && isRegularGateway(given.server());
}

} // namespace application::dm
