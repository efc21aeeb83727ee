// The RPC channel factory over real loopback sockets: the stacks it builds, its failures, listening
// twice, and the object-replication route through a real SOCKS5 server with the session token.
#include "ChannelFactorySides.h"

#include <gtest/gtest.h>

using hx::test::ChannelSide;
using hx::test::eventually;
using hx::test::loopback;
using hx::test::waitForPort;
using sl::SourceSinkChannelFactory;
using sl::Url;

namespace {

// Sends a text from `from`'s first channel and waits until `to`'s first channel passed it on.
bool travels(ChannelSide& from, ChannelSide& to, std::string const& text)
{
    from.probe(0)->send(text);
    return eventually([&] {
        // Only the newest text is compared, so a text has to arrive before the next one goes the
        // same way, or it could be missed. The empty check keeps back() off a vector that nothing
        // has reached yet.
        std::vector<std::string> texts = to.probe(0)->texts();
        return !texts.empty() && texts.back() == text;
    });
}

} // namespace

TEST(ChannelFactory, UncompressedStackConnectsWithVersion0)
{
    ChannelSide server;
    ChannelSide client;
    // Clients must use the port that listen returned, not the one asked for: a listener whose port
    // is busy moves to another one. A return of 0 means that there is no listener.
    int port = server.listen(loopback(hx::test::freePort()), SourceSinkChannelFactory::createTcpIpStackwoCompression);
    ASSERT_NE(port, 0);
    client.connect(loopback(port), SourceSinkChannelFactory::createTcpIpStackwoCompression);
    // The outcome has to be decided first, because an empty error list would also match a connect
    // that is still under way.
    ASSERT_TRUE(client.mOutcome.decided());
    ASSERT_EQ(client.mOutcome.errors(), std::vector<hx::ErrorID> {});
    // The server builds its channel on its own accept, which can come later than the client's
    // success, so its count is waited for.
    ASSERT_TRUE(eventually([&] { return server.channels().size() == 1; }));
    auto channel = client.channels()[0];
    EXPECT_EQ(channel->protocolVersion(), sl::framing::Version0);
    EXPECT_TRUE(channel->compressionDisabled());
    EXPECT_TRUE(channel->isConnected());
    // 5000 equal characters would shrink to almost nothing under compression; here they have to
    // cross a stack without it and arrive unchanged.
    EXPECT_TRUE(travels(client, server, std::string(5000, 'a')));
    EXPECT_TRUE(travels(server, client, "<answer/>"));
}

TEST(ChannelFactory, ConnectWhereNothingListensFailsWithoutBuildingAStack)
{
    ChannelSide client;
    bool built = false;
    // The builder gets a connected socket as its argument, so a refused connect has nothing to
    // call it with and the flag stays false.
    client.connect(loopback(hx::test::freePort()), [&built](ChannelSide::Channel* channel, auto* socket) {
        built = true;
        SourceSinkChannelFactory::createTcpIpStack(channel, socket);
    });
    ASSERT_TRUE(client.mOutcome.decided());
    EXPECT_EQ(client.mOutcome.errors(), std::vector<hx::ErrorID> { hx::sl_ConnectionRefused });
    EXPECT_FALSE(built);
}

TEST(ChannelFactory, StoppedListenerReportsClosedOnTheOwnerThreadAndIsReleased)
{
    ChannelSide server;
    int port = server.listen(loopback(hx::test::freePort()), SourceSinkChannelFactory::createTcpIpStack);
    ASSERT_NE(port, 0);
    // The factory is used on its owner thread throughout, and the end notice arrives later, hence
    // the wait that follows.
    server.mOwner.run([&] { server.mFactory->stopListen(); });
    ASSERT_TRUE(eventually([&] { return server.listenErrors().size() == 1; }));
    EXPECT_EQ(server.listenErrors()[0], hx::sl_ConnectionClosed);
    EXPECT_TRUE(pthread_equal(server.listenErrorThreads()[0], server.mOwner.getInfo()->getSystemId()));
    // Starts as true, so that false can only come from the lambda having looked at the factory.
    bool held = true;
    server.mOwner.run([&] { held = server.mFactory->listener() != nullptr; });
    EXPECT_FALSE(held);
}

// The first listener used to stay open, accepting unseen, and its end notice released the second.
TEST(ChannelFactory, SecondListenClosesTheFirstListener)
{
    ChannelSide server;
    int first = server.listen(loopback(hx::test::freePort()), SourceSinkChannelFactory::createTcpIpStack);
    ASSERT_NE(first, 0);
    int second = server.listen(loopback(hx::test::freePort()), SourceSinkChannelFactory::createTcpIpStack);
    ASSERT_NE(second, 0);
    // Exactly one end notice is expected, the first listener's. One from the second listener would
    // make it two.
    ASSERT_TRUE(eventually([&] { return server.listenErrors().size() == 1; }));
    EXPECT_EQ(server.listenErrors()[0], hx::sl_ConnectionClosed);
    EXPECT_FALSE(hx::test::portAccepts(first));
    ChannelSide client;
    client.connect(loopback(second), SourceSinkChannelFactory::createTcpIpStack);
    ASSERT_TRUE(client.mOutcome.decided());
    EXPECT_EQ(client.mOutcome.successes(), 1);
    ASSERT_TRUE(eventually([&] { return server.channels().size() == 1; }));
    // A text that arrives shows that the first listener's end notice left the second one working.
    EXPECT_TRUE(travels(client, server, "still listening"));
}

TEST(ChannelFactory, TwoConnectsShareTheConnectorAndGiveIndependentChannels)
{
    ChannelSide server;
    ChannelSide client;
    int port = server.listen(loopback(hx::test::freePort()), SourceSinkChannelFactory::createTcpIpStack);
    client.connect(loopback(port), SourceSinkChannelFactory::createTcpIpStack);
    sl::TcpIpConnector* firstConnector = nullptr;
    client.mOwner.run([&] { firstConnector = client.mFactory->connector(); });
    client.connect(loopback(port), SourceSinkChannelFactory::createTcpIpStack);
    // Both sides need two entries before the indexes 0 and 1 are used below.
    ASSERT_TRUE(eventually([&] { return client.channels().size() == 2 && server.channels().size() == 2; }));
    sl::TcpIpConnector* secondConnector = nullptr;
    client.mOwner.run([&] { secondConnector = client.mFactory->connector(); });
    EXPECT_EQ(firstConnector, secondConnector);
    auto channels = client.channels();
    EXPECT_NE(channels[0]->connectorId(), channels[1]->connectorId());
    EXPECT_EQ(channels[0]->protocolVersion(), sl::framing::Version1);
    client.probe(1)->send("second only");
    // The server may have accepted the two connections in either order, so the client's second
    // channel can be the server's index 0 or 1. The sum is 1 for both 1 + 0 and 0 + 1; a text that
    // reached both channels would give 2.
    ASSERT_TRUE(eventually([&] { return server.probe(0)->texts().size() + server.probe(1)->texts().size() == 1; }));
}

// A target that is not local goes through the SOCKS5 port (microsocks, with a login) and presents
// the target URL's passphrase as session token; the listening side checks it.
TEST(ChannelFactory, RemoteTargetGoesThroughSocks5WithItsPassphraseAsToken)
{
    ChannelSide server;
    int port = server.listen(Url::createFromServerAndPort("127.0.0.2", static_cast<unsigned>(hx::test::freePort())),
        [](ChannelSide::Channel* channel, auto* socket) {
            SourceSinkChannelFactory::createTcpIpStackWithSessionToken(channel, socket, "the-session-token");
        });
    ASSERT_NE(port, 0);
    int socksPort = hx::test::freePort();
    hx::test::Peer socks(
        { "microsocks", "-i", "127.0.0.1", "-p", std::to_string(socksPort), "-u", "tester", "-P", "s3cret" });
    // The proxy starts on its own time; a client that came before it accepts would be refused for
    // that reason, and the wrong-token case would pass without testing the token.
    ASSERT_TRUE(waitForPort(socksPort));
    Url socks5 = loopback(socksPort);
    socks5.setLogin("tester");
    socks5.setPassphrase("s3cret");
    struct Case {
        char const* passphrase;
        int successes;
        std::vector<hx::ErrorID> errors;
    };
    // The server serves both cases, and the second one reads the server's channel 0. A channel
    // left behind by the refused token would hold that index, and the text would not be found
    // there.
    for (Case const& c :
        { Case { "wrong-token", 0, { hx::sl_ConnectionRefused } }, Case { "the-session-token", 1, {} } }) {
        SCOPED_TRACE(c.passphrase);
        // A new client for each case starts its counts at zero: the wrong token has to give 0
        // successes and one error, the right one 1 success and no error.
        ChannelSide client;
        Url target = Url::createFromServerAndPort("127.0.0.2", static_cast<unsigned>(port));
        target.setPassphrase(c.passphrase);
        client.connectToTarget(target, socks5);
        ASSERT_TRUE(client.mOutcome.decided());
        EXPECT_EQ(client.mOutcome.errors(), c.errors);
        EXPECT_EQ(client.mOutcome.successes(), c.successes);
        // Only a successful connect leaves a channel at index 0 to look at.
        if (c.successes == 1) {
            ASSERT_TRUE(eventually([&] { return !server.channels().empty(); }));
            EXPECT_EQ(client.channels()[0]->protocolVersion(), sl::framing::Version1);
            EXPECT_TRUE(travels(client, server, "through the gateway"));
        }
    }
}
