// Two RPC servers joined over loopback TCP the way two processes are: one side listens and the
// other connects, each through a SourceSinkChannelFactory of its own (createTcpIpStack: framed and
// compressed) owned by a thread of its own; each channel is added to its server's UrpHub on its
// factory's transport thread, before it delivers anything. The end closes both channels through
// the hubs and waits for them before the factories go. Made and ended on one test thread; a link
// that does not come up within the bound ends the process, as a hung set-up would.
#pragma once

#include "hx_test/Peers.h"
#include "hx_test/Workers.h"

#include "presentation/RPC_Server.h"
#include "transport/Channels/SourceSinkChannelFactory.h"
#include "transport/Url.h"
#include "transport/UrpHub.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace hx::test {

class TcpRpcLink {
public:
    using Factory = sl::SourceSinkChannelFactory;

    TcpRpcLink(sl::RPC_Server& listening, sl::RPC_Server& connecting)
        : mListener(listening, "listening transport")
        , mConnector(connecting, "connecting transport")
    {
        sl::Url const address = sl::Url::createFromServerAndPort("127.0.0.1", uint16_t(freePort()));
        bool listened = false;
        runOn(mListener.mOwner, [&] {
            mListener.mFactory = new Factory();
            mListener.mFactory->listen(
                address, &Factory::createTcpIpStack, [this](Factory::Channel const& c) { mListener.join(c, *this); },
                [&](sl::Url const&) { notify([&] { listened = true; }); }, [](hx::ErrorID) { std::abort(); });
        });
        waitFor([&] { return listened; });
        runOn(mConnector.mOwner, [&] {
            mConnector.mFactory = new Factory();
            mConnector.mFactory->connect(
                address, &Factory::createTcpIpStack, [this](Factory::Channel const& c) { mConnector.join(c, *this); },
                [](hx::ErrorID) { std::abort(); });
        });
        waitFor([&] { return mListener.mChannel && mConnector.mChannel; });
    }
    TcpRpcLink(TcpRpcLink const&) = delete;
    TcpRpcLink& operator=(TcpRpcLink const&) = delete;
    ~TcpRpcLink()
    {
        mConnector.end();
        mListener.end();
    }

    // The channel over which each server reaches the other.
    int listeningChannel() const { return mListener.mChannel->connectorId(); }
    int connectingChannel() const { return mConnector.mChannel->connectorId(); }

private:
    struct Side {
        Side(sl::RPC_Server& server, char const* name)
            : mServer(server)
            , mOwner(name)
        {
        }
        // On the transport thread, which the hub is bound to.
        void join(Factory::Channel const& channel, TcpRpcLink& link)
        {
            mHub = std::make_unique<sl::UrpHub>(mServer);
            mHub->add(channel);
            link.notify([&] { mChannel = channel; });
        }
        void end()
        {
            SmartPtr<threading::CountableEvent> done(new threading::CountableEvent(1));
            mFactory->post2AsioContext(task(
                [this] {
                    mHub->exit();
                    mHub.reset();
                },
                done));
            threading::WaitForObject(done, threading::cInfinite);
            while (!mChannel->isClosed())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            mChannel = nullptr;
            runOn(mOwner, [this] { mFactory = nullptr; });
        }

        sl::RPC_Server& mServer;
        Worker mOwner;
        SmartPtr<Factory> mFactory;
        std::unique_ptr<sl::UrpHub> mHub;
        Factory::Channel mChannel;
    };

    template <class F> void notify(F const& change)
    {
        std::lock_guard lock(mMutex);
        change();
        mChanged.notify_all();
    }
    template <class F> void waitFor(F const& condition)
    {
        std::unique_lock lock(mMutex);
        if (!mChanged.wait_for(lock, std::chrono::seconds(60), condition)) {
            std::fprintf(stderr, "TcpRpcLink: the loopback link did not come up within 60 s\n");
            std::abort();
        }
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    Side mListener;
    Side mConnector;
};

} // namespace hx::test
