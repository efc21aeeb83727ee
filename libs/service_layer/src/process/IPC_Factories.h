// The channel factories of the local IPC endpoints. The client factory makes one plain TCP
// connection to a published server address per attempt; the service client factory one Unix
// socket connection to the root service. The server factory listens on loopback
// and hands every accepted connection of our own user to its endpoint (connections of other users
// are refused, see PeerOwner.h); it keeps the address the listener actually bound and notifies
// when it changes.
//
// Each is owned by its endpoint and called on the endpoint's thread; listening reports arrive on
// that thread too. Neither retries.
#pragma once

#include "rpc/JSON_ChannelFactory.h"

#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "transport/Channels/JSON_EndpointFactory.h"
#include "transport/Channels/UnixSocketEndpointFactory.h"
#include "transport/Url.h"

#include <memory>

namespace service {

class IPC_ClientFactory : public middleware::JSON_ChannelFactory {
public:
    explicit IPC_ClientFactory(sl::Url const& server);
    ~IPC_ClientFactory() override;

    void operator()(OnConnected const& onConnected, OnFailed const& onFailed) override;
    uint32_t connectAttempts() const override { return mAttempts; }

private:
    SmartPtr<sl::JSON_EndpointFactory> mChannels;
    sl::Url mServer;
    uint32_t mAttempts = 0;
};

// One connection per attempt to the root service's socket; a channel whose other end is not root
// is closed and the attempt fails with hx_AccessDenied: only the service may answer there.
class IPC_ServiceClientFactory : public middleware::JSON_ChannelFactory {
public:
    explicit IPC_ServiceClientFactory(std::string const& socketPath);
    ~IPC_ServiceClientFactory() override;

    void operator()(OnConnected const& onConnected, OnFailed const& onFailed) override;
    uint32_t connectAttempts() const override { return mAttempts; }

private:
    SmartPtr<sl::UnixSocketEndpointFactory> mChannels;
    std::string mSocketPath;
    uint32_t mAttempts = 0;
};

class IPC_ServerFactory : public middleware::JSON_ChannelFactory,
                          public hx::delegate::Observable,
                          public hx::delegate::CallBack {
public:
    explicit IPC_ServerFactory(sl::Url const& requested);
    ~IPC_ServerFactory() override;

    void operator()(OnConnected const& onConnected, OnFailed const& onFailed) override;
    uint32_t connectAttempts() const override { return mAttempts; }

    // Empty until the listener has bound.
    sl::Url const& listeningAddress() const { return mListening; }
    void onStartListen(sl::Url const& address);

private:
    SmartPtr<sl::JSON_EndpointFactory> mChannels;
    sl::Url mRequested;
    sl::Url mListening;
    uint32_t mAttempts = 0;
    // Listening reports queued after this factory went find it expired.
    std::shared_ptr<IPC_ServerFactory*> mSelf;
};

} // namespace service
