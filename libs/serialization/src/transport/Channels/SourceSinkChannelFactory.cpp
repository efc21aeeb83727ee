#include "transport/Channels/SourceSinkChannelFactory.h"

#include "delegate/Signal.h"
#include "transport/Channels/SessionTokenCheckLayer.h"
#include "transport/Channels/Socks5ClientLayer.h"
#include "transport/Channels/TcpIpLayer.h"

namespace sl {

SourceSinkChannelFactory::~SourceSinkChannelFactory()
{
    disconnect_all();
}

void SourceSinkChannelFactory::connect(
    Url const& address, StackBuilder const& makeStack, StackReady const& onConnected, FailureCallback const& onError)
{
    checkThread("SourceSinkChannelFactory::connect");
    tryCreateTcpIpConnector();
    connector()->connect(
        address,
        [makeStack, onConnected, onError](
            boost::asio::ip::tcp::socket* socket) { onSocketConnected(socket, makeStack, onConnected, onError); },
        onError);
}

void SourceSinkChannelFactory::onSocketConnected(boost::asio::ip::tcp::socket* socket, StackBuilder const& makeStack,
    StackReady const& onConnected, FailureCallback const& onError)
{
    Channel channel;
    makeStack(&channel, socket);
    channel->connect([channel, onConnected] { onConnected(channel); }, onError);
}

void SourceSinkChannelFactory::listen(Url const& address, StackBuilder const& makeStack, StackReady const& onAccepted,
    Listening const& onListening, FailureCallback const& onError)
{
    checkThread("SourceSinkChannelFactory::listen");
    // A listener held from an earlier listen would go on accepting unseen: it ends here.
    stopListen();
    deleteTcpIpListener();
    createTcpIpListener();
    uint64_t const generation = ++mListenGeneration;
    // The end notice runs on the owner thread and is dropped once this factory is gone.
    hx::delegate::signal3<hx::ErrorID, uint64_t, FailureCallback const&> stopped;
    stopped.connect(this, &SourceSinkChannelFactory::onListenerStopped, ownerThreadInfo());
    TransportEndpointFactoryBase::listen(
        address,
        [makeStack, onAccepted](
            boost::asio::ip::tcp::socket* socket) { onSocketAccepted(socket, makeStack, onAccepted); },
        onListening, [stopped, generation, onError](hx::ErrorID error) { stopped(error, generation, onError); });
}

void SourceSinkChannelFactory::onListenerStopped(hx::ErrorID error, uint64_t generation, FailureCallback const& onError)
{
    // A later listen has replaced (and already released) the listener this notice is about.
    if (generation == mListenGeneration) {
        deleteTcpIpListener();
    }
    if (onError) {
        onError(error);
    }
}

void SourceSinkChannelFactory::onSocketAccepted(
    boost::asio::ip::tcp::socket* socket, StackBuilder const& makeStack, StackReady const& onAccepted)
{
    Channel channel;
    makeStack(&channel, socket);
    channel->accept([channel, onAccepted] { onAccepted(channel); }, nullptr);
}

void SourceSinkChannelFactory::connectToTarget(
    Url const& target, Url const& socks5, StackReady const& onConnected, FailureCallback const& onError)
{
    checkThread("SourceSinkChannelFactory::connectToTarget");
    if (Url::isLocal(target)) {
        connect(target, createTcpIpStackwoCompression, onConnected, onError);
        return;
    }
    std::string const user = socks5.login();
    std::string const password = socks5.passphrase();
    std::string const token = target.passphrase();
    connect(
        socks5,
        [target, user, password, token](Channel* channel, boost::asio::ip::tcp::socket* socket) {
            createTcpIpStackOverSocks5WithSessionToken(channel, socket, target, user, password, token);
        },
        onConnected, onError);
}

void SourceSinkChannelFactory::createTcpIpStack(Channel* channel, boost::asio::ip::tcp::socket* socket)
{
    *channel = SourceSink2TransportLayerAdapter::create_wCompression(
        cChannelBehaviour, cCompressionLevel, framing::Version1);
    (*channel)->append(new TcpIpLayer(socket));
}

void SourceSinkChannelFactory::createTcpIpStackwoCompression(Channel* channel, boost::asio::ip::tcp::socket* socket)
{
    *channel = SourceSink2TransportLayerAdapter::create_woCompression(cChannelBehaviour, framing::Version0);
    (*channel)->append(new TcpIpLayer(socket));
}

void SourceSinkChannelFactory::createTcpIpStackWithSessionToken(
    Channel* channel, boost::asio::ip::tcp::socket* socket, std::string const& token)
{
    *channel = SourceSink2TransportLayerAdapter::create_wCompression(
        cChannelBehaviour, cCompressionLevel, framing::Version1);
    (*channel)->append(SessionTokenCheckLayer::create(token, socket->get_executor()));
    (*channel)->append(new TcpIpLayer(socket));
}

void SourceSinkChannelFactory::createTcpIpStackOverSocks5(Channel* channel, boost::asio::ip::tcp::socket* socket,
    Url const& target, std::string const& user, std::string const& password)
{
    *channel = SourceSink2TransportLayerAdapter::create_wCompression(
        cChannelBehaviour, cCompressionLevel, framing::Version1);
    (*channel)->append(Socks5ClientLayer::create(target, user, password, socket->get_executor()));
    (*channel)->append(new TcpIpLayer(socket));
}

void SourceSinkChannelFactory::createTcpIpStackOverSocks5WithSessionToken(Channel* channel,
    boost::asio::ip::tcp::socket* socket, Url const& target, std::string const& user, std::string const& password,
    std::string const& token)
{
    *channel = SourceSink2TransportLayerAdapter::create_wCompression(
        cChannelBehaviour, cCompressionLevel, framing::Version1);
    (*channel)->append(SessionTokenCheckLayer::create(token, socket->get_executor()));
    (*channel)->append(Socks5ClientLayer::create(target, user, password, socket->get_executor()));
    (*channel)->append(new TcpIpLayer(socket));
}

} // namespace sl
