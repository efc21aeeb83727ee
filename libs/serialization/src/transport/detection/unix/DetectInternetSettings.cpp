#include "transport/detection/unix/DetectInternetSettings.h"

#include "FullLog.h"
#include "transport/detection/unix/ProxyExemptions.h"

#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>

namespace sl {

namespace {

struct Variable {
    char const* name = nullptr;
    char const* value = nullptr; // null: none of them set
};

// The first of the variables that is set and not empty.
Variable firstVariable(std::initializer_list<char const*> names)
{
    for (char const* name : names) {
        char const* value = std::getenv(name);
        if (value && *value)
            return { name, value };
    }
    return {};
}

// Qt asks for the proxy at each request: an unusable value of a variable is reported the first time
// only. The environment holds few values; past the bound all are forgotten and reported again.
bool firstReportOf(std::string const& value)
{
    static std::mutex lock;
    static std::set<std::string> reported;
    constexpr size_t cMostRemembered = 32;
    std::lock_guard<std::mutex> const hold(lock);
    if (reported.count(value) != 0)
        return false;
    if (reported.size() >= cMostRemembered)
        reported.clear();
    reported.insert(value);
    return true;
}

bool isExempt(Url const& target)
{
    char const* exemptions = firstVariable({ "no_proxy", "NO_PROXY" }).value;
    if (!exemptions)
        return false;
    int const written = target.getPortAsInt();
    unsigned const port = written > 0         ? static_cast<unsigned>(written)
        : target.scheme() == URL_SCHEME_HTTPS ? 443u
                                              : 80u;
    return isExemptFromProxy(exemptions, target.server(), port);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%" and two hexadecimal digits become their byte; any other "%" stays as written.
std::string percentDecoded(std::string const& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The decimal port 1 to 65535 as its canonical text; empty for anything else.
std::string portNumber(std::string const& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::string();
    long const number = std::strtol(text.c_str(), nullptr, 10);
    return number >= 1 && number <= 65535 ? std::to_string(number) : std::string();
}

} // namespace

namespace {

// The proxy a variable's value names: false for none, logged (by the variable's name only) the
// first time the value is there but unusable.
bool proxyOf(Variable const& variable, std::string& host, std::string& port, std::string& user, std::string& password)
{
    if (!variable.value)
        return false;
    Url const proxy(variable.value);
    if (proxy.parseError() == hx::sl_InvalidServerAddress)
        return false;
    std::string const number = portNumber(proxy.port());
    if (proxy.parseError() != hx::NoError || proxy.scheme() != URL_SCHEME_HTTP
        || proxy.server().find('@') != std::string::npos || number.empty()) {
        if (firstReportOf(std::string(variable.name) + '=' + variable.value))
            HX_LOG(LogError) << "Fetching Proxy Information failed: " << variable.name << " names no usable HTTP proxy"
                             << std::endl;
        return false;
    }
    host = proxy.server();
    port = number;
    if (!proxy.login().empty()) {
        user = percentDecoded(proxy.login());
        password = percentDecoded(proxy.passphrase());
    }
    return true;
}

} // namespace

bool OsSpecificDetectInternetSettings::detectProxyFromOsSettings(
    Url const& target, std::string& host, std::string& port, std::string& user, std::string& password)
{
    if (isExempt(target))
        return false;
    // An https target takes its own variable where it names a usable proxy, else the plain one: a
    // desktop that copied http_proxy into https_proxy as "https://..." reached its proxy before.
    if (target.scheme() == URL_SCHEME_HTTPS
        && proxyOf(firstVariable({ "https_proxy", "HTTPS_PROXY" }), host, port, user, password))
        return true;
    return proxyOf(firstVariable({ "http_proxy", "HTTP_PROXY" }), host, port, user, password);
}

bool OsSpecificDetectInternetSettings::findProxyByPac(char const*, std::string&, std::string&)
{
    return false;
}

bool OsSpecificDetectInternetSettings::getPACFileLocationFromRegistry(char*)
{
    return false;
}

bool OsSpecificDetectInternetSettings::GetCurrentUserAndDomain(std::string&, std::string&)
{
    return false;
}

bool OsSpecificDetectInternetSettings::GetInternetConnectionState(unsigned long& flags)
{
    flags = INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED;
    return true;
}

bool OsSpecificDetectInternetSettings::DialUpInternet()
{
    return false;
}

SmartPtr<OsSpecificDetectInternetSettingsInterface> OsSpecificDetectInternetSettings::create()
{
    return SmartPtr<OsSpecificDetectInternetSettingsInterface>(new OsSpecificDetectInternetSettings());
}

} // namespace sl
