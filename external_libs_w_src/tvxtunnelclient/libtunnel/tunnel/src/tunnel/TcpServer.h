// The local listener of the tunnel client: an IPv4 TCP acceptor with one accept at a time. An
// accepted socket waits until the owner takes it with nextPendingConnection, which arms the next
// accept; after an accept error nothing is accepted until acceptNext. A connection from a socket of
// another user than our effective one is closed at once, logged, and never handed out.
// Owned by the application; runs on the event loop thread.
#pragma once

#include "tunnel/Context.h"
#include "tunnel/ErrorMessage.h"

#include <boost/asio/ip/tcp.hpp>

#include <functional>
#include <memory>
#include <string>

namespace tx {

class TcpServer : public CallableBase {
public:
    using AcceptCallback = std::function<void(ErrorMessage const&)>;

    explicit TcpServer(Context& context);
    ~TcpServer();

    void setEnableReuse(bool enable) { mEnableReuse = enable; }
    // Listens on dotted IPv4 address and port (0: the system chooses); callback hears every accept.
    ErrorMessage listen(std::string const& address, int port, AcceptCallback callback);
    // The accepted socket; ownership passes to the caller and the next accept starts.
    boost::asio::ip::tcp::socket nextPendingConnection();
    // Starts a new accept without handing anything out (after an accept error).
    void acceptNext();
    int port() const;
    std::string address() const;
    ErrorMessage close();

private:
    void handleAccept(boost::system::error_code const& error);

    bool mEnableReuse = true;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> mAcceptor;
    int mBacklog = 10;
    std::unique_ptr<boost::asio::ip::tcp::socket> mAcceptSocket;
    AcceptCallback mAcceptCallback;
};

} // namespace tx
