#include "tunnel/DnsResolver.h"

#include "tunnel/Log.h"

#include <boost/asio/error.hpp>

namespace tx {

using boost::asio::ip::tcp;

DnsResolver::DnsResolver(Context& context, std::string host, int port, Callback callback)
    : mResolver(context.ioService())
    , mTimer(context.ioService())
    , mCallback(std::move(callback))
    , mHost(std::move(host))
    , mPort(port)
{
}

void DnsResolver::resolve(Context& context, std::string const& host, int port, int timeoutMs, Callback callback)
{
    auto resolver = std::make_shared<DnsResolver>(context, host, port, std::move(callback));
    resolver->start(timeoutMs);
}

void DnsResolver::start(int timeoutMs)
{
    auto self = shared_from_this();
    if (timeoutMs >= 0) {
        mTimer.expires_from_now(boost::posix_time::milliseconds(timeoutMs));
        mTimer.async_wait([self](boost::system::error_code const& error) { self->onTimeout(error); });
    }
    mResolver.async_resolve(mHost, std::to_string(mPort), tcp::resolver::address_configured,
        [self](boost::system::error_code const& error, Results const& results) { self->onResolve(error, results); });
    TX_LOG(Debug, "Resolving ", mHost, mPort);
}

void DnsResolver::onTimeout(boost::system::error_code const& error)
{
    if (error)
        return;
    TX_LOG(Debug, "timeout hit");
    mResolver.cancel();
}

void DnsResolver::onResolve(boost::system::error_code const& error, Results const& results)
{
    boost::system::error_code ignored;
    mTimer.cancel(ignored);
    if (error == boost::asio::error::operation_aborted) {
        TX_LOG(Debug, "Resolving ", mHost, mPort, "timeouted");
        mCallback(ErrorMessage(error::DnsTimeout), Results());
        return;
    }
    if (error) {
        TX_LOG(Debug, "Error resolving", mHost, mPort, error.message());
        mCallback(ErrorMessage(error::DnsLookupError), Results());
        return;
    }
    TX_LOG(Debug, "Resolving ", mHost, mPort, "successfull");
    for (auto const& entry : results)
        TX_LOG(Debug, " in ", entry.endpoint().address().to_string());
    mCallback(ErrorMessage(), results);
}

} // namespace tx
