/*
 * Checks how sl::UrpHub ties channels to an RPC_Server: adding a channel joins it with the server,
 * while closing it, or calling exit on the hub, parts it again and drops it from the hub's count.
 * Each test builds the server first and then a hub that refers to it, so the hub is destroyed
 * before the server. The channels record what reaches them as strings, and the checks read the
 * order and number of these events.
 */
#include "RemoteTestClasses.h"
#include "RpcTestSupport.h"

#include "presentation/RPC_Server.h"
#include "transport/UrpHub.h"

#include <gtest/gtest.h>

using rpc_test::CaptureConnector;
using sl::RPC_Server;

namespace {

// Channels that announce their closing the way network channels do.
class ClosingChannel : public CaptureConnector {
public:
    using CaptureConnector::CaptureConnector;
    void close(hx::ErrorID error) override
    {
        CaptureConnector::close(error);
        // Raised only after the base class has handled the close, so whoever listens finds a
        // channel whose close is already recorded.
        mClosedSignal(this);
    }
};

// Counts the events that begin with the prefix. rfind with position 0 can match only at the very
// start, so a "<" further inside an event does not count.
int countOf(std::vector<std::string> const& events, std::string const& prefix)
{
    int n = 0;
    for (std::string const& e : events)
        n += e.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

} // namespace

TEST(UrpHub, JoinsEveryChannelWithTheServer)
{
    RPC_Server::Holder server("hub", false, false);
    sl::UrpHub hub(*server.get());
    SmartPtr<CaptureConnector> a(new CaptureConnector("a"));
    SmartPtr<CaptureConnector> b(new CaptureConnector("b"));
    hub.add(a);
    hub.add(b);
    EXPECT_EQ(hub.size(), 2u);
    EXPECT_EQ(server->channelName(a->connectorId()), "a");
    EXPECT_EQ(server->channelName(b->connectorId()), "b");
    SmartPtr<test_classes::Calc> calc(new test_classes::Calc());
    calc->setUrpPath("calc");
    server->assignObject(calc.get());
    a->clear(); // the registrations of the name resolution
    b->clear();
    calc->remoteInvoke(sl::AddressLabel(), &test_classes::Calc::Ask, 1);
    // One "<" event on each channel means that the single call went out to both, with neither
    // skipped nor served twice.
    EXPECT_EQ(countOf(a->events(), "<"), 1);
    EXPECT_EQ(countOf(b->events(), "<"), 1);
}

TEST(UrpHub, AClosedChannelIsPartedAndDropped)
{
    RPC_Server::Holder server("hub", false, false);
    sl::UrpHub hub(*server.get());
    SmartPtr<ClosingChannel> channel(new ClosingChannel("SourceSink2TransportLayerAdapter"));
    hub.add(channel);
    int id = channel->connectorId();
    // Nothing is called on the hub here; the drop checked below has to follow from the close
    // itself.
    channel->close(hx::sl_ConnectionClosed);
    EXPECT_EQ(hub.size(), 0u);
    EXPECT_EQ(server->channelState(id), sl::NO_CHANNEL);
    // The server side learnt of it: the channel was told of the server's removal in turn.
    EXPECT_EQ(countOf(channel->events(), "removed " + std::to_string(server->connectorId())), 1);
}

TEST(UrpHub, ExitClosesEveryChannelBeforeParting)
{
    RPC_Server::Holder server("hub", false, false);
    sl::UrpHub hub(*server.get());
    std::vector<SmartPtr<ClosingChannel>> channels;
    for (int i = 0; i < 3; ++i) {
        channels.emplace_back(new ClosingChannel(std::string(1, 'c').append(std::to_string(i))));
        hub.add(channels.back());
    }
    hub.exit();
    EXPECT_EQ(hub.size(), 0u);
    for (auto const& channel : channels) {
        std::vector<std::string> events = channel->lifeEvents();
        ASSERT_GE(events.size(), 3u);
        // The order is what counts: the close stands at index 1 and the removal behind it at index
        // 2.
        EXPECT_EQ(events[1], "close 100542");
        EXPECT_EQ(events[2].rfind("removed ", 0), 0u) << events[2];
    }
    hub.exit();
    EXPECT_EQ(hub.size(), 0u);
}

TEST(UrpHub, AChannelAlreadyDownIsNotKept)
{
    RPC_Server::Holder server("hub", false, false);
    sl::UrpHub hub(*server.get());
    SmartPtr<CaptureConnector> down(new CaptureConnector("down"));
    // Set before add, so the hub meets a channel that is already disconnected.
    down->mConnected = false;
    hub.add(down);
    EXPECT_EQ(hub.size(), 0u);
    EXPECT_EQ(server->channelState(down->connectorId()), sl::NO_CHANNEL);
}
