// Reads the kernel's TCP socket table for the owner of a loopback peer's socket.
// Oracle: a found owner comes from a row that names both ends, so the text holds both of them.
#include "peer_owner/PeerOwner.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const table(reinterpret_cast<char const*>(data), size);
    boost::asio::ip::tcp::endpoint const peer(boost::asio::ip::address_v4::loopback(), 40000);
    boost::asio::ip::tcp::endpoint const self(boost::asio::ip::address_v4::loopback(), 18701);
    if (sl::socketOwnerIn(table, peer, self)
        && (table.find("0100007F:9C40") == std::string::npos || table.find("0100007F:490D") == std::string::npos))
        std::abort();
    return 0;
}
