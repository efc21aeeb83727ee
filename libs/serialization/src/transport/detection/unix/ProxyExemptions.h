// sl::isExemptFromProxy: whether a no_proxy list keeps a connection to host:port off the proxy,
// read the way the common command-line tools read it. Entries are separated by commas, blanks
// around them do not count; "*" exempts every host; a name, with or without a leading dot, exempts
// itself and every name below it; "name:port" (or "[v6 address]:port") only that port; an IP
// address only itself, written the same way (no ranges). Letters compare without case, and a
// trailing dot of a name does not count. Pure; any thread.
#pragma once

#include <string>

namespace sl {

bool isExemptFromProxy(std::string const& exemptions, std::string const& host, unsigned port);

} // namespace sl
