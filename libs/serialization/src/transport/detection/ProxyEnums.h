// The enumerations of proxies and routes: connection modes (a bit set with named groups), the
// authentication a proxy wants, and what is known about a path (a bit set). Each prints through its
// value-to-name table; a value without a name, a combination of bits that is not a named group
// included, prints as "unknown <type> id (<value>)". Reading takes one word and sets the fail bit
// on an unknown one. Tables are filled before main; any thread.
#pragma once

#include "EnumNames.h"

#include <cstdint>
#include <iosfwd>

namespace sl {

enum CONNECTION_MODI : int32_t {
    UNDEFINED_MODE = 0,
    DIRECT_CONNECTION = 1, // plain TCP to the server
    DIRECT_SSL = 2, // HTTPS to the server without a proxy
    HTTP_GET = 4,
    HTTP_POST = 8,
    PROXY_SSL = 16, // HTTPS through a proxy's CONNECT tunnel
    MODI_FOR_HTTP = 12,
    MODI_FOR_HTTPS = 18,
    MODI_FOR_URP = 27,
    ALL_DIRECT_MODI = 15,
    ALL_INDIRECT_MODI = 28,
    ALL_CONNECTION_MODI = 31,
};

enum AUTH_TYPE : int32_t {
    AUTH_UNKNOWN = 0, // not found out yet
    AUTH_BASIC = 1,
    AUTH_NTLM = 2,
    AUTH_NTLM_SSPI = 3, // the proxy took NTLM with an empty user and password
    AUTH_DIGEST = 4,
    AUTH_NONE = 5,
    AUTH_NOT_SUPPORTED = 6,
};

enum PROXY_PROPERTIES : int32_t {
    NO_PROXY = 1, // the route needs no proxy
    UNKNOWN_PROPERTIES = 2, // nothing known yet
    HAS_PROXY = 4, // a proxy address is set
    VALIDATES_SSL = 8, // TLS on this path fails the certificate check
    VALIDATES_HTML = 16,
    DOES_CACHING = 32,
    ADDR_FROM_SCRIPT = 64,
};

extern hx::EnumNameMap const CONNECTION_MODI2String;
extern hx::EnumNameMap const AUTH_TYPE2String;
extern hx::EnumNameMap const PROXY_BEHAVIOUR;

std::ostream& operator<<(std::ostream& out, CONNECTION_MODI value);
std::istream& operator>>(std::istream& in, CONNECTION_MODI& value);
std::ostream& operator<<(std::ostream& out, AUTH_TYPE value);
std::istream& operator>>(std::istream& in, AUTH_TYPE& value);
std::ostream& operator<<(std::ostream& out, PROXY_PROPERTIES value);
std::istream& operator>>(std::istream& in, PROXY_PROPERTIES& value);

} // namespace sl
