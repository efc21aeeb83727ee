#include "transport/detection/unix/ProxyExemptions.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdlib>
#include <cstring>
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

// An IP address's family (AF_INET, AF_INET6) and bytes; family 0 for anything else.
struct Address {
    int family = 0;
    unsigned char bytes[sizeof(in6_addr)] = {};
};

Address addressOf(std::string const& text)
{
    Address address;
    for (int const family : { AF_INET, AF_INET6 })
        if (inet_pton(family, text.c_str(), address.bytes) == 1) {
            address.family = family;
            return address;
        }
    return address;
}

// "address/bits" (an IPv6 address unbracketed) holds the host address when both are of one family
// and their first `bits` bits agree; a prefix longer than the family's address exempts nothing.
bool rangeHolds(std::string const& entry, size_t slash, Address const& host)
{
    std::string const bitsText = entry.substr(slash + 1);
    if (host.family == 0 || bitsText.empty() || bitsText.size() > 3
        || bitsText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    Address const range = addressOf(entry.substr(0, slash));
    unsigned const bits = static_cast<unsigned>(std::strtoul(bitsText.c_str(), nullptr, 10));
    unsigned const size = range.family == AF_INET ? 4 : 16;
    if (range.family != host.family || bits > size * 8)
        return false;
    unsigned const whole = bits / 8;
    if (std::memcmp(range.bytes, host.bytes, whole) != 0)
        return false;
    unsigned const rest = bits % 8;
    unsigned const mask = (0xFFu << (8 - rest)) & 0xFFu;
    return rest == 0 || (range.bytes[whole] & mask) == (host.bytes[whole] & mask);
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
    Address const targetAddress = addressOf(target);
    bool const targetIsAddress = targetAddress.family != 0;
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
        // A range holds addresses only: a name is not looked up for it.
        if (size_t const slash = entry.find('/'); slash != std::string::npos) {
            if (rangeHolds(entry, slash, targetAddress))
                return true;
            continue;
        }
        // "*.name" as the tools that take it mean it: ".name".
        Exemption const exemption = exemptionOf(entry.compare(0, 2, "*.") == 0 ? entry.substr(1) : entry);
        if (exemption.valid && (exemption.port == 0 || exemption.port == port)
            && hostMatches(exemption.host, target, targetIsAddress))
            return true;
    }
    return false;
}

} // namespace sl
