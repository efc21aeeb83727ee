// hx::test::ownIPv4Address: an IPv4 address of this machine outside 127.0.0.0/8, empty without one.
// Qt and the proxy variables' readers treat a loopback host apart; a host on this address is
// reached as a person's other hosts are. A test in a network of its own (the test launcher's, with
// only a loopback device, HX_TEST_OWN_NETWORK_NAMESPACE) first gives that device a documentation
// address (198.51.100.7); the machine's own network is never changed. addressAccepts: whether address:port takes a
// connection.
#pragma once

#include "hx_test/TestSupport.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace hx::test {

namespace detail {

inline std::string firstIPv4OutsideLoopback()
{
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0)
        return {};
    std::string found;
    for (ifaddrs const* one = all; one && found.empty(); one = one->ifa_next) {
        if (!one->ifa_addr || one->ifa_addr->sa_family != AF_INET || (one->ifa_flags & IFF_UP) == 0)
            continue;
        in_addr const address = reinterpret_cast<sockaddr_in const*>(one->ifa_addr)->sin_addr;
        char text[INET_ADDRSTRLEN] = {};
        if ((ntohl(address.s_addr) >> 24) != 127 && ::inet_ntop(AF_INET, &address, text, sizeof text))
            found = text;
    }
    ::freeifaddrs(all);
    return found;
}

} // namespace detail

inline std::string ownIPv4Address()
{
    std::string found = detail::firstIPv4OutsideLoopback();
    if (found.empty() && std::getenv("HX_TEST_OWN_NETWORK_NAMESPACE") != nullptr) {
        runTool({ "ip", "address", "add", "198.51.100.7/32", "dev", "lo" });
        found = detail::firstIPv4OutsideLoopback();
    }
    return found;
}

inline bool addressAccepts(std::string const& address, int port)
{
    sockaddr_in peer {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1)
        return false;
    int const fd = ::socket(AF_INET, SOCK_STREAM, 0);
    bool const ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr const*>(&peer), sizeof peer) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

} // namespace hx::test
