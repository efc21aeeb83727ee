#include "tunnel/HttpSettings.h"

#include "tunnel/Log.h"
#include "tunnel/Split.h"

#include <curl/curl.h>

namespace tx {

namespace {

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The host writes domain, user and password percent-encoded, so that "@", ":", "\" and "/" in them
// do not split the text; the proxy must get the bytes themselves. A "%" without two hex digits stays.
std::string percentDecoded(std::string const& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        int high = i + 2 < text.size() && text[i] == '%' ? hexDigitValue(text[i + 1]) : -1;
        int low = high >= 0 ? hexDigitValue(text[i + 2]) : -1;
        if (low >= 0) {
            out += char(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Every byte but the unreserved ones of a URL ("A-Za-z0-9-._~") as "%" and two hex digits.
std::string percentEncoded(std::string const& text)
{
    static char const cHexDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto const byte = static_cast<unsigned char>(c);
        bool const unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += cHexDigits[byte >> 4];
            out += cHexDigits[byte & 0xF];
        }
    }
    return out;
}

} // namespace

bool ProxySettings::setLoginAndServerString(std::string const& text)
{
    std::string rest = text;
    size_t scheme = rest.find("://");
    if (scheme != std::string::npos)
        rest = rest.substr(scheme + 3);

    std::vector<std::string> parts = split(rest, '@');
    if (parts.empty() || parts.size() > 2) {
        TX_LOG(Warn, "Invalid loginServerString");
        return false;
    }
    if (parts.size() == 2 && !setLoginString(parts[0]))
        return false;

    std::vector<std::string> hostPort = split(parts.back(), ':');
    if (hostPort.empty() || hostPort.size() > 2) {
        TX_LOG(Warn, "Invalid server:port");
        return false;
    }
    server = hostPort[0];
    if (hostPort.size() == 2) {
        std::vector<std::string> portPath = split(hostPort[1], '/');
        int parsed = 0;
        if (portPath.empty() || !parseInt32(portPath[0], &parsed)) {
            TX_LOG(Warn, "invalid proxy port");
            return false;
        }
        port = parsed;
    }
    return true;
}

bool ProxySettings::setLoginString(std::string const& text)
{
    std::vector<std::string> parts = split(text, ':');
    if (parts.empty() || parts.size() > 2) {
        TX_LOG(Warn, "Invalid loginstring");
        return false;
    }
    if (parts.size() == 2)
        password = percentDecoded(parts[1]);
    else
        TX_LOG(Warn, "No password in loginstring");

    std::vector<std::string> login = split(parts[0], '\\');
    if (login.empty() || login.size() > 2) {
        TX_LOG(Warn, "Invalid login string");
        return false;
    }
    if (login.size() == 1) {
        username = percentDecoded(login[0]);
    } else {
        domain = percentDecoded(login[0]);
        username = percentDecoded(login[1]);
    }
    return true;
}

std::string ProxySettings::loginAndDomainString() const
{
    return domain.empty() ? username : domain + "\\" + username;
}

std::string ProxySettings::loginString() const
{
    return loginAndDomainString() + ":" + password;
}

std::string ProxySettings::curlLoginString() const
{
    return percentEncoded(loginAndDomainString()) + ":" + percentEncoded(password);
}

std::string ProxySettings::toLogString() const
{
    if (server.empty())
        return "[no proxy set]";
    std::string text;
    if (!username.empty() || !domain.empty() || !password.empty()) {
        if (!domain.empty())
            text += domain + "\\";
        text += username + ":" + std::string(password.size(), '*') + "@";
    }
    text += server;
    // Appended apart: GCC 12 at -O3 reports a false overlap (-Wrestrict) in ":" + text.
    if (port != 0)
        text.append(1, ':').append(std::to_string(port));
    return text;
}

long ProxySettings::curlAuthType() const
{
    switch (authType) {
    case Auto:
        return long(CURLAUTH_ANY);
    case Basic:
        return long(CURLAUTH_BASIC);
    case Ntlm:
    case NtlmSSPI:
        return long(CURLAUTH_NTLM);
    case Digest:
        return long(CURLAUTH_DIGEST);
    case None:
        return long(CURLAUTH_NONE);
    default:
        TX_LOG(Error, "Unknown auth type, should not come here");
        return long(CURLAUTH_ANY);
    }
}

} // namespace tx
