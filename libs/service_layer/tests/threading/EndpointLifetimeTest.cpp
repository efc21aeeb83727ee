// How an endpoint's end waits for its channels: never on the thread it is destroyed on, and no
// longer than a closure still has to run. (The layer timer the endpoints' sweeps use is released
// for the whole binary by EndpointTest.cpp.)
#include "hx_test/RpcTestPeers.h"

#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

namespace {

// The bottom of a channel whose closure waits until the test lets it end.
class HeldCloseLayer : public sl::TransportLayer {
public:
    void connect(sl::SuccessCallback const& success, sl::FailureCallback const&) override { post2worker(success); }
    void close(hx::ErrorID reason) override
    {
        mCloseAsked = true;
        mReason = reason;
    }
    hx::ErrorID readAll(hx::mem::MemoryAtomList*) override { return hx::NoError; }
    void write(hx::mem::MemoryAtomList const&, sl::FailureCallback const& written) override
    {
        if (written)
            post2worker([written] { written(hx::NoError); });
    }
    sl::State state() const override { return mOpen ? sl::CONNECTED : sl::CLOSED; }
    // On the owner thread: a closure that was asked for reaches the stack.
    void endClose()
    {
        if (!mCloseAsked || !mOpen)
            return;
        mOpen = false;
        TransportLayer::onClose(mReason);
    }

private:
    bool mOpen = true;
    bool mCloseAsked = false;
    hx::ErrorID mReason = hx::NoError;
};

// Makes its channel on the calling thread (the endpoint's) over a HeldCloseLayer.
class HeldCloseFactory : public JSON_ChannelFactory {
public:
    explicit HeldCloseFactory(std::shared_ptr<FactoryRecord> record)
        : mRecord(std::move(record))
    {
    }
    ~HeldCloseFactory() override
    {
        std::lock_guard lock(mRecord->mMutex);
        mRecord->mReleased = true;
        mRecord->mReleasedOn = pthread_self();
        mRecord->mReleasedAt = Clock::now();
    }
    void operator()(OnConnected const& onConnected, OnFailed const& onFailed) override
    {
        SmartPtr<sl::JSON2TransportLayerAdapter> channel(sl::JSON2TransportLayerAdapter::create());
        layer = new HeldCloseLayer();
        channel->append(layer.get());
        channel->connect([channel, onConnected] { onConnected(channel); }, onFailed);
    }
    uint32_t connectAttempts() const override { return 1; }

    // Outlives the factory: the test ends its closure.
    SmartPtr<HeldCloseLayer> layer;

private:
    std::shared_ptr<FactoryRecord> mRecord;
};

// Tells on standard error that it was released.
class AnnouncingFactory : public HeldCloseFactory {
public:
    using HeldCloseFactory::HeldCloseFactory;
    ~AnnouncingFactory() override { std::fputs("channel factory released\n", stderr); }
};

size_t threadsOfThisProcess()
{
    size_t count = 0;
    for (auto const& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

} // namespace

// Endpoints whose channels are still closing as they end: their factories wait for the closures
// together, without a thread each. A factory goes as soon as its closure ends, or at the bound;
// always on the owner thread.
TEST(RpcEndpoint, FactoriesOfEndpointsWithClosuresUnderWayWaitWithoutAThreadEach)
{
    constexpr size_t cEndpoints = 8;
    constexpr size_t cEndedEarly = cEndpoints / 2;
    Worker owner("rpc owner");
    SmartPtr<FakeNetworkLink> link;
    std::vector<SmartPtr<RpcEndpointOverTransportLayer>> endpoints;
    std::vector<std::shared_ptr<FactoryRecord>> records;
    std::vector<SmartPtr<HeldCloseLayer>> layers;
    std::vector<HeldCloseFactory*> factories;
    runOn(owner, [&] {
        link = new FakeNetworkLink(sl::Url());
        for (size_t i = 0; i < cEndpoints; ++i) {
            records.push_back(std::make_shared<FactoryRecord>());
            auto factory = std::make_unique<HeldCloseFactory>(records.back());
            factories.push_back(factory.get());
            std::unique_ptr<JSON_ChannelFactory> owned = std::move(factory);
            endpoints.push_back(new RpcEndpointOverTransportLayer(link, owned, 15000));
        }
        link->set(true);
    });
    ASSERT_TRUE(eventually([&] {
        bool settled = true;
        runOn(owner, [&] {
            for (auto const& endpoint : endpoints)
                settled = settled && endpoint->isConnected();
        });
        return settled;
    }));
    runOn(owner, [&] {
        for (HeldCloseFactory* factory : factories)
            layers.push_back(factory->layer);
    });

    size_t const threadsBefore = threadsOfThisProcess();
    Clock::time_point destroyed;
    runOn(owner, [&] {
        destroyed = Clock::now();
        endpoints.clear();
    });
    // Every close is asked for once the destructions' queued work has run.
    runOn(owner, [&] {
        for (size_t i = 0; i < cEndedEarly; ++i)
            layers[i]->endClose();
    });
    // At most the one waiting thread of the process is new (none when an earlier test started it).
    EXPECT_LE(threadsOfThisProcess(), threadsBefore + 1);

    ASSERT_TRUE(eventually([&] {
        for (size_t i = 0; i < cEndedEarly; ++i)
            if (!records[i]->released())
                return false;
        return true;
    }));
    for (size_t i = cEndedEarly; i < cEndpoints; ++i)
        EXPECT_FALSE(records[i]->released()) << i;
    ASSERT_TRUE(eventually([&] {
        for (size_t i = cEndedEarly; i < cEndpoints; ++i)
            if (!records[i]->released())
                return false;
        return true;
    }));
    for (size_t i = 0; i < cEndpoints; ++i) {
        std::lock_guard lock(records[i]->mMutex);
        if (i < cEndedEarly)
            EXPECT_LT(records[i]->mReleasedAt - destroyed, cPromptly) << i;
        else
            EXPECT_GE(records[i]->mReleasedAt - destroyed,
                std::chrono::milliseconds(RpcEndpointOverTransportLayer::cCloseWaitMs))
                << i;
        EXPECT_TRUE(pthread_equal(records[i]->mReleasedOn, owner.getSystemId()) != 0) << i;
    }
    // A closure that ends after the bound finds its factory gone and changes nothing.
    runOn(owner, [&] {
        for (auto const& layer : layers)
            layer->endClose();
        layers.clear();
        link = nullptr;
    });
}

// The process ends while an ended endpoint's closure is still under way: the channel factory (and
// with it its transport thread) is released before exit ends, not left running while the statics
// that thread uses are destroyed.
TEST(RpcEndpoint, AFactoryStillWaitingWhenTheProcessExitsIsReleasedBeforeItEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Worker owner("rpc owner");
            SmartPtr<FakeNetworkLink> link;
            SmartPtr<RpcEndpointOverTransportLayer> endpoint;
            AnnouncingFactory* made = nullptr;
            runOn(owner, [&] {
                link = new FakeNetworkLink(sl::Url());
                auto announcing = std::make_unique<AnnouncingFactory>(std::make_shared<FactoryRecord>());
                made = announcing.get();
                std::unique_ptr<JSON_ChannelFactory> factory = std::move(announcing);
                endpoint = new RpcEndpointOverTransportLayer(link, factory, 15000);
                link->set(true);
            });
            bool connected = false;
            for (int i = 0; i < 1000 && !connected; ++i)
                runOn(owner, [&] { connected = endpoint->isConnected(); });
            // The channel that never closes stays reachable: no leak report at the child's exit.
            static auto* const stuck = new SmartPtr<HeldCloseLayer>();
            runOn(owner, [&] {
                *stuck = made->layer;
                endpoint = nullptr;
            });
            // The closure is asked for, and never ends. The layer timer's thread goes first, as the
            // program's own end has it go.
            runOn(owner, [] {});
            hx::time::LayerTimer::releaseSingleton();
            std::exit(connected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "channel factory released");
}
