#include "process/IPC_Factories.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "peer_owner/PeerOwner.h"
#include "threading/Post.h"
#include "threading/Thread.h"
#include "threading/ThreadCheck.h"
#include "transport/Channels/JSON_EndpointFactory.h"
#include "transport/Channels/TcpIpLayer.h"

namespace service {

namespace {

// Stack builder for accepted connections: the plain TCP stack for a peer of our own user; for any
// other peer it leaves the adapter empty, which refuses the connection. One text at a time, and
// none while its answers are not read: no peer queues more work or answers here than that, and
// the others are served in turn however fast it sends. A peer that ends its sending side after
// its call still gets the answer.
void createTcpIpStackForOwnUser(SmartPtr<sl::JSON2TransportLayerAdapter>* adapter, boost::asio::ip::tcp::socket* socket)
{
    if (!sl::peerIsOwnUser(*socket)) {
        HX_LOG(LogWarning) << "local IPC: refused a connection of another user" << std::endl;
        return;
    }
    *adapter = sl::JSON2TransportLayerAdapter::create();
    SmartPtr<sl::TcpIpLayer> bottom(new sl::TcpIpLayer(socket));
    bottom->answersAfterPeerEnd();
    bottom->holdsBackForAbove();
    (*adapter)->append(bottom);
    (*adapter)->setDeliveryWindow(1);
}

} // namespace

IPC_ClientFactory::IPC_ClientFactory(sl::Url const& server)
    : mChannels(new sl::JSON_EndpointFactory())
    , mServer(server)
{
}

IPC_ClientFactory::~IPC_ClientFactory() = default;

void IPC_ClientFactory::operator()(OnConnected const& onConnected, OnFailed const& onFailed)
{
    ++mAttempts;
    mChannels->connect(mServer, &sl::JSON_EndpointFactory::createTcpIpStack, onConnected, onFailed);
}

IPC_ServiceClientFactory::IPC_ServiceClientFactory(std::string const& socketPath)
    : mChannels(new sl::UnixSocketEndpointFactory())
    , mSocketPath(socketPath)
{
}

IPC_ServiceClientFactory::~IPC_ServiceClientFactory() = default;

void IPC_ServiceClientFactory::operator()(OnConnected const& onConnected, OnFailed const& onFailed)
{
    ++mAttempts;
    mChannels->connect(
        mSocketPath,
        [onConnected, onFailed](SmartPtr<sl::JSON2TransportLayerAdapter> const& channel, uint32_t uid) {
            if (uid == 0) {
                onConnected(channel);
                return;
            }
            HX_LOG(LogError) << "local IPC: the service's socket is served by user " << uid << ", not root"
                             << std::endl;
            channel->close(hx::hx_AccessDenied);
            onFailed(hx::hx_AccessDenied);
        },
        onFailed);
}

IPC_ServerFactory::IPC_ServerFactory(sl::Url const& requested)
    : mChannels(new sl::JSON_EndpointFactory())
    , mRequested(requested)
    , mSelf(std::make_shared<IPC_ServerFactory*>(this))
{
}

IPC_ServerFactory::~IPC_ServerFactory()
{
    disconnect_all();
}

void IPC_ServerFactory::operator()(OnConnected const& onConnected, OnFailed const& onFailed)
{
    ++mAttempts;
    notifyChange();
    std::weak_ptr<IPC_ServerFactory*> self = mSelf;
    SmartPtr<hx::threading::ThreadInfo> home = hx::threading::currentThreadInfo();
    mChannels->listen(
        mRequested, &createTcpIpStackForOwnUser, onConnected,
        [self, home](sl::Url const& address) {
            hx::threading::post2thread(
                home, SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask([self, address] {
                    if (auto factory = self.lock())
                        (*factory)->onStartListen(address);
                })));
        },
        onFailed);
}

void IPC_ServerFactory::onStartListen(sl::Url const& address)
{
    if (mListening.equals(address))
        return;
    mListening = address;
    notifyChange();
}

} // namespace service
