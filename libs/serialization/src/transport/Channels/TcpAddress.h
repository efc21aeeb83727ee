// sl::TcpAddress: the host and port a connector, listener or SOCKS5 request is given. The server
// is a dotted IPv4 address; host names are not resolved here. A plain value; any thread.
#pragma once

#include <string>

namespace sl {

struct TcpAddress {
    std::string mServer;
    int mPort = 0;

    int getPortAsInt() const { return mPort; }
};

} // namespace sl
