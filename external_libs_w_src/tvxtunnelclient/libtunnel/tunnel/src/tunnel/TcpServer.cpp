#include "tunnel/TcpServer.h"

#include "tunnel/Log.h"
#include "tunnel/ThreadCheck.h"

#include "peer_owner/PeerOwner.h"

#include <boost/asio/error.hpp>

namespace tx {

namespace asio = boost::asio;
using boost::asio::ip::tcp;

TcpServer::TcpServer(Context& context)
    : CallableBase(context)
{
}

TcpServer::~TcpServer()
{
    boost::system::error_code ignored;
    if (mAcceptor)
        mAcceptor->close(ignored);
    if (mAcceptSocket)
        mAcceptSocket->close(ignored);
}

ErrorMessage TcpServer::listen(std::string const& address, int port, AcceptCallback callback)
{
    boost::system::error_code error;
    asio::ip::address_v4 ip = asio::ip::make_address_v4(address, error);
    if (error)
        return ErrorMessage(error::ListenError, boost::system::error_code(asio::error::invalid_argument).message());

    mAcceptor = std::make_unique<tcp::acceptor>(context().ioService());
    char const* step = "open";
    mAcceptor->open(tcp::v4(), error);
    if (!error) {
        step = "set_option";
        mAcceptor->set_option(asio::socket_base::reuse_address(mEnableReuse), error);
    }
    if (!error) {
        step = "bind";
        mAcceptor->bind(tcp::endpoint(ip, static_cast<unsigned short>(port)), error);
    }
    if (!error) {
        step = "listen";
        mAcceptor->listen(mBacklog, error);
    }
    if (error) {
        boost::system::error_code ignored;
        mAcceptor->close(ignored);
        mAcceptor.reset();
        std::string text = std::string(step) + ": " + error.message();
        TX_LOG(Debug, "Could not listen", text);
        return ErrorMessage(error::ListenError, text);
    }
    mAcceptCallback = std::move(callback);
    acceptNext();
    return {};
}

tcp::socket TcpServer::nextPendingConnection()
{
    tcp::socket accepted = std::move(*mAcceptSocket);
    acceptNext();
    return accepted;
}

void TcpServer::acceptNext()
{
    TX_CHECK_THREAD(context(), "TcpServer::acceptNext");
    if (!mAcceptor)
        return;
    mAcceptSocket = std::make_unique<tcp::socket>(context().ioService());
    mAcceptor->async_accept(
        *mAcceptSocket, checkCall(*this, [this](boost::system::error_code const& error) { handleAccept(error); }));
}

void TcpServer::handleAccept(boost::system::error_code const& error)
{
    if (error == asio::error::operation_aborted)
        return;
    if (error) {
        TX_LOG(Debug, "accept error", error.message());
        mAcceptCallback(ErrorMessage(error::AcceptError, error.message()));
        return;
    }
    // Any local user can reach a loopback entry; what it carries goes out with our proxy login.
    if (!sl::peerIsOwnUser(*mAcceptSocket)) {
        boost::system::error_code ignored;
        tcp::endpoint const peer = mAcceptSocket->remote_endpoint(ignored);
        TX_LOG(Warn, "Refused a connection of another user from", peer);
        mAcceptSocket->close(ignored);
        acceptNext();
        return;
    }
    TX_LOG(Debug, "accepted a new connection");
    mAcceptCallback(ErrorMessage());
}

int TcpServer::port() const
{
    boost::system::error_code ignored;
    return mAcceptor ? mAcceptor->local_endpoint(ignored).port() : 0;
}

std::string TcpServer::address() const
{
    boost::system::error_code ignored;
    return mAcceptor ? mAcceptor->local_endpoint(ignored).address().to_string() : std::string();
}

ErrorMessage TcpServer::close()
{
    if (!mAcceptor)
        return ErrorMessage(error::AcceptError, "Had not accepted");
    TX_LOG(Info, "Closing, was on port", port());
    boost::system::error_code error;
    mAcceptor->close(error);
    mAcceptor.reset();
    if (error)
        return ErrorMessage(error::AcceptError, error.message());
    return {};
}

} // namespace tx
