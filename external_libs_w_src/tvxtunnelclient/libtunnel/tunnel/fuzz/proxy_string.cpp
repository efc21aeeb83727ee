// Fuzzes the parser of the "proxy" option text and the log form of what it stores.
#include "tunnel/HttpSettings.h"
#include "tunnel/Log.h"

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
    std::string shown = proxy.toLogString();
    // The password never shows in the log form.
    if (!proxy.password.empty() && proxy.password.find('*') == std::string::npos
        && shown.find(proxy.password) != std::string::npos && proxy.server.find(proxy.password) == std::string::npos
        && proxy.username.find(proxy.password) == std::string::npos
        && proxy.domain.find(proxy.password) == std::string::npos
        && std::to_string(proxy.port).find(proxy.password) == std::string::npos)
        std::abort();
    if (ok && text.find('@') == std::string::npos && !proxy.username.empty())
        std::abort();
    return 0;
}
