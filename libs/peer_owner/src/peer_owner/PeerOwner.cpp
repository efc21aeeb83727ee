/*
 * Decides whether a loopback connection's other end belongs to this process's effective user by
 * finding the uid that owns the peer's own socket. peerIsOwnUser reads both endpoints, asks the
 * kernel for that one socket, and parses the text table only when the kernel gave no usable reply.
 * Both lookups see the connection from the peer's side, so its endpoint is the local one. They
 * handle IPv4 alone, and an owner that cannot be determined ends as false.
 */
#include "peer_owner/PeerOwner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sl {
namespace {

// The kernel writes the address as the 32-bit word in host order and the port as a number.
std::string procAddress(boost::asio::ip::tcp::endpoint const& endpoint)
{
    // The empty string marks an address that cannot appear in the table; socketOwnerIn then gives
    // up before parsing.
    if (!endpoint.address().is_v4())
        return {};
    std::array<unsigned char, 4> bytes = endpoint.address().to_v4().to_bytes();
    uint32_t word = 0;
    std::memcpy(&word, bytes.data(), sizeof word);
    char text[16];
    std::snprintf(text, sizeof text, "%08X:%04X", unsigned(word), unsigned(endpoint.port()));
    return text;
}

} // namespace

std::optional<uint32_t> socketOwnerIn(
    std::string const& table, boost::asio::ip::tcp::endpoint const& peer, boost::asio::ip::tcp::endpoint const& self)
{
    std::string const local = procAddress(peer);
    std::string const remote = procAddress(self);
    if (local.empty() || remote.empty())
        return std::nullopt;
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, from, to, state, queues, timer, retransmits, uid;
        // The uid is the eighth word, since the two queue sizes form one word joined by a colon,
        // as do the timer's fields. The heading row also has eight words but matches no address.
        if (!(fields >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid))
            continue;
        if (from != local || to != remote)
            continue;
        // At most ten digits reach stoull, so it cannot throw; 9999999999 passes here and is
        // rejected by the range check below.
        if (uid.empty() || uid.size() > 10 || uid.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        unsigned long long value = std::stoull(uid);
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
        return uint32_t(value);
    }
    return std::nullopt;
}

std::optional<uint32_t> kernelSocketOwner(
    boost::asio::ip::tcp::endpoint const& peer, boost::asio::ip::tcp::endpoint const& self, bool* asked)
{
    *asked = false;
    if (!peer.address().is_v4() || !self.address().is_v4())
        return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask {};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Without a dump flag this asks for one exact socket, so a single reply is read.
    ask.header.nlmsg_flags = NLM_F_REQUEST;
    ask.request.sdiag_family = AF_INET;
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = ~0u;
    // The peer's own socket: its local end is our remote one.
    ask.request.id.idiag_sport = htons(peer.port());
    ask.request.id.idiag_dport = htons(self.port());
    auto const from = peer.address().to_v4().to_bytes();
    auto const to = self.address().to_v4().to_bytes();
    // to_bytes is already in network order, unlike the ports, which need htons.
    std::memcpy(&ask.request.id.idiag_src[0], from.data(), from.size());
    std::memcpy(&ask.request.id.idiag_dst[0], to.data(), to.size());
    ask.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    int const diagnostics = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diagnostics < 0)
        return std::nullopt;
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    alignas(nlmsghdr) char answer[4096];
    // Stays -1 when the send fails, so a failed send and a failed receive leave by the same check.
    ssize_t length = -1;
    // The kernel answers while it takes the request, so the answer is there without waiting.
    if (::sendto(diagnostics, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel)
        == ssize_t(sizeof ask))
        length = ::recv(diagnostics, answer, sizeof answer, MSG_DONTWAIT);
    ::close(diagnostics);
    auto const* header = reinterpret_cast<nlmsghdr const*>(answer);
    if (length < 0 || !NLMSG_OK(header, size_t(length)))
        return std::nullopt;
    // Only -ENOENT is taken as an answer; other errors leave asked false, which sends
    // peerIsOwnUser to the table.
    if (header->nlmsg_type == NLMSG_ERROR && header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
        *asked = static_cast<nlmsgerr const*>(NLMSG_DATA(header))->error == -ENOENT;
        return std::nullopt;
    }
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return std::nullopt;
    *asked = true;
    return static_cast<inet_diag_msg const*>(NLMSG_DATA(header))->idiag_uid;
}

bool peerIsOwnUser(boost::asio::ip::tcp::socket const& socket)
{
    boost::system::error_code error;
    boost::asio::ip::tcp::endpoint const peer = socket.remote_endpoint(error);
    if (error)
        return false;
    boost::asio::ip::tcp::endpoint const self = socket.local_endpoint(error);
    if (error)
        return false;
    bool asked = false;
    std::optional<uint32_t> owner = kernelSocketOwner(peer, self, &asked);
    if (!asked) {
        std::ifstream file("/proc/net/tcp");
        std::stringstream table;
        // If the file cannot be opened the text stays empty, no row matches and the result is
        // false.
        table << file.rdbuf();
        owner = socketOwnerIn(table.str(), peer, self);
    }
    return owner && *owner == uint32_t(::geteuid());
}

} // namespace sl
