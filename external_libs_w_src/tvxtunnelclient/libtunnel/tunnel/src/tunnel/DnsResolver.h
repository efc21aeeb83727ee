// A name lookup with a time limit, one object per lookup. The lookup runs inside Boost.Asio on its
// own thread; the result comes back on the event loop thread, exactly once. The object is owned
// by its own pending handlers and goes when the last of them has run (or the loop is destroyed).
#pragma once

#include "tunnel/Context.h"
#include "tunnel/ErrorMessage.h"

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <functional>
#include <memory>
#include <string>

namespace tx {

class DnsResolver : public std::enable_shared_from_this<DnsResolver> {
public:
    using Results = boost::asio::ip::tcp::resolver::results_type;
    using Callback = std::function<void(ErrorMessage const&, Results const&)>;

    // Looks host up; a negative timeoutMs means no time limit.
    static void resolve(Context& context, std::string const& host, int port, int timeoutMs, Callback callback);

    DnsResolver(Context& context, std::string host, int port, Callback callback);

private:
    void start(int timeoutMs);
    void onTimeout(boost::system::error_code const& error);
    void onResolve(boost::system::error_code const& error, Results const& results);

    boost::asio::ip::tcp::resolver mResolver;
    boost::asio::deadline_timer mTimer;
    Callback mCallback;
    std::string mHost;
    int mPort;
};

} // namespace tx
