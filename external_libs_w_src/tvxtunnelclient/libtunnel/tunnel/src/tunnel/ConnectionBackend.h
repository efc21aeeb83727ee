// A factory of connected sockets to one fixed destination: direct TCP (TcpBackend) or the HTTP
// POST tunnel (TvxTunnelPostBackend). Called on the event loop thread; the callback runs there too.
#pragma once

#include "tunnel/Socket.h"

namespace tx {

class ConnectionBackend {
public:
    using ConnectCallback = std::function<void(ErrorMessage const&, SocketPtr const&)>;

    virtual ~ConnectionBackend() = default;
    // Opens one connection: the connected socket with success, or an error and no socket.
    virtual void connect(ConnectCallback callback) = 0;
};

} // namespace tx
