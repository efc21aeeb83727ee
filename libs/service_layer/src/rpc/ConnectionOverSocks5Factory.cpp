#include "rpc/ConnectionOverSocks5Factory.h"

#include "threading/ThreadCheck.h"

namespace service::middleware {

ConnectionOverSocks5Factory::ConnectionOverSocks5Factory(sl::Url const& target, SmartPtr<NetworkLink> const& net)
    : mChannels(new sl::JSON_EndpointFactory())
    , mNet(net)
    , mTarget(target)
{
}

ConnectionOverSocks5Factory::~ConnectionOverSocks5Factory() = default;

void ConnectionOverSocks5Factory::operator()(OnConnected const& onConnected, OnFailed const& onFailed)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "ConnectionOverSocks5Factory::operator()");
    sl::Url socks = mNet->localSocks5_IP();
    ++mAttempts;
    sl::Url target = mTarget;
    std::string login = socks.login();
    std::string passphrase = socks.passphrase();
    mChannels->connect(
        socks,
        [target, login, passphrase](
            SmartPtr<sl::JSON2TransportLayerAdapter>* adapter, boost::asio::ip::tcp::socket* socket) {
            sl::JSON_EndpointFactory::createTcpIpStackOverSocks5(adapter, socket, target, login, passphrase);
        },
        onConnected, onFailed);
}

} // namespace service::middleware
