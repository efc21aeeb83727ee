#include "transport/detection/unix/ProxyExemptions.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdlib>
#include <netinet/in.h>

namespace sl {

namespace {

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmedBlanks(std::string const& text)
{
    size_t const first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "[v6]" as "v6", and a name's trailing dot dropped: the forms compare as the same host.
std::string bareHost(std::string host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    return host;
}

bool isAddress(std::string const& host)
{
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// The decimal port 1 to 65535; 0 for anything else.
unsigned exemptedPort(std::string const& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    long const number = std::strtol(text.c_str(), nullptr, 10);
    return number >= 1 && number <= 65535 ? static_cast<unsigned>(number) : 0;
}

struct Exemption {
    std::string host;
    unsigned port = 0; // 0: every port
    bool valid = false;
};

// "host", "host:port", "[v6]", "[v6]:port" or a bare v6 address (more than one colon, no port).
Exemption exemptionOf(std::string const& entry)
{
    Exemption exemption;
    std::string portText;
    if (entry.front() == '[') {
        size_t const close = entry.find(']');
        if (close == std::string::npos)
            return exemption;
        exemption.host = entry.substr(1, close - 1);
        std::string const rest = entry.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return exemption;
            portText = rest.substr(1);
        }
    } else if (size_t const colon = entry.find(':'); colon != std::string::npos && entry.rfind(':') == colon) {
        exemption.host = entry.substr(0, colon);
        portText = entry.substr(colon + 1);
    } else {
        exemption.host = entry;
    }
    if (!portText.empty() || entry.back() == ':') {
        exemption.port = exemptedPort(portText);
        if (exemption.port == 0)
            return exemption;
    }
    if (!exemption.host.empty() && exemption.host.front() == '.')
        exemption.host.erase(0, 1);
    exemption.host = bareHost(exemption.host);
    exemption.valid = !exemption.host.empty();
    return exemption;
}

bool hostMatches(std::string const& exempted, std::string const& host, bool hostIsAddress)
{
    if (host == exempted)
        return true;
    // An address is no name with parts below another.
    return !hostIsAddress && host.size() > exempted.size()
        && host.compare(host.size() - exempted.size(), exempted.size(), exempted) == 0
        && host[host.size() - exempted.size() - 1] == '.';
}

} // namespace

bool isExemptFromProxy(std::string const& exemptions, std::string const& host, unsigned port)
{
    std::string const target = bareHost(lowerCase(host));
    bool const targetIsAddress = isAddress(target);
    size_t start = 0;
    while (start <= exemptions.size()) {
        size_t end = exemptions.find(',', start);
        if (end == std::string::npos)
            end = exemptions.size();
        std::string const entry = lowerCase(trimmedBlanks(exemptions.substr(start, end - start)));
        start = end + 1;
        if (entry.empty())
            continue;
        if (entry == "*")
            return true;
        Exemption const exemption = exemptionOf(entry);
        if (exemption.valid && (exemption.port == 0 || exemption.port == port)
            && hostMatches(exemption.host, target, targetIsAddress))
            return true;
    }
    return false;
}

} // namespace sl
