// sl::TcpIpConnector: makes outgoing TCP connections on an endpoint factory's I/O service and hands
// each connected socket to its caller; it builds no layers. A target is a URL whose
// server is a dotted IPv4 address.
//
// Every attempt is asynchronous and bounded by a time-out, so a target that does not answer never
// holds the transport thread. Exactly one callback per attempt, both called on the transport
// thread: on-connected with a socket the caller then owns, or on-error with sl_ConnectionRefused
// for any failure (not an IPv4 address, refused, unreachable, timed out).
//
// Thread rule: connect may be called from any thread; the attempt runs on the thread that runs the
// I/O service. The connector keeps no state between attempts: an attempt never refers back to it,
// so it may be released while attempts are pending.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "transport/Url.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <functional>

namespace sl {

using SocketCallback = std::function<void(boost::asio::ip::tcp::socket*)>;

class TcpIpConnector : public hx::delegate::CallBack {
public:
    static constexpr std::chrono::milliseconds cDefaultConnectTimeout { 10000 };

    explicit TcpIpConnector(
        boost::asio::io_context& service, std::chrono::milliseconds timeout = cDefaultConnectTimeout);
    ~TcpIpConnector() override;

    void connect(Url const& target, SocketCallback const& onConnected, std::function<void(hx::ErrorID)> const& onError);

    boost::asio::ip::tcp::socket* createSocket() const;

private:
    boost::asio::io_context& mService;
    std::chrono::milliseconds mTimeout;
};

} // namespace sl
