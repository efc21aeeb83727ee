// Two RPC servers joined over loopback TCP the way two processes are: one side listens and the
// other connects, each through channels of its own (RpcChannels: a factory owned by a thread of
// its own, the channel joined to the server's hub on the transport thread). The end closes both
// channels through the hubs and waits for them before the factories go. Made and ended on one test
// thread; a link that does not come up within the bound ends the process, as a hung set-up would.
// The link is up once each server has taken the other's name: before that, a reference to an object
// of the other side resolves to no route.
#pragma once

#include "hx_test/Eventually.h"
#include "hx_test/RpcChannels.h"

#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"

#include <cstdio>
#include <cstdlib>

namespace hx::test {

class TcpRpcLink {
public:
    TcpRpcLink(sl::RPC_Server& listening, sl::RPC_Server& connecting)
        : mListener(listening, "listening transport")
        , mConnector(connecting, "connecting transport")
    {
        mConnector.connect(mListener.listen());
        mListener.channel();
        awaitName(listening, mListener.channelId());
        awaitName(connecting, mConnector.channelId());
    }
    TcpRpcLink(TcpRpcLink const&) = delete;
    TcpRpcLink& operator=(TcpRpcLink const&) = delete;
    ~TcpRpcLink()
    {
        mConnector.end();
        mListener.end();
    }

    // The channel over which each server reaches the other.
    int listeningChannel() { return mListener.channelId(); }
    int connectingChannel() { return mConnector.channelId(); }

private:
    static void awaitName(sl::RPC_Server& server, int channel)
    {
        SmartPtr<sl::NameResolution> const names = server.getNameResolution();
        if (!names || !eventually([&] { return names->isChannelGranted(channel); }, 60000)) {
            std::fprintf(stderr, "TcpRpcLink: no name on channel %d within 60 s\n", channel);
            std::abort();
        }
    }

    RpcChannels mListener;
    RpcChannels mConnector;
};

} // namespace hx::test
