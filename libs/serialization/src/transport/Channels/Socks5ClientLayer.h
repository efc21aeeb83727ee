// sl::Socks5ClientLayer: a handshake layer that turns a TCP connection to a SOCKS5 proxy into a
// connection to a target (SOCKS version 5 with the user name and password sub-negotiation), on the
// connecting side only. The target must be a dotted IPv4 address; names are not resolved.
//
// With a user name set it offers both "no authentication" and "user name and password", so it
// works with proxies that take either; the proxy's choice is followed.
//
// Sub-states, only forward: SOCKS_IDLE -> SOCKS_WAIT_METHOD -> (SOCKS_WAIT_AUTH ->)
// SOCKS_WAIT_CONNECT -> SOCKS_CONNECTED. Failures: a reply that breaks the protocol, a refused
// login, a method other than those offered, or a target that is not dotted IPv4:
// sl_UnsupportedProtocol; a connect reply with a non-zero code: sl_ConnectionRefused.
// Replies are read with their exact lengths, so bytes the proxy relays right after its connect
// reply stay below for the layers above.
//
// Made with the I/O executor of the socket below, a proxy that stops answering half-way fails the
// handshake after the time-out the TCP connect before it has (TcpIpConnector::cDefaultConnectTimeout,
// counted from the greeting), with the error that connect reports for its time-out:
// sl_ConnectionRefused. Made without one (a stack on no socket), it waits as long as its peer does.
//
// Thread rule: owner thread only (see TransportLayer), which runs the executor's completions.
#pragma once

#include "transport/Channels/HandshakeLayerBase.h"
#include "transport/Channels/TcpIpConnector.h"
#include "transport/Url.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace sl {

class Socks5ClientLayer : public HandshakeLayerBase {
public:
    enum SocksClientSubState : int32_t {
        SOCKS_IDLE = 0,
        SOCKS_WAIT_METHOD = 1,
        SOCKS_WAIT_AUTH = 2,
        SOCKS_WAIT_CONNECT = 3,
        SOCKS_CONNECTED = 4,
    };

    Socks5ClientLayer() = default;
    ~Socks5ClientLayer() override;

    static Socks5ClientLayer* create(Url const& target, std::string const& user, std::string const& password);
    static Socks5ClientLayer* create(Url const& target, std::string const& user, std::string const& password,
        boost::asio::any_io_executor const& executor,
        std::chrono::milliseconds timeout = TcpIpConnector::cDefaultConnectTimeout);
    void init(Url const& target, std::string const& user, std::string const& password);

    bool isInitialized() const override;
    void startHandshake() override;
    void continueHandshake() override;
    void finishHandshake(hx::ErrorID result) override;

    void set(SocksClientSubState state) { mSubState = state; }
    bool is(SocksClientSubState state) const { return mSubState == state; }
    unsigned getExpectedLen() const;

    hx::mem::MemoryAtomList createAuthMethodsMessage() const;
    hx::mem::MemoryAtomList createAuthCredentialsMessage() const;
    bool createConnectMessage(hx::mem::MemoryAtomList& out) const;
    bool parseAuthMethodReply(hx::mem::MemoryAtomList& list);
    bool parseAuthReply(hx::mem::MemoryAtomList& list);
    bool parseConnectReply(hx::mem::MemoryAtomList& list);

private:
    bool sendConnect();
    void onTimeOut();

    std::string mTargetHost;
    int mTargetPort = 0;
    std::string mUser;
    std::string mPassword;
    SocksClientSubState mSubState = SOCKS_IDLE;
    bool mFailed = false;
    bool mClosing = false;
    boost::asio::any_io_executor mExecutor;
    std::chrono::milliseconds mTimeout = TcpIpConnector::cDefaultConnectTimeout;
    std::unique_ptr<boost::asio::steady_timer> mTimer;
    // Expires with the layer: a time-out already queued then finds it gone.
    std::shared_ptr<char> mLife = std::make_shared<char>();
};

} // namespace sl
