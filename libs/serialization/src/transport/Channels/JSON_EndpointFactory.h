// sl::JSON_EndpointFactory: opens JSON channels. It connects to an address or listens on one and,
// on every TCP connection that results, builds a stack with the JSON adapter on top and a TCP layer
// at the bottom (optionally a SOCKS5 client layer between them), runs the stack's connect or accept
// and hands the finished adapter to the caller. The caller picks the stack's shape by the stack
// builder it passes: createTcpIpStack or createTcpIpStackOverSocks5 (with its extra values bound).
//
// Failures: a TCP connection that cannot be made, or a stack whose connect fails (a SOCKS5 refusal,
// a proxy that stops answering), reach onFailure on the transport thread; a listener that stops
// reaches onFailure with sl_ConnectionClosed on the owner thread after it was released, and one
// that cannot listen the same way with its error (sl_ConnectionRefused, sl_AddrInUse). A stack
// that fails on the accepting side is reported to nobody. A stack builder that leaves the adapter
// empty refuses the accepted connection: the factory closes its socket.
//
// Thread rule: listen on the owner thread (a thread object; checked in debug builds); connect on
// any thread, one call at a time (an RPC endpoint connects from its own thread, which need not be
// the one that made the factory, or from the transport thread); stack builders, the stacks'
// opening, onReady and onAccepted run on the transport thread, which owns every stack.
#pragma once

#include "transport/Channels/JSON2TransportLayerAdapter.h"
#include "transport/Channels/TransportEndpointFactoryBase.h"

#include <functional>
#include <string>

namespace sl {

class JSON_EndpointFactory : public TransportEndpointFactoryBase {
public:
    using StackBuilder = std::function<void(SmartPtr<JSON2TransportLayerAdapter>*, boost::asio::ip::tcp::socket*)>;
    using StackReady = std::function<void(SmartPtr<JSON2TransportLayerAdapter> const&)>;
    using Listening = std::function<void(Url const&)>;

    JSON_EndpointFactory() = default;
    ~JSON_EndpointFactory() override;

    void connect(
        Url const& address, StackBuilder const& makeStack, StackReady const& onReady, FailureCallback const& onFailure);
    void listen(Url const& address, StackBuilder const& makeStack, StackReady const& onAccepted,
        Listening const& onListening, FailureCallback const& onFailure);

    static void createTcpIpStack(SmartPtr<JSON2TransportLayerAdapter>* adapter, boost::asio::ip::tcp::socket* socket);
    static void createTcpIpStackOverSocks5(SmartPtr<JSON2TransportLayerAdapter>* adapter,
        boost::asio::ip::tcp::socket* socket, Url const& target, std::string const& login,
        std::string const& passphrase);

private:
    static void onSocketConnected(boost::asio::ip::tcp::socket* socket, StackBuilder const& makeStack,
        StackReady const& onReady, FailureCallback const& onFailure);
    static void onSocketAccepted(
        boost::asio::ip::tcp::socket* socket, StackBuilder const& makeStack, StackReady const& onAccepted);
};

} // namespace sl
