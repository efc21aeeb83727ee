// How an endpoint's end waits for its channels: never on the thread it is destroyed on, and no
// longer than a closure still has to run. (The layer timer the endpoints' sweeps use is released
// for the whole binary by EndpointTest.cpp.)
#include "hx_test/RpcTestPeers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <vector>

using namespace hx::test;

namespace {

using Clock = std::chrono::steady_clock;

// What became of a channel factory: the channels it handed out, and when and on which thread it
// was released.
struct FactoryRecord {
    std::vector<SmartPtr<sl::JSON2TransportLayerAdapter>> channels()
    {
        std::lock_guard lock(mMutex);
        return mChannels;
    }
    bool released()
    {
        std::lock_guard lock(mMutex);
        return mReleased;
    }

    std::mutex mMutex;
    std::vector<SmartPtr<sl::JSON2TransportLayerAdapter>> mChannels;
    bool mReleased = false;
    pthread_t mReleasedOn {};
    Clock::time_point mReleasedAt;
};

// Opens plain TCP JSON channels through a transport factory that the test keeps, so the test
// chooses the transport thread and outlives the endpoint's factory.
class RecordingChannelFactory : public JSON_ChannelFactory {
public:
    RecordingChannelFactory(
        SmartPtr<sl::JSON_EndpointFactory> transport, int port, std::shared_ptr<FactoryRecord> record)
        : mTransport(std::move(transport))
        , mPort(port)
        , mRecord(std::move(record))
    {
    }
    ~RecordingChannelFactory() override
    {
        std::lock_guard lock(mRecord->mMutex);
        mRecord->mReleased = true;
        mRecord->mReleasedOn = pthread_self();
        mRecord->mReleasedAt = Clock::now();
    }
    void operator()(OnConnected const& onConnected, OnFailed const& onFailed) override
    {
        ++mAttempts;
        std::shared_ptr<FactoryRecord> record = mRecord;
        mTransport->connect(
            loopback(mPort), &sl::JSON_EndpointFactory::createTcpIpStack,
            [record, onConnected](SmartPtr<sl::JSON2TransportLayerAdapter> const& channel) {
                {
                    std::lock_guard lock(record->mMutex);
                    record->mChannels.push_back(channel);
                }
                onConnected(channel);
            },
            onFailed);
    }
    uint32_t connectAttempts() const override { return mAttempts; }

private:
    SmartPtr<sl::JSON_EndpointFactory> mTransport;
    int mPort;
    std::shared_ptr<FactoryRecord> mRecord;
    uint32_t mAttempts = 0;
};

// A peer that reads until the channel ends, then exits; the port probe comes first.
std::vector<std::string> readingPeer(int port)
{
    return pythonPeer(port,
        "for _ in range(2):  # the test's port probe, then the endpoint's channel\n"
        "    peer, _ = listener.accept()\n"
        "    while peer.recv(4096): pass\n"
        "    peer.close()\n");
}

// A peer that ends the channel as soon as the first bytes come; the port probe comes first.
std::vector<std::string> endingPeer(int port)
{
    return pythonPeer(port,
        "for _ in range(2):  # the test's port probe, then the endpoint's channel\n"
        "    peer, _ = listener.accept()\n"
        "    peer.recv(4096)\n"
        "    peer.close()\n");
}

// Well below the endpoint's wait for its closures, and far above what a destruction takes even on a
// loaded machine.
constexpr std::chrono::milliseconds cPromptly { RpcEndpointOverTransportLayer::cCloseWaitMs / 2 };

} // namespace

// Made on the transport thread that runs its channels, the endpoint's closures need that thread's
// queue. Destroyed there it returns at once; the channel then closes, and the channel factory goes
// afterwards on that same thread, the endpoint's own.
TEST(RpcEndpoint, DestroyedOnTheThreadItsClosuresNeedItReturnsAtOnce)
{
    int port = freePort();
    Peer peer(readingPeer(port));
    ASSERT_TRUE(waitForPort(port, 20000));
    SmartPtr<sl::JSON_EndpointFactory> transport(new sl::JSON_EndpointFactory());
    auto record = std::make_shared<FactoryRecord>();
    SmartPtr<FakeNetworkLink> link;
    SmartPtr<RpcEndpointOverTransportLayer> endpoint;
    runOnTransport(*transport, [&] {
        link = new FakeNetworkLink(loopback(port));
        std::unique_ptr<JSON_ChannelFactory> factory
            = std::make_unique<RecordingChannelFactory>(transport, port, record);
        endpoint = new RpcEndpointOverTransportLayer(link, factory, 15000);
        link->set(true);
    });
    ASSERT_TRUE(eventually([&] {
        bool settled = false;
        runOnTransport(*transport, [&] { settled = endpoint->isConnected() && !endpoint->isConnecting(); });
        return settled;
    }));
    Clock::duration took {};
    runOnTransport(*transport, [&] {
        auto const start = Clock::now();
        endpoint = nullptr;
        took = Clock::now() - start;
    });
    EXPECT_LT(took, cPromptly);
    EXPECT_TRUE(peer.exited(10000));
    ASSERT_TRUE(eventually([&] { return record->released(); }));
    bool onOwnThread = false;
    runOnTransport(*transport, [&] { onOwnThread = pthread_equal(record->mReleasedOn, pthread_self()) != 0; });
    EXPECT_TRUE(onOwnThread);
    runOnTransport(*transport, [&] {
        link = nullptr;
        record->mChannels.clear();
    });
    transport = nullptr;
}

// The peer ended the channel just before the endpoint shuts down: the end report still waited in
// the endpoint's queue, and no closure of that channel is left to run. Neither the destruction nor
// the channel factory waits for one.
TEST(RpcEndpoint, AChannelEndedByItsPeerAsTheEndpointShutsDownIsNotWaitedFor)
{
    int port = freePort();
    Peer peer(endingPeer(port));
    ASSERT_TRUE(waitForPort(port, 20000));
    SmartPtr<sl::JSON_EndpointFactory> transport(new sl::JSON_EndpointFactory());
    auto record = std::make_shared<FactoryRecord>();
    Worker owner("rpc owner");
    SmartPtr<FakeNetworkLink> link;
    SmartPtr<RpcEndpointOverTransportLayer> endpoint;
    runOn(owner, [&] {
        link = new FakeNetworkLink(loopback(port));
        std::unique_ptr<JSON_ChannelFactory> factory
            = std::make_unique<RecordingChannelFactory>(transport, port, record);
        endpoint = new RpcEndpointOverTransportLayer(link, factory, 15000);
        link->set(true);
    });
    ASSERT_TRUE(eventually([&] {
        bool settled = false;
        runOn(owner, [&] { settled = endpoint->isConnected() && !endpoint->isConnecting(); });
        return settled;
    }));
    ASSERT_EQ(record->channels().size(), 1u);
    SmartPtr<sl::JSON2TransportLayerAdapter> channel = record->channels()[0];
    Clock::time_point destroyed;
    Clock::duration took {};
    runOn(owner, [&] {
        channel->writeJson(std::make_shared<std::string>("{}\n"));
        // The owner thread waits here, so the channel's end report waits in its queue.
        ASSERT_TRUE(eventually([&] {
            sl::State state = sl::CONNECTED;
            runOnTransport(*transport, [&] { state = channel->state(); });
            return state == sl::CLOSED;
        }));
        endpoint->onShutdownBegin();
    });
    runOn(owner, [&] {
        destroyed = Clock::now();
        endpoint = nullptr;
        took = Clock::now() - destroyed;
    });
    EXPECT_LT(took, cPromptly);
    ASSERT_TRUE(eventually([&] { return record->released(); }));
    EXPECT_LT(record->mReleasedAt - destroyed, cPromptly);
    EXPECT_TRUE(pthread_equal(record->mReleasedOn, owner.getSystemId()) != 0);
    runOn(owner, [&] { link = nullptr; });
    channel = nullptr;
    runOnTransport(*transport, [&] { record->mChannels.clear(); });
    transport = nullptr;
}
