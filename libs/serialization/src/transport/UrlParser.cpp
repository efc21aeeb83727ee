#include "transport/UrlParser.h"

#include "io/Path.h"
#include "str_utils.h"

namespace sl {

namespace {

std::string trimmed(std::string const& text)
{
    return std::str_trim(text, ' ');
}

// The part from `pos` up to the first `delimiter` of the text, `pos` moved behind it; nothing
// (and `pos` kept) without one.
bool str_get_token(std::string const& text, size_t& pos, std::string const& delimiter, std::string& part)
{
    size_t const at = text.find(delimiter, pos);
    if (at == std::string::npos)
        return false;
    part = trimmed(text.substr(pos, at - pos));
    pos = at + delimiter.size();
    return true;
}

// The part from `pos` up to the first of `characters` at or after `pos`, `pos` moved one past it;
// nothing (and `pos` kept) without one.
bool str_get_delim(std::string const& text, size_t& pos, char const* characters, std::string& part)
{
    size_t const at = text.find_first_of(characters, pos);
    if (at == std::string::npos)
        return false;
    part = trimmed(text.substr(pos, at - pos));
    pos = at + 1;
    return true;
}

std::string str_tail(std::string const& text, size_t& pos)
{
    std::string rest = pos < text.size() ? text.substr(pos) : std::string();
    pos = text.size();
    return trimmed(rest);
}

bool holdsSeparator(std::string const& text)
{
    return text.find_first_of("\\/:") != std::string::npos;
}

using SuffixStep = hx::ErrorID (UrlParser::*)(
    std::string&, std::string&, std::string&, std::string&, std::string&, std::string const&) const;

struct KnownScheme {
    char const* text;
    URL_SCHEME scheme;
    SuffixStep step;
};

KnownScheme const cKnownSchemes[] = {
    { "http", URL_SCHEME_HTTP, &UrlParser::parseHttpSuffix },
    { "https", URL_SCHEME_HTTPS, &UrlParser::parseHttpsSuffix },
    { "file", URL_SCHEME_FILE, &UrlParser::parseFileSuffix },
    { "urp", URL_SCHEME_URP, &UrlParser::parseUrpSuffix },
    { "ftp", URL_SCHEME_FTP, &UrlParser::parseFtpSuffix },
    { "vnc", URL_SCHEME_VNC, &UrlParser::parseVncSuffix },
    { "rdp", URL_SCHEME_RDP, &UrlParser::parseRdpSuffix },
};

} // namespace

hx::ErrorID UrlParser::parseServerAddress(URL_SCHEME& scheme, std::string& schemeText, std::string& server,
    std::string& port, std::string& path, std::string& login, std::string& passphrase, std::string const& text,
    char const* defaultPrefix) const
{
    std::string input = text;
    // Two rounds at most: a caller's prefix without "://" must not start the guess over and over.
    for (bool prefixed = false;; prefixed = true) {
        schemeText.clear();
        size_t pos = 0;
        std::string token;
        if (!str_get_token(input, pos, "://", token) || token.empty()) {
            if (!prefixed) {
                char const* prefix = defaultPrefix         ? defaultPrefix
                    : input.find(':') != std::string::npos ? "http://"
                                                           : "file:///";
                input = prefix + input;
                continue;
            }
            scheme = URL_SCHEME_UNKNOWN;
            return hx::hx_NotSupportedFormat;
        }
        schemeText = token;
        for (KnownScheme const& known : cKnownSchemes) {
            if (token == known.text) {
                std::string const rest = input.substr(pos);
                hx::ErrorID const result = (this->*known.step)(server, port, path, login, passphrase, rest);
                scheme = known.scheme;
                return result;
            }
        }
        scheme = URL_SCHEME_UNKNOWN;
        return hx::hx_NotSupportedFormat;
    }
}

hx::ErrorID UrlParser::isValid(std::string const& text) const
{
    URL_SCHEME scheme = URL_SCHEME_UNKNOWN;
    std::string schemeText, server, port, path, login, passphrase;
    return parseServerAddress(scheme, schemeText, server, port, path, login, passphrase, text, nullptr);
}

URL_SCHEME UrlParser::getScheme(std::string const& text) const
{
    URL_SCHEME scheme = URL_SCHEME_UNKNOWN;
    std::string schemeText, server, port, path, login, passphrase;
    parseServerAddress(scheme, schemeText, server, port, path, login, passphrase, text, nullptr);
    return scheme;
}

hx::ErrorID UrlParser::parseHtmlCompatibleSuffix(std::string& server, std::string& port, std::string& path,
    std::string& login, std::string& passphrase, std::string const& rest, URL_SCHEME scheme) const
{
    server.clear();
    port.clear();
    path.clear();
    std::string const text = trimmed(rest);
    size_t pos = 0;

    std::string user;
    if (scheme != URL_SCHEME_FILE && scheme != URL_SCHEME_URP && str_get_delim(text, pos, "@", user) && !user.empty()) {
        size_t userPos = 0;
        std::string candidate;
        if (str_get_delim(user, userPos, ":", candidate) && !candidate.empty()) {
            login = candidate;
            passphrase = str_tail(user, userPos);
        } else {
            login = user;
            passphrase.clear();
        }
    }

    std::string candidate;
    bool const hasPath = str_get_delim(text, pos, "/", candidate);
    if (!hasPath)
        candidate = str_tail(text, pos);

    hx::ErrorID result = hx::NoError;
    size_t const colon = candidate.find(':');
    if (colon != std::string::npos) {
        port = trimmed(candidate.substr(colon + 1));
        server = trimmed(candidate.substr(0, colon));
        result = port.empty() ? hx::hx_WrongFormat : server.empty() ? hx::sl_InvalidServerAddress : hx::NoError;
    } else {
        server = candidate;
        result = server.empty() ? hx::sl_InvalidServerAddress : hx::NoError;
    }
    if (holdsSeparator(server) || holdsSeparator(port))
        result = hx::hx_WrongFormat;

    if (hasPath)
        path = str_tail(text, pos);
    return result;
}

#define SL_URL_SUFFIX_WITH_PORT(Step, Scheme, DefaultPort)                                                             \
    hx::ErrorID UrlParser::Step(std::string& server, std::string& port, std::string& path, std::string& login,         \
        std::string& passphrase, std::string const& rest) const                                                        \
    {                                                                                                                  \
        hx::ErrorID const result = parseHtmlCompatibleSuffix(server, port, path, login, passphrase, rest, Scheme);     \
        if (port.empty())                                                                                              \
            port = DefaultPort;                                                                                        \
        return result;                                                                                                 \
    }

SL_URL_SUFFIX_WITH_PORT(parseHttpSuffix, URL_SCHEME_HTTP, "80")
SL_URL_SUFFIX_WITH_PORT(parseHttpsSuffix, URL_SCHEME_HTTPS, "443")
SL_URL_SUFFIX_WITH_PORT(parseUrpSuffix, URL_SCHEME_URP, "16501")
SL_URL_SUFFIX_WITH_PORT(parseFtpSuffix, URL_SCHEME_FTP, "21")
SL_URL_SUFFIX_WITH_PORT(parseVncSuffix, URL_SCHEME_VNC, "5900")
SL_URL_SUFFIX_WITH_PORT(parseRdpSuffix, URL_SCHEME_RDP, "3389")

#undef SL_URL_SUFFIX_WITH_PORT

hx::ErrorID UrlParser::parseFileSuffix(std::string& server, std::string& port, std::string& path, std::string& login,
    std::string& passphrase, std::string const& rest) const
{
    hx::ErrorID result = parseHtmlCompatibleSuffix(server, port, path, login, passphrase, rest, URL_SCHEME_FILE);
    if (path.empty())
        path = hx::io::Path::GetWorkingDirectory().GetCanonicalPath_wo_Separator();
    else if (path[0] != '/')
        path = hx::io::Path(path, false).GetCanonicalPath_wo_Separator();
    std::replace(path, "\\", '/', 0);
    if (result == hx::sl_InvalidServerAddress)
        result = hx::NoError;
    return result;
}

} // namespace sl
