// sl::SessionTokenCheckLayer: a handshake layer by which the connecting side proves it knows a
// shared token. The connecting side sends "STOKEN <token>\n"; the accepting side compares the token
// with its own (in constant time) and answers "CHECK OK\n" or "CHECK INVALID\n". Only an accepted
// token opens the connection for the layer above.
//
// Failures, through the failure callback of the layer above: a refused token (both sides)
// sl_ConnectionRefused; a malformed line, a wrong keyword, a zero byte, or a line longer than
// cMaxLineLength sl_UnsupportedProtocol; a closure during the exchange its reason. The line is
// collected one byte at a time, so bytes after it stay below for the layers above.
//
// Made with the I/O executor of the socket below, a peer that stalls the exchange (sends nothing,
// or half a line) fails it after the time-out a TCP connect has (TcpIpConnector::cDefaultConnectTimeout,
// counted from the start of the handshake), with the error a connect reports for its time-out,
// sl_ConnectionRefused, as the SOCKS5 layer does. Made without one (a stack on no socket), it
// waits as long as its peer does.
//
// Thread rule: owner thread only (see TransportLayer), which runs the executor's completions.
#pragma once

#include "transport/Channels/HandshakeLayerBase.h"
#include "transport/Channels/TcpIpConnector.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace sl {

class SessionTokenCheckLayer : public HandshakeLayerBase {
public:
    // A peer may not make us hold more than this for one line.
    static constexpr size_t cMaxLineLength = 4096;

    SessionTokenCheckLayer() = default;
    ~SessionTokenCheckLayer() override;

    static SessionTokenCheckLayer* create(std::string const& token);
    static SessionTokenCheckLayer* create(std::string const& token, boost::asio::any_io_executor const& executor,
        std::chrono::milliseconds timeout = TcpIpConnector::cDefaultConnectTimeout);
    void init(std::string const& token);

    bool isInitialized() const override;
    void startHandshake() override;
    void continueHandshake() override;
    void finishHandshake(hx::ErrorID result) override;

    bool scanLine();

private:
    void onTimeOut();

    std::string mToken;
    std::string mLine;
    bool mProtocolError = false;
    bool mClosing = false;
    boost::asio::any_io_executor mExecutor;
    std::chrono::milliseconds mTimeout = TcpIpConnector::cDefaultConnectTimeout;
    std::unique_ptr<boost::asio::steady_timer> mTimer;
    // Expires with the layer: a time-out already queued then finds it gone.
    std::shared_ptr<char> mLife = std::make_shared<char>();
};

} // namespace sl
