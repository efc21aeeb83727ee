#include "hx_test/TransportPeers.h"

#include "threading/Post.h"
#include "transport/Channels/FlowControl.h"
#include "transport/Channels/FramingStreams.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"
#include "transport/Channels/SessionTokenCheckLayer.h"
#include "transport/Channels/Socks5ClientLayer.h"
#include "transport/Channels/SourceSinkChannelFactory.h"
#include "transport/Channels/TcpIpLayer.h"
#include "transport/Channels/TcpIpListener.h"
#include "transport/Channels/TransportEndpointFactoryBase.h"
#include "transport/Channels/TransportLayer.h"
#include "transport/Channels/UnixSocketEndpointFactory.h"
#include "transport/Channels/UnixSocketLayer.h"
#include "transport/private/unix/OwnUserRelay.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using hx::test::OwnerThread;
using sl::TransportLayer;

namespace {

// A bottom layer over an in-memory buffer: enough to see calls travel down a stack.
class BufferBottom : public TransportLayer {
public:
    hx::ErrorID read(size_t count, hx::mem::MemoryAtomList* out) override
    {
        return mBytes.pop_front(*out, static_cast<uint32_t>(count)) ? hx::NoError : hx::sl_WrongState;
    }
    hx::ErrorID readAll(hx::mem::MemoryAtomList* out) override
    {
        mBytes.pop_front(*out, mBytes.size());
        return hx::NoError;
    }
    void close(hx::ErrorID reason) override { mUpper->onClose(reason); }
    sl::State state() const override { return sl::CONNECTED; }

    hx::mem::MemoryAtomList mBytes;
};

class Middle : public TransportLayer { };

class LayerAbove : public TransportLayer {
public:
    void onClose(hx::ErrorID reason) override { mClosed = reason; }
    hx::ErrorID mClosed = hx::NoError;
};

} // namespace

TEST(TransportLayer, AppendAttachesBelowTheBottomOfTheStack)
{
    SmartPtr<LayerAbove> top(new LayerAbove());
    SmartPtr<Middle> middle(new Middle());
    SmartPtr<Middle> lower(new Middle());
    SmartPtr<BufferBottom> bottom(new BufferBottom());
    top->append(middle);
    EXPECT_EQ(top->lower(), middle);
    EXPECT_EQ(middle->upper(), top.get());
    // Always called on the top: each new layer goes below the current bottom.
    top->append(lower);
    top->append(bottom);
    EXPECT_EQ(middle->lower(), lower);
    EXPECT_EQ(lower->lower(), bottom);
    EXPECT_EQ(bottom->upper(), lower.get());
    EXPECT_TRUE(bottom->lower().isNull());
}

TEST(TransportLayer, DefaultsForwardDownAndUpThroughEveryLayer)
{
    SmartPtr<LayerAbove> top(new LayerAbove());
    SmartPtr<BufferBottom> bottom(new BufferBottom());
    top->append(new Middle());
    top->append(bottom);
    bottom->mBytes.push_back("abcdef", 6);

    hx::mem::MemoryAtomList out;
    // All or nothing: too many asked leaves both buffers alone.
    EXPECT_NE(top->read(7, &out), hx::NoError);
    EXPECT_EQ(out.size(), 0u);
    EXPECT_EQ(bottom->mBytes.size(), 6u);
    EXPECT_EQ(top->read(2, &out), hx::NoError);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(top->readAll(&out), hx::NoError);
    EXPECT_EQ(out.size(), 6u);
    EXPECT_EQ(top->readAll(&out), hx::NoError);
    EXPECT_EQ(out.size(), 6u);
    EXPECT_EQ(top->state(), sl::CONNECTED);

    top->close(hx::sl_DisconnectByUser);
    EXPECT_EQ(top->mClosed, hx::sl_DisconnectByUser);
}

TEST(TransportLayer, PostedTasksRunOnTheOwnerThreadAndNeverInsideTheCall)
{
    OwnerThread owner;
    SmartPtr<LayerAbove> layer;
    std::atomic<int> order { 0 };
    std::atomic<bool> onOwner { false };
    owner.run([&] {
        layer = new LayerAbove();
        layer->post2worker([&] {
            onOwner = layer->isOwnerThread();
            order = order == 1 ? 2 : -1;
        });
        order = 1;
    });
    EXPECT_TRUE(hx::test::eventually([&] { return order == 2; }));
    EXPECT_TRUE(onOwner);
    EXPECT_FALSE(layer->isOwnerThread());
    owner.run([&] { layer = nullptr; });
}

TEST(TransportLayer, ATaskPostedAfterTheOwnerThreadEndedIsDropped)
{
    auto owner = std::make_unique<OwnerThread>();
    SmartPtr<LayerAbove> layer;
    owner->run([&] { layer = new LayerAbove(); });
    owner.reset();
    bool ran = false;
    layer->post2worker([&] { ran = true; });
    hx::test::sleepMs(50);
    EXPECT_FALSE(ran);
    layer = nullptr;
}

namespace {

#ifndef NDEBUG

// Makes the layer on the owner thread; the test's thread then breaks the rule with it.
template <class Layer> SmartPtr<Layer> madeOn(OwnerThread& owner, std::function<Layer*()> const& make)
{
    SmartPtr<Layer> layer;
    owner.run([&] { layer = make(); });
    return layer;
}

// A row per layer: an owner-only entry called from the test's thread ends the process.
class TransportLayerThreadRule : public testing::TestWithParam<hx::test::RuleBreak> { };

TEST_P(TransportLayerThreadRule, AnOwnerOnlyEntryOffTheOwnerThreadEndsTheProcess)
{
    hx::test::expectRuleBreakEndsTheProcess(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Layers, TransportLayerThreadRule,
    testing::ValuesIn(std::vector<hx::test::RuleBreak> {
        { "TransportLayer::read",
            [](OwnerThread& owner) {
                SmartPtr<TransportLayer> layer = madeOn<TransportLayer>(owner, [] { return new TransportLayer(); });
                hx::mem::MemoryAtomList out;
                layer->read(1, &out);
            } },
        { "TcpIpLayer::write",
            [](OwnerThread& owner) {
                boost::asio::io_context io;
                SmartPtr<sl::TcpIpLayer> layer = madeOn<sl::TcpIpLayer>(
                    owner, [&] { return new sl::TcpIpLayer(new boost::asio::ip::tcp::socket(io)); });
                layer->write(hx::mem::MemoryAtomList(), nullptr);
            } },
        // With its thread gone, the last release deletes a layer on the releasing thread.
        { "TcpIpLayer::~TcpIpLayer",
            [](OwnerThread& owner) {
                boost::asio::io_context io;
                SmartPtr<sl::TcpIpLayer> layer = madeOn<sl::TcpIpLayer>(
                    owner, [&] { return new sl::TcpIpLayer(new boost::asio::ip::tcp::socket(io)); });
                owner.FinishThread();
                layer = nullptr;
            } },
        { "UnixSocketLayer::~UnixSocketLayer",
            [](OwnerThread& owner) {
                boost::asio::io_context io;
                SmartPtr<sl::UnixSocketLayer> layer = madeOn<sl::UnixSocketLayer>(owner, [&] {
                    return new sl::UnixSocketLayer(std::make_unique<boost::asio::local::stream_protocol::socket>(io));
                });
                owner.FinishThread();
                layer = nullptr;
            } },
        { "HandshakeLayerBase::onReadable",
            [](OwnerThread& owner) {
                SmartPtr<sl::SessionTokenCheckLayer> layer = madeOn<sl::SessionTokenCheckLayer>(
                    owner, [] { return sl::SessionTokenCheckLayer::create("token"); });
                layer->onReadable();
            } },
        { "SessionTokenCheckLayer::continueHandshake",
            [](OwnerThread& owner) {
                SmartPtr<sl::SessionTokenCheckLayer> layer = madeOn<sl::SessionTokenCheckLayer>(
                    owner, [] { return sl::SessionTokenCheckLayer::create("token"); });
                layer->continueHandshake();
            } },
        { "Socks5ClientLayer::continueHandshake",
            [](OwnerThread& owner) {
                SmartPtr<sl::Socks5ClientLayer> layer = madeOn<sl::Socks5ClientLayer>(
                    owner, [] { return sl::Socks5ClientLayer::create(hx::test::loopback(1080), "", ""); });
                layer->continueHandshake();
            } },
        { "SourceSink2TransportLayerAdapter::readAll",
            [](OwnerThread& owner) {
                SmartPtr<sl::SourceSink2TransportLayerAdapter> adapter
                    = madeOn<sl::SourceSink2TransportLayerAdapter>(owner, [] {
                          return sl::SourceSink2TransportLayerAdapter::create_woCompression(
                              sl::SourceSinkChannelFactory::cChannelBehaviour, sl::framing::Version1);
                      });
                adapter->readAll();
            } },
        { "JSON2TransportLayerAdapter::onReadable",
            [](OwnerThread& owner) {
                SmartPtr<sl::JSON2TransportLayerAdapter> adapter = madeOn<sl::JSON2TransportLayerAdapter>(
                    owner, [] { return sl::JSON2TransportLayerAdapter::create(); });
                adapter->onReadable();
            } },
        { "JSON2TransportLayerAdapter::resetStatistic",
            [](OwnerThread& owner) {
                SmartPtr<sl::JSON2TransportLayerAdapter> adapter = madeOn<sl::JSON2TransportLayerAdapter>(
                    owner, [] { return sl::JSON2TransportLayerAdapter::create(); });
                adapter->resetStatistic();
            } },
        { "UnixSocketEndpointFactory::listen",
            [](OwnerThread& owner) {
                SmartPtr<sl::UnixSocketEndpointFactory> factory
                    = madeOn<sl::UnixSocketEndpointFactory>(owner, [] { return new sl::UnixSocketEndpointFactory(); });
                factory->listen("/nonexistent/ipc.sock", nullptr);
            } },
        { "TransportEndpointFactoryBase::stopListen",
            [](OwnerThread& owner) {
                SmartPtr<sl::TransportEndpointFactoryBase> factory = madeOn<sl::TransportEndpointFactoryBase>(
                    owner, [] { return new sl::TransportEndpointFactoryBase(); });
                factory->stopListen();
            } },
        { "TcpIpListener::listen",
            [](OwnerThread& owner) {
                boost::asio::io_context io;
                std::unique_ptr<sl::TcpIpListener> listener;
                owner.run([&] { listener = std::make_unique<sl::TcpIpListener>(io); });
                listener->listen(hx::test::loopback(0), nullptr, nullptr, nullptr);
            } },
        { "OwnUserRelay::listen",
            [](OwnerThread& owner) {
                std::unique_ptr<sl::OwnUserRelay> relay;
                owner.run([&] { relay = std::make_unique<sl::OwnUserRelay>(); });
                relay->listen(0, sl::OwnUserRelay::Kind::Local, "/nonexistent/forward.sock");
            } },
        { "FlowControl::recordOutgoingPackage",
            [](OwnerThread& owner) {
                std::unique_ptr<sl::FlowControl> flow;
                owner.run([&] { flow = std::make_unique<sl::FlowControl>(0); });
                flow->recordOutgoingPackage(sl::PRIORITY_LEVEL_5, 1, 100);
            } },
        { "FramingStreams::compress",
            [](OwnerThread& owner) {
                std::unique_ptr<sl::FramingStreams> streams;
                owner.run([&] { streams = std::make_unique<sl::FramingStreams>(7); });
                hx::mem::MemoryAtomList bytes;
                streams->compress(sl::PRIORITY_LEVEL_5, bytes);
            } },
    }),
    hx::test::ruleBreakTestName);

#endif

} // namespace
