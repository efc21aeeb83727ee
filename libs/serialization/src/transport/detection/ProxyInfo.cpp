#include "transport/detection/ProxyInfo.h"

#include <algorithm>
#include <cctype>

namespace sl {

namespace {

// Where the value of "proxy-authenticate: " begins: the name, its colon and one blank.
constexpr size_t cAuthenticateValueStart = 20;
constexpr size_t cAuthenticateValueLength = 10;
char const* const cSchemes[4] = { "ntlm", "kerberos", "negotiate", "basic" };

void append(std::string& info, std::string const& item)
{
    if (info.empty())
        info = "ProxyInfo: ";
    info += item;
    info += " , ";
}

} // namespace

void ProxyInfoCollector::addHeaderLine(std::string& info, char const* line, size_t length)
{
    if (!line || length == 0)
        return;
    std::string const whole(line, length);
    std::string lower(whole);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });

    if (lower.find("via:") != std::string::npos) {
        if (!mViaTaken) {
            mViaTaken = true;
            append(info, whole);
        }
        return;
    }
    if (lower.find("proxy-agent") != std::string::npos && !mAgentTaken) {
        mAgentTaken = true;
        append(info, whole);
    }
    if (lower.find("proxy-authenticate:") == std::string::npos || length <= cAuthenticateValueStart)
        return;
    std::string value
        = whole.substr(cAuthenticateValueStart, std::min(cAuthenticateValueLength, length - cAuthenticateValueStart));
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
        value.pop_back();
    if (value.empty())
        return;
    for (size_t i = 0; i < 4; ++i) {
        if (lower.find(cSchemes[i]) == std::string::npos)
            continue;
        if (!mSchemesTaken[i]) {
            mSchemesTaken[i] = true;
            append(info, value);
        }
        return;
    }
    append(info, value);
}

} // namespace sl
