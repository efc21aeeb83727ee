#include "transport/Channels/TcpIpConnector.h"

#include "FullLog.h"
#include "transport/Channels/PrivateSocket.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>

namespace sl {

namespace {

using boost::asio::ip::tcp;

// One attempt: its socket until handed over, and the timer that bounds it. Shared by the connect
// completion and the timer, so whichever comes second still finds both.
struct Attempt {
    explicit Attempt(tcp::socket* socket)
        : mSocket(socket)
        , mTimer(socket->get_executor())
    {
    }
    std::unique_ptr<tcp::socket> mSocket;
    boost::asio::steady_timer mTimer;
    bool mTimedOut = false;
};

void fail(std::shared_ptr<Attempt> const& attempt, boost::system::error_code const& error,
    std::function<void(hx::ErrorID)> const& onError)
{
    HX_LOG(LogPlain) << "connection establishment failed , error " << error.category().name() << ":" << error.value()
                     << std::endl;
    boost::system::error_code ignored;
    attempt->mSocket->close(ignored);
    attempt->mSocket.reset();
    onError(hx::sl_ConnectionRefused);
}

void start(std::shared_ptr<Attempt> const& attempt, Url const& target, std::chrono::milliseconds timeout,
    SocketCallback const& onConnected, std::function<void(hx::ErrorID)> const& onError)
{
    boost::system::error_code error;
    boost::asio::ip::address_v4 address = boost::asio::ip::make_address_v4(target.server(), error);
    if (!error && (target.getPortAsInt() <= 0 || target.getPortAsInt() > 65535)) {
        error = boost::asio::error::invalid_argument;
    }
    if (!error && !attempt->mSocket->is_open()) {
        openPrivately(*attempt->mSocket, tcp::v4(), error);
    }
    if (error) {
        fail(attempt, error, onError);
        return;
    }
    attempt->mTimer.expires_after(timeout);
    attempt->mTimer.async_wait([attempt](boost::system::error_code const& waited) {
        if (waited || !attempt->mSocket) {
            return;
        }
        // Closing aborts the connect, whose completion then reports the time-out.
        attempt->mTimedOut = true;
        boost::system::error_code ignored;
        attempt->mSocket->close(ignored);
    });
    tcp::endpoint endpoint(address, static_cast<unsigned short>(target.getPortAsInt()));
    attempt->mSocket->async_connect(endpoint, [attempt, onConnected, onError](boost::system::error_code const& done) {
        attempt->mTimer.cancel();
        if (done || attempt->mTimedOut) {
            fail(attempt, attempt->mTimedOut ? boost::asio::error::timed_out : done, onError);
            return;
        }
        onConnected(attempt->mSocket.release());
    });
}

} // namespace

TcpIpConnector::TcpIpConnector(boost::asio::io_context& service, std::chrono::milliseconds timeout)
    : mService(service)
    , mTimeout(timeout)
{
}

TcpIpConnector::~TcpIpConnector()
{
    disconnect_all();
}

void TcpIpConnector::connect(
    Url const& target, SocketCallback const& onConnected, std::function<void(hx::ErrorID)> const& onError)
{
    auto attempt = std::make_shared<Attempt>(createSocket());
    boost::asio::post(mService, [attempt, target, timeout = mTimeout, onConnected, onError] {
        start(attempt, target, timeout, onConnected, onError);
    });
}

tcp::socket* TcpIpConnector::createSocket() const
{
    return new tcp::socket(mService);
}

} // namespace sl
