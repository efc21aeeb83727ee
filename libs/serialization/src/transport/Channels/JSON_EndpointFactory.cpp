#include "transport/Channels/JSON_EndpointFactory.h"

#include "delegate/Signal.h"
#include "transport/Channels/Socks5ClientLayer.h"
#include "transport/Channels/TcpIpLayer.h"

namespace sl {

JSON_EndpointFactory::~JSON_EndpointFactory()
{
    disconnect_all();
}

void JSON_EndpointFactory::connect(
    Url const& address, StackBuilder const& makeStack, StackReady const& onReady, FailureCallback const& onFailure)
{
    tryCreateTcpIpConnector();
    connector()->connect(
        address,
        [makeStack, onReady, onFailure](
            boost::asio::ip::tcp::socket* socket) { onSocketConnected(socket, makeStack, onReady, onFailure); },
        onFailure);
}

void JSON_EndpointFactory::onSocketConnected(boost::asio::ip::tcp::socket* socket, StackBuilder const& makeStack,
    StackReady const& onReady, FailureCallback const& onFailure)
{
    SmartPtr<JSON2TransportLayerAdapter> adapter;
    makeStack(&adapter, socket);
    adapter->connect([adapter, onReady] { onReady(adapter); }, onFailure);
}

void JSON_EndpointFactory::listen(Url const& address, StackBuilder const& makeStack, StackReady const& onAccepted,
    Listening const& onListening, FailureCallback const& onFailure)
{
    checkThread("JSON_EndpointFactory::listen");
    createTcpIpListener();
    // The end notice runs on the owner thread and is dropped once this factory is gone.
    hx::delegate::signal2<hx::ErrorID, TcpIpListener::ErrorCallback const&> stopped;
    stopped.connect(this, &JSON_EndpointFactory::onStopTcpIpListener, ownerThreadInfo());
    TransportEndpointFactoryBase::listen(
        address,
        [makeStack, onAccepted](
            boost::asio::ip::tcp::socket* socket) { onSocketAccepted(socket, makeStack, onAccepted); },
        onListening, [stopped, onFailure](hx::ErrorID error) { stopped(error, onFailure); });
}

void JSON_EndpointFactory::onSocketAccepted(
    boost::asio::ip::tcp::socket* socket, StackBuilder const& makeStack, StackReady const& onAccepted)
{
    SmartPtr<JSON2TransportLayerAdapter> adapter;
    makeStack(&adapter, socket);
    if (!adapter) {
        delete socket;
        return;
    }
    adapter->accept([adapter, onAccepted] { onAccepted(adapter); }, nullptr);
}

void JSON_EndpointFactory::createTcpIpStack(
    SmartPtr<JSON2TransportLayerAdapter>* adapter, boost::asio::ip::tcp::socket* socket)
{
    *adapter = JSON2TransportLayerAdapter::create();
    (*adapter)->append(new TcpIpLayer(socket));
}

void JSON_EndpointFactory::createTcpIpStackOverSocks5(SmartPtr<JSON2TransportLayerAdapter>* adapter,
    boost::asio::ip::tcp::socket* socket, Url const& target, std::string const& login, std::string const& passphrase)
{
    *adapter = JSON2TransportLayerAdapter::create();
    (*adapter)->append(Socks5ClientLayer::create(target, login, passphrase, socket->get_executor()));
    (*adapter)->append(new TcpIpLayer(socket));
}

} // namespace sl
