// Fuzzes the parser of the "proxy" option text, the log form of what it stores and the login form
// handed to libcurl.
#include "tunnel/HttpSettings.h"
#include "tunnel/Log.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool quiet = (tx::setMinLogLevel(tx::Error + 1), true);
    (void)quiet;
    std::string text(reinterpret_cast<char const*>(data), size);
    tx::ProxySettings proxy;
    bool ok = proxy.setLoginAndServerString(text);
    // The form handed to libcurl has one ":", between user and password, and decoded the way
    // libcurl decodes it gives both back byte for byte (the option parser takes no empty user).
    std::string const curlForm = proxy.curlLoginString();
    if (std::count(curlForm.begin(), curlForm.end(), ':') != 1)
        std::abort();
    tx::ProxySettings back;
    if (!proxy.loginAndDomainString().empty()
        && (!back.setLoginString(curlForm) || back.loginAndDomainString() != proxy.loginAndDomainString()
            || back.password != proxy.password))
        std::abort();
    std::string shown = proxy.toLogString();
    // Without a server the log form is the fixed text, which may hold a short password by chance.
    if (proxy.server.empty()) {
        if (shown != "[no proxy set]")
            std::abort();
        return 0;
    }
    // The log form is the login (domain, user), one star per password character, and the server:
    // the password itself never shows.
    bool const hasLogin = !proxy.username.empty() || !proxy.domain.empty() || !proxy.password.empty();
    std::string expected;
    if (hasLogin)
        expected = (proxy.domain.empty() ? "" : proxy.domain + "\\") + proxy.username + ":"
            + std::string(proxy.password.size(), '*') + "@";
    expected += proxy.server;
    if (proxy.port != 0)
        expected.append(1, ':').append(std::to_string(proxy.port));
    if (shown != expected)
        std::abort();
    if (ok && text.find('@') == std::string::npos && !proxy.username.empty())
        std::abort();
    return 0;
}
