#include "peer_owner/PeerOwner.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sl {
namespace {

// The kernel writes the address as the 32-bit word in host order and the port as a number.
std::string procAddress(boost::asio::ip::tcp::endpoint const& endpoint)
{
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
        if (!(fields >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid))
            continue;
        if (from != local || to != remote)
            continue;
        if (uid.empty() || uid.size() > 10 || uid.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        unsigned long long value = std::stoull(uid);
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
        return uint32_t(value);
    }
    return std::nullopt;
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
    std::ifstream file("/proc/net/tcp");
    std::stringstream table;
    table << file.rdbuf();
    std::optional<uint32_t> owner = socketOwnerIn(table.str(), peer, self);
    return owner && *owner == uint32_t(::geteuid());
}

} // namespace sl
