// Parses whatever text a setting, a command line or a server may give as a URL. A line feed
// splits the input into a default prefix and the text.
// Oracles: the result is one of the parser's four; a text that parses cleanly writes back to a
// text that parses to the same record, unless an "@" is left in server, port or path (a second
// parse takes it as a user part), a file path ends in a space (a second parse trims it) or a file
// URL has a port but no server (no port is written without a server).
#include "transport/Url.h"
#include "transport/UrlParser.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool rereadsDifferently(sl::Url const& url)
{
    return (url.server() + url.port() + url.path()).find('@') != std::string::npos
        || (!url.path().empty() && url.path().back() == ' ') || (url.server().empty() && !url.port().empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const input(reinterpret_cast<char const*>(data), size);
    size_t const split = input.find('\n');
    std::string const prefix = split == std::string::npos ? std::string() : input.substr(0, split);
    std::string const text = split == std::string::npos ? input : input.substr(split + 1);

    sl::UrlParser parser;
    sl::URL_SCHEME scheme = sl::URL_SCHEME_INVALID;
    std::string schemeText, server, port, path, login, passphrase;
    hx::ErrorID const result = parser.parseServerAddress(scheme, schemeText, server, port, path, login, passphrase,
        text, split == std::string::npos ? nullptr : prefix.c_str());
    if (result != hx::NoError && result != hx::sl_InvalidServerAddress && result != hx::hx_WrongFormat
        && result != hx::hx_NotSupportedFormat)
        std::abort();

    sl::Url url(text);
    url.toEscapedString();
    url.toStringAsIP();
    url.getPortAsInt();
    if (url.parseError() == hx::NoError && url.scheme() != sl::URL_SCHEME_UNKNOWN && !rereadsDifferently(url)) {
        sl::Url again(url.toString());
        if (again.parseError() != hx::NoError || again.scheme() != url.scheme() || again.server() != url.server()
            || again.port() != url.port() || again.path() != url.path() || again.toString() != url.toString())
            std::abort();
    }
    return 0;
}
