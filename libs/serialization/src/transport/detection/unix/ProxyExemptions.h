// sl::isExemptFromProxy: whether a no_proxy list keeps a connection to host:port off the proxy,
// read the way the common command-line tools read it. Entries are separated by commas, blanks
// around them do not count; "*" exempts every host; a name, with or without a leading dot, exempts
// itself and every name below it, and so does "*.name"; "name:port" (or "[v6 address]:port") only
// that port; an IP address only itself, written the same way; "address/bits" (IPv4 or unbracketed
// IPv6, any port) every address host of its family whose first bits agree, never a name host (it
// is not looked up). An entry that fits none of these (a prefix beyond 32 or 128 bits, junk)
// exempts nothing. Letters compare without case, and a trailing dot of a name does not count.
// Pure; any thread.
#pragma once

#include <string>

namespace sl {

bool isExemptFromProxy(std::string const& exemptions, std::string const& host, unsigned port);

} // namespace sl
