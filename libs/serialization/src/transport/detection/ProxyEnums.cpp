#include "transport/detection/ProxyEnums.h"

#include <istream>
#include <ostream>

namespace sl {

hx::EnumNameMap const CONNECTION_MODI2String = {
    { 0, "UNDEFINED_MODE" },
    { 1, "DIRECT_CONNECTION" },
    { 2, "DIRECT_SSL" },
    { 4, "HTTP_GET" },
    { 8, "HTTP_POST" },
    { 16, "PROXY_SSL" },
    { 12, "MODI_FOR_HTTP" },
    { 18, "MODI_FOR_HTTPS" },
    { 27, "MODI_FOR_URP" },
    { 15, "ALL_DIRECT_MODI" },
    { 28, "ALL_INDIRECT_MODI" },
    { 31, "ALL_CONNECTION_MODI" },
};

hx::EnumNameMap const AUTH_TYPE2String = {
    { 0, "AUTH_UNKNOWN" },
    { 1, "AUTH_BASIC" },
    { 2, "AUTH_NTLM" },
    { 3, "AUTH_NTLM_SSPI" },
    { 4, "AUTH_DIGEST" },
    { 5, "AUTH_NONE" },
    { 6, "AUTH_NOT_SUPPORTED" },
};

hx::EnumNameMap const PROXY_BEHAVIOUR = {
    { 1, "NO_PROXY" },
    { 2, "UNKNOWN_PROPERTIES" },
    { 4, "HAS_PROXY" },
    { 8, "VALIDATES_SSL" },
    { 16, "VALIDATES_HTML" },
    { 32, "DOES_CACHING" },
    { 64, "ADDR_FROM_SCRIPT" },
};

namespace {

hx::ReverseEnumMap gReverseConnectionModi { nullptr };
hx::ReverseEnumMap gReverseAuthType { nullptr };
hx::ReverseEnumMap gReverseProxyProperties { nullptr };

} // namespace

std::ostream& operator<<(std::ostream& out, CONNECTION_MODI value)
{
    return hx::writeEnum(out, CONNECTION_MODI2String, "CONNECTION_MODI", value);
}

std::istream& operator>>(std::istream& in, CONNECTION_MODI& value)
{
    return hx::readEnum(in, CONNECTION_MODI2String, gReverseConnectionModi, value);
}

std::ostream& operator<<(std::ostream& out, AUTH_TYPE value)
{
    return hx::writeEnum(out, AUTH_TYPE2String, "AUTH_TYPE", value);
}

std::istream& operator>>(std::istream& in, AUTH_TYPE& value)
{
    return hx::readEnum(in, AUTH_TYPE2String, gReverseAuthType, value);
}

std::ostream& operator<<(std::ostream& out, PROXY_PROPERTIES value)
{
    return hx::writeEnum(out, PROXY_BEHAVIOUR, "PROXY_PROPERTIES", value);
}

std::istream& operator>>(std::istream& in, PROXY_PROPERTIES& value)
{
    return hx::readEnum(in, PROXY_BEHAVIOUR, gReverseProxyProperties, value);
}

} // namespace sl
