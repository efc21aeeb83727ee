// One RPC server's network channels as a process has them: a SourceSinkChannelFactory of its own
// (createTcpIpStack: framed and compressed) owned by a thread of its own, which listens on a free
// loopback port, connects to one, or both. Every channel that comes up joins one UrpHub of the
// server on the factory's transport thread, before it delivers anything. end() stops listening,
// closes every channel through the hub, waits until each is closed and releases the factory on its
// owner thread. Made, used and ended on one test thread; a wait that runs past its bound ends the
// process with a message, as a hung set-up would.
#pragma once

#include "hx_test/Peers.h"
#include "hx_test/Workers.h"

#include "delegate/CallBack.h"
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
#include <string>
#include <vector>

namespace hx::test {

class RpcChannels : public hx::delegate::CallBack {
public:
    using Factory = sl::SourceSinkChannelFactory;
    static constexpr auto cBound = std::chrono::seconds(60);

    RpcChannels(sl::RPC_Server& server, std::string const& name)
        : mServer(server)
        , mName(name)
        , mOwner(name)
    {
        runOn(mOwner, [this] { mFactory = new Factory(); });
    }
    RpcChannels(RpcChannels const&) = delete;
    RpcChannels& operator=(RpcChannels const&) = delete;
    ~RpcChannels() override
    {
        end();
        disconnect_all();
    }

    // Listens on a free port of 127.0.0.1 and answers it once the listener is up.
    int listen()
    {
        int const port = freePort();
        runOn(mOwner, [&] {
            mFactory->listen(
                sl::Url::createFromServerAndPort("127.0.0.1", uint16_t(port)), &Factory::createTcpIpStack,
                [this](Factory::Channel const& c) { join(c); },
                [this](sl::Url const&) { change([this] { mListening = LISTENING; }); },
                // Only an error before the listener is up counts: end() stops it on purpose.
                [this](hx::ErrorID) { change([this] { mListening = mListening == LISTENING ? STOPPED : FAILED; }); });
        });
        waitFor([this] { return mListening != NOT_YET; }, "the listener to come up");
        if (std::lock_guard lock(mMutex); mListening == FAILED)
            fail("listening on port " + std::to_string(port) + " failed");
        return port;
    }
    // Connects to 127.0.0.1:port and waits until that channel is up.
    void connect(int port)
    {
        size_t const before = count();
        runOn(mOwner, [&] {
            mFactory->connect(
                sl::Url::createFromServerAndPort("127.0.0.1", uint16_t(port)), &Factory::createTcpIpStack,
                [this](Factory::Channel const& c) { join(c); },
                [this, port](hx::ErrorID error) {
                    fail("connecting to port " + std::to_string(port) + " failed: " + std::to_string(error));
                });
        });
        channel(before);
    }

    // The index-th channel that came up, waited for; this and waitClosed only before end().
    Factory::Channel channel(size_t index = 0)
    {
        waitFor([&] { return mChannels.size() > index; }, "channel " + std::to_string(index));
        std::lock_guard lock(mMutex);
        return mChannels[index].mChannel;
    }
    // The channel's id on the server: the channel through which the server reaches the peer.
    int channelId(size_t index = 0) { return channel(index)->connectorId(); }
    // Waits until the index-th channel has closed; its close reason.
    hx::ErrorID waitClosed(size_t index = 0)
    {
        channel(index);
        waitFor([&] { return mChannels[index].mClosed; }, "channel " + std::to_string(index) + " to close");
        std::lock_guard lock(mMutex);
        return mChannels[index].mReason;
    }

    void end()
    {
        if (!mFactory)
            return;
        bool listening = false;
        if (std::lock_guard lock(mMutex); mListening == LISTENING)
            listening = true;
        runOn(mOwner, [this] { mFactory->stopListen(); });
        // The listener's end reaches the owner thread later; it must not meet a closed object.
        if (listening)
            waitFor([this] { return mListening != LISTENING; }, "the listener to stop");
        SmartPtr<threading::CountableEvent> done(new threading::CountableEvent(1));
        mFactory->post2AsioContext(task(
            [this] {
                mEnded = true;
                if (mHub) {
                    mHub->exit();
                    mHub.reset();
                }
            },
            done));
        threading::WaitForObject(done, threading::cInfinite);
        waitFor(
            [this] {
                for (Joined const& joined : mChannels)
                    if (!joined.mClosed)
                        return false;
                return true;
            },
            "every channel to close");
        // Stacks go before the factory whose I/O service their sockets belong to.
        change([this] { mChannels.clear(); });
        runOn(mOwner, [this] { mFactory = nullptr; });
    }

private:
    struct Joined {
        Factory::Channel mChannel;
        bool mClosed = false;
        hx::ErrorID mReason = hx::NoError;
    };

    // On the transport thread, to which the hub is bound.
    void join(Factory::Channel const& channel)
    {
        if (mEnded) {
            channel->close(hx::hx_Quit);
            return;
        }
        if (!mHub)
            mHub = std::make_unique<sl::UrpHub>(mServer);
        change([&] { mChannels.push_back({ channel }); });
        channel->mClosedSignal.connect(this, &RpcChannels::onClosed);
        mHub->add(channel);
    }
    // On the transport thread, when a channel's connection ended.
    void onClosed(sl::SourceSinkConnector* closed)
    {
        change([&] {
            for (Joined& joined : mChannels) {
                if (joined.mChannel.get() == closed) {
                    joined.mClosed = true;
                    joined.mReason = joined.mChannel->mCloseError;
                }
            }
        });
    }

    size_t count()
    {
        std::lock_guard lock(mMutex);
        return mChannels.size();
    }
    template <class F> void change(F const& body)
    {
        std::lock_guard lock(mMutex);
        body();
        mChanged.notify_all();
    }
    template <class F> void waitFor(F const& condition, std::string const& what)
    {
        std::unique_lock lock(mMutex);
        if (!mChanged.wait_for(lock, cBound, condition)) {
            lock.unlock();
            fail("waited 60 s for " + what);
        }
    }
    [[noreturn]] void fail(std::string const& what)
    {
        std::fprintf(stderr, "RpcChannels %s: %s\n", mName.c_str(), what.c_str());
        std::abort();
    }

    sl::RPC_Server& mServer;
    std::string const mName;
    Worker mOwner;
    SmartPtr<Factory> mFactory;
    // Transport thread only.
    std::unique_ptr<sl::UrpHub> mHub;
    bool mEnded = false;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<Joined> mChannels;
    enum { NOT_YET, LISTENING, FAILED, STOPPED } mListening = NOT_YET;
};

} // namespace hx::test
