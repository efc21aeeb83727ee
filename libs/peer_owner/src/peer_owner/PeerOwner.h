// Who is on the other end of a loopback TCP connection: the owner of the peer's socket, as the
// kernel's table of IPv4 TCP sockets (/proc/net/tcp) lists it. Any local process can reach a
// loopback listener; the local IPC, the ssh tunnel's forwardings and the HTTP tunnel client's entry
// keep only connections whose peer socket belongs to our own user.
//
// Free functions without state; any thread. They never read or write the connection itself.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace sl {

// The uid column of the row of `table` (the text of /proc/net/tcp) whose local end is `peer` and
// whose remote end is `self`; nothing when no row matches or the matching row does not read.
std::optional<uint32_t> socketOwnerIn(
    std::string const& table, boost::asio::ip::tcp::endpoint const& peer, boost::asio::ip::tcp::endpoint const& self);

// Whether the connected socket's peer is a socket of our effective user.
bool peerIsOwnUser(boost::asio::ip::tcp::socket const& socket);

} // namespace sl
