// Who is on the other end of a loopback TCP connection: the owner of the peer's socket, asked of
// the kernel for that one socket (its socket diagnostics over netlink) or, where it cannot be
// asked, read from its table of IPv4 TCP sockets (/proc/net/tcp). The kernel writes that table by
// walking every hash bucket: milliseconds for each connection, where the one lookup takes
// microseconds. Any local process can reach a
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

// The uid owning the socket whose local end is `peer` and whose remote end is `self`, asked of the
// kernel. `asked` is false where the kernel could not be asked (not IPv4, no socket diagnostics);
// nothing with `asked` true means the kernel knows no such socket (the peer has gone).
std::optional<uint32_t> kernelSocketOwner(
    boost::asio::ip::tcp::endpoint const& peer, boost::asio::ip::tcp::endpoint const& self, bool* asked);

// Whether the connected socket's peer is a socket of our effective user.
bool peerIsOwnUser(boost::asio::ip::tcp::socket const& socket);

} // namespace sl
