#include "tunnel/TcpBackend.h"

#include "tunnel/AsioTcpSocketWrapper.h"
#include "tunnel/DnsResolver.h"
#include "tunnel/Log.h"
#include "tunnel/ThreadCheck.h"

namespace tx {

using boost::asio::ip::tcp;

namespace {

void tcpConnectHandler(std::shared_ptr<tcp::socket> const& socket, ConnectionBackend::ConnectCallback const& callback,
    boost::system::error_code const& error)
{
    if (error) {
        boost::system::error_code ignored;
        socket->close(ignored);
        callback(ErrorMessage(error::ConnectError, error.message()), nullptr);
        return;
    }
    callback(ErrorMessage(), std::make_shared<AsioTcpSocketWrapper>(std::move(*socket)));
}

void startConnect(Context& context, tcp::endpoint const& endpoint, ConnectionBackend::ConnectCallback callback)
{
    auto socket = std::make_shared<tcp::socket>(context.ioService());
    socket->async_connect(endpoint, [socket, callback = std::move(callback)](boost::system::error_code const& error) {
        tcpConnectHandler(socket, callback, error);
    });
}

void tcpDnsLookupHandler(Context& context, ConnectionBackend::ConnectCallback const& callback,
    ErrorMessage const& error, DnsResolver::Results const& results)
{
    if (error.isError()) {
        callback(ErrorMessage(error::DnsLookupError, error.message), nullptr);
        return;
    }
    if (results.empty()) {
        callback(ErrorMessage(error::DnsLookupError, "No hosts resolved"), nullptr);
        return;
    }
    tcp::endpoint first = results.begin()->endpoint();
    TX_LOG(Debug, "After DNS Lookup, connecting to ", first.address().to_string(), first.port());
    startConnect(context, first, callback);
}

} // namespace

TcpBackend::TcpBackend(Context& context, tcp::endpoint endpoint)
    : CallableBase(context)
    , mEndpoint(std::move(endpoint))
{
}

TcpBackend::TcpBackend(Context& context, std::string host, int port)
    : CallableBase(context)
    , mHost(std::move(host))
    , mPort(port)
{
}

void TcpBackend::connect(ConnectCallback callback)
{
    TX_CHECK_THREAD(context(), "TcpBackend::connect");
    Context& ctx = context();
    if (!mHost.empty()) {
        DnsResolver::resolve(ctx, mHost, mPort, dnsTimeout,
            [&ctx, callback = std::move(callback)](ErrorMessage const& error, DnsResolver::Results const& results) {
                tcpDnsLookupHandler(ctx, callback, error, results);
            });
        return;
    }
    TX_LOG(Debug, "Connecting to ", mEndpoint.address().to_string(), mEndpoint.port());
    startConnect(ctx, mEndpoint, std::move(callback));
}

} // namespace tx
