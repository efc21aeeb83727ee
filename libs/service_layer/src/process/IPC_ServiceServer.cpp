#include "process/IPC_ServiceServer.h"

#include "process/IPC_ConnectionService.h"
#include "process/ServiceSocket.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "network/NetworkServiceLink.h"
#include "threading/Post.h"
#include "threading/Thread.h"

namespace service {
namespace {

constexpr uint32_t cCallTimeOutMs = 15000;

// Hands the endpoint the one connection it serves, once. It holds the transport the connection's
// stack runs on until the endpoint has seen the stack end.
class AcceptedChannel : public middleware::JSON_ChannelFactory {
public:
    AcceptedChannel(SmartPtr<sl::JSON2TransportLayerAdapter> const& channel,
        SmartPtr<sl::UnixSocketEndpointFactory> const& transport)
        : mChannel(channel)
        , mTransport(transport)
    {
    }
    void operator()(OnConnected const& onConnected, OnFailed const& onFailed) override
    {
        ++mAttempts;
        if (!mChannel) {
            onFailed(hx::sl_ConnectionClosed);
            return;
        }
        onConnected(mChannel);
        mChannel = nullptr;
    }
    uint32_t connectAttempts() const override { return mAttempts; }

private:
    SmartPtr<sl::JSON2TransportLayerAdapter> mChannel;
    SmartPtr<sl::UnixSocketEndpointFactory> mTransport;
    uint32_t mAttempts = 0;
};

} // namespace

IPC_ServiceServer::~IPC_ServiceServer()
{
    disconnect_all();
}

void IPC_ServiceServer::onCreationDone()
{
    Service::onCreationDone();
    std::string const path = serviceSocketPath();
    if (!prepareServiceSocketFolder(path))
        return;
    mFactory = new sl::UnixSocketEndpointFactory();
    std::weak_ptr<IPC_ServiceServer*> self = mSelf;
    SmartPtr<hx::threading::ThreadInfo> home = hx::threading::currentThreadInfo();
    mListening
        = mFactory->listen(path,
              [self, home](SmartPtr<sl::JSON2TransportLayerAdapter> const& channel, uint32_t uid) {
                  hx::threading::post2thread(
                      home, SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctionTask([self, channel, uid] {
                          if (auto server = self.lock())
                              (*server)->onAccepted(channel, uid);
                          else
                              channel->close(hx::sl_ObjectIsFinishing);
                      })));
              })
        == hx::NoError;
}

void IPC_ServiceServer::onAccepted(SmartPtr<sl::JSON2TransportLayerAdapter> const& channel, uint32_t uid)
{
    checkThread("IPC_ServiceServer::onAccepted");
    if (isShutdownBegun()) {
        channel->close(hx::sl_ObjectIsFinishing);
        return;
    }
    if (mConnections.size() >= cMaxConnections) {
        HX_LOG(LogError) << "local IPC: refused a connection of user " << uid << ", " << cMaxConnections << " are open"
                         << std::endl;
        channel->close(hx::sl_ToManyConcurrentConnections);
        return;
    }
    std::unique_ptr<middleware::JSON_ChannelFactory> factory(new AcceptedChannel(channel, mFactory));
    SmartPtr<middleware::RpcEndpointOverTransportLayer> endpoint(new middleware::RpcEndpointOverTransportLayer(
        new middleware::NetworkServiceLink(SmartPtr<NetworkConnectionService>(new IPC_ConnectionService())), factory,
        cCallTimeOutMs));
    offerCalls(endpoint->rcv(), uid);
    mConnections[endpoint.get()] = Connection { endpoint, false };
    endpoint->sessionChangeEvent().connect(this, &IPC_ServiceServer::onConnectionChanged);
    endpoint->onCreationDone();
    endpoint->home("service_" + std::to_string(uid));
}

void IPC_ServiceServer::offerCalls(middleware::RpcReceiver& receiver, uint32_t uid) const
{
    for (auto const& call : mCalls)
        call(receiver, uid);
}

void IPC_ServiceServer::onConnectionChanged()
{
    for (auto it = mConnections.begin(); it != mConnections.end();) {
        Connection& connection = it->second;
        bool const connected = connection.mEndpoint->isConnected();
        if (connection.mWasConnected && !connected) {
            connection.mEndpoint->sessionChangeEvent().disconnect(this);
            connection.mEndpoint->onShutdownBegin();
            it = mConnections.erase(it);
            continue;
        }
        connection.mWasConnected = connected;
        ++it;
    }
    notifyChange();
}

void IPC_ServiceServer::onShutdownBegin()
{
    disconnect_all();
    mSelf.reset();
    for (auto& [address, connection] : mConnections) {
        connection.mEndpoint->sessionChangeEvent().disconnect(this);
        connection.mEndpoint->onShutdownBegin();
    }
    mConnections.clear();
    if (mFactory)
        mFactory->stopListening();
    mFactory = nullptr;
    mListening = false;
    Service::onShutdownBegin();
}

} // namespace service
