// sl::SourceSinkChannelFactory: makes the channels that carry object-replication messages. It
// connects to an address or listens on one and, on every TCP connection that results, builds a
// stack whose top is the framing adapter, runs the stack's connect or accept and hands the finished
// adapter (a source-sink connector an RPC server can join) to the caller. The caller picks the
// stack by the builder it passes: one of the five static builders, with its extra values bound.
// connectToTarget makes the object-replication endpoint's choice: a local target directly with
// the uncompressed version 0 stack, any other through the gateway's SOCKS5 port with the target
// URL's passphrase as session token.
//
// Failures: a TCP connect that fails reaches onError with sl_ConnectionRefused, a handshake that
// fails with the stack's error, both on the transport thread; a listener that stops reaches its
// listen's onError with sl_ConnectionClosed on the owner thread after it was released. A second
// listen closes and releases the listener of the first (whose onError then gets
// sl_ConnectionClosed) instead of leaving it accepting. A stack that fails on the accepting side
// is reported to nobody.
//
// Thread rule: connect, listen and connectToTarget on the owner thread (a thread object; checked in
// debug builds), the destructor as the base's; builders, handshakes, onConnected and onAccepted on
// the transport thread, which owns every stack.
#pragma once

#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/Channels/TransportEndpointFactoryBase.h"

#include <cstdint>
#include <functional>
#include <string>

namespace sl {

class SourceSinkChannelFactory : public TransportEndpointFactoryBase {
public:
    using Channel = SmartPtr<SourceSink2TransportLayerAdapter>;
    using StackBuilder = std::function<void(Channel*, boost::asio::ip::tcp::socket*)>;
    using StackReady = std::function<void(Channel const&)>;
    using Listening = std::function<void(Url const&)>;

    static constexpr ConnectorBehaviour cChannelBehaviour = ConnectorBehaviour(4);
    static constexpr int cCompressionLevel = 7;

    SourceSinkChannelFactory() = default;
    ~SourceSinkChannelFactory() override;

    void connect(Url const& address, StackBuilder const& makeStack, StackReady const& onConnected,
        FailureCallback const& onError);
    void listen(Url const& address, StackBuilder const& makeStack, StackReady const& onAccepted,
        Listening const& onListening, FailureCallback const& onError);
    void connectToTarget(
        Url const& target, Url const& socks5, StackReady const& onConnected, FailureCallback const& onError);

    static void createTcpIpStack(Channel* channel, boost::asio::ip::tcp::socket* socket);
    static void createTcpIpStackwoCompression(Channel* channel, boost::asio::ip::tcp::socket* socket);
    static void createTcpIpStackWithSessionToken(
        Channel* channel, boost::asio::ip::tcp::socket* socket, std::string const& token);
    static void createTcpIpStackOverSocks5(Channel* channel, boost::asio::ip::tcp::socket* socket, Url const& target,
        std::string const& user, std::string const& password);
    static void createTcpIpStackOverSocks5WithSessionToken(Channel* channel, boost::asio::ip::tcp::socket* socket,
        Url const& target, std::string const& user, std::string const& password, std::string const& token);

private:
    static void onSocketConnected(boost::asio::ip::tcp::socket* socket, StackBuilder const& makeStack,
        StackReady const& onConnected, FailureCallback const& onError);
    static void onSocketAccepted(
        boost::asio::ip::tcp::socket* socket, StackBuilder const& makeStack, StackReady const& onAccepted);
    // The end notice of the listener made by the listen numbered `generation`.
    void onListenerStopped(hx::ErrorID error, uint64_t generation, FailureCallback const& onError);

    uint64_t mListenGeneration = 0;
};

} // namespace sl
