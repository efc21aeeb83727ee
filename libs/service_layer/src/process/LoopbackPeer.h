// Who is on the other end of a loopback TCP connection: the owner of the peer's socket, as the
// kernel's table of IPv4 TCP sockets (/proc/net/tcp) lists it. The local IPC listens on loopback
// TCP, which any local process can reach; it keeps only connections whose peer socket belongs to
// our own user.
//
// Free functions without state; any thread. They never read or write the connection itself.
#pragma once

#include "transport/Channels/JSON2TransportLayerAdapter.h"

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace service {

// The uid column of the row of `table` (the text of /proc/net/tcp) whose local end is `peer` and
// whose remote end is `self`; nothing when no row matches or the matching row does not read.
std::optional<uint32_t> socketOwnerIn(
    std::string const& table, boost::asio::ip::tcp::endpoint const& peer, boost::asio::ip::tcp::endpoint const& self);

// Whether the connected socket's peer is a socket of our effective user.
bool peerIsOwnUser(boost::asio::ip::tcp::socket const& socket);

// Stack builder for accepted connections: the plain TCP stack for a peer of our own user; for any
// other peer it leaves the adapter empty, which refuses the connection.
void createTcpIpStackForOwnUser(
    SmartPtr<sl::JSON2TransportLayerAdapter>* adapter, boost::asio::ip::tcp::socket* socket);

} // namespace service
