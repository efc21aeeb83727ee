// The direct backend: every forwarded connection goes straight to the destination over TCP. The
// host is looked up (10 s limit) and the first address found is connected; later addresses are
// never tried. Owned by the application; runs on the event loop thread. Its handlers hold no
// reference to it, so it may go while a connect is in progress.
#pragma once

#include "tunnel/ConnectionBackend.h"
#include "tunnel/Context.h"

#include <boost/asio/ip/tcp.hpp>

#include <string>

namespace tx {

class TcpBackend : public ConnectionBackend, public CallableBase {
public:
    TcpBackend(Context& context, boost::asio::ip::tcp::endpoint endpoint);
    TcpBackend(Context& context, std::string host, int port);

    void connect(ConnectCallback callback) override;

    int dnsTimeout = 10000;

private:
    boost::asio::ip::tcp::endpoint mEndpoint;
    std::string mHost;
    int mPort = 0;
};

} // namespace tx
