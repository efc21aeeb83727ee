// The peer program that plays the other side of a session, driven as the session tests drive it:
// our RPC server listens on loopback holding a probe object, the peer connects and reports ready,
// answers its commands line by line (a wrong one with an error, after which it goes on), subscribes
// to our object and gives the subscription up, and leaves with exit code 3 when our side closes.
// A peer killed mid-session closes our channel and our server takes the next peer. The
// ThreadSanitizer build runs these too, with the peer built under it as well.
#include "hx_test/TestPeer.h"
#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/Probe.h"
#include "hx_test/RpcChannels.h"
#include "hx_test/Workers.h"

#include "presentation/RPC_Server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hx::test::TestPeer;

std::string probePath()
{
    return TestPeer::encode("client/probe");
}

class PeerSession : public ::testing::Test {
protected:
    PeerSession()
        : mWork("probe home")
        , mServer("client", false, false)
        , mChannels(*mServer.get(), "our transport")
        , mPort(mChannels.listen())
    {
        hx::test::runOn(mWork, [this] {
            mProbe = new hx::test::ProbeRMI("probe", &mWork);
            EXPECT_TRUE(mServer->assignObject(mProbe.get()));
        });
    }
    ~PeerSession() override
    {
        hx::test::runOn(mWork, [this] {
            mServer->removeObject(mProbe.get());
            mProbe = nullptr;
        });
    }

    hx::test::Worker mWork;
    sl::RPC_Server::Holder mServer;
    hx::test::RpcChannels mChannels;
    int const mPort;
    SmartPtr<hx::test::ProbeRMI> mProbe;
};

TEST_F(PeerSession, TheConnectedPeerReportsItsChannelAndAnswersPing)
{
    TestPeer peer(mPort);
    ASSERT_TRUE(peer.ready());
    EXPECT_GE(peer.channel(), 0);
    EXPECT_TRUE(mServer->isConnected(mChannels.channelId()));
    EXPECT_EQ(peer.call("ping"), "ok pong");
    EXPECT_EQ(peer.end(), 0);
    EXPECT_EQ(mChannels.waitClosed(), hx::sl_ConnectionClosed);
}

TEST_F(PeerSession, AWrongCommandGetsAnErrorAndTheLoopGoesOn)
{
    struct Case {
        std::string command;
        std::string reply; // its start
    };
    std::vector<Case> const cases {
        { "frobnicate", "error 100121 unknown command frobnicate" },
        { "ping twice", "error 100518 " },
        { "ping  ", "error 100518 " },
        { " ping", "error 100518 " },
        { "subscribe Probe " + probePath(), "error 100518 " },
        { "subscribe Probe client%2fprobe% here", "error 100518 " },
        { "unsubscribe nobody", "error 100120 " },
        { "unsubscribe", "error 100518 " },
        { "bitmap-send nobody 1 picture.png", "error 100518 " },
        { "bitmap-new picture", "ok" },
        { "bitmap-new picture", "error 100518 " },
        { "bitmap-send picture 8 picture.png", "error 100518 " },
        { "bitmap-send picture 1 " + TestPeer::encode("/nonexistent/picture.png"), "error 100501 " },
        { "window-content nowhere picture", "error 100518 " },
        { "emf-new drawing 2", "error 100518 " },
        { "emf-new picture 1", "error 100518 " },
        { "emf-new drawing 1", "ok" },
        { "emf-add picture 1 0 0 8 8 drawing.emf", "error 100518 " },
        { "emf-add drawing 1 0 0 8 drawing.emf", "error 100518 " },
        { "emf-add drawing 1 0 0 8 8 " + TestPeer::encode("/nonexistent/drawing.emf"), "error 100501 " },
        { "emf-erase drawing 1", "error 100518 " },
        { "emf-erase drawing", "error 100518 " },
        { "desktop-listen 127.0.0.1", "error 100518 " },
        { "supporter-present somewhere", "error 100518 " },
        { "supporter-present somewhere " + TestPeer::encode("no address"), "error 100518 " },
        { "session-record-start", "error 100518 " },
        { "session-record-pause somewhere 2", "error 100518 " },
        { "session-record-hidden somewhere 2", "error 100518 " },
        { "session-record-hidden somewhere", "error 100518 " },
        { "session-record-hidden somewhere 1", "error 100003 no model" },
        { "request-with-session 1 " + TestPeer::encode("/tmp") + " more", "error 100518 " },
        { "rpc-timeout", "error 100518 " },
        { "rpc-timeout 0", "error 100518 " },
        { "rpc-timeout soon", "error 100518 " },
        { "rpc-timeout 1000", "error 100003 no model" },
        { "company-make someone", "error 100518 " },
        { "company-make someone secret more", "error 100518 " },
        { "supporter-life-sign 4", "error 100518 " },
        { "supporter-life-sign", "error 100518 " },
        { "supporter-life-sign 8", "error 100003 no model" },
        { "downloads-next " + TestPeer::encode("/tmp") + " fast", "error 100518 " },
        { "downloads-next " + TestPeer::encode("/tmp") + " -1", "error 100518 " },
    };
    TestPeer peer(mPort);
    ASSERT_TRUE(peer.ready());
    for (Case const& c : cases) {
        std::string const reply = peer.call(c.command);
        EXPECT_EQ(reply.substr(0, c.reply.size()), c.reply) << c.command << " -> " << reply;
        EXPECT_EQ(peer.call("ping"), "ok pong") << "after " << c.command;
    }
    EXPECT_EQ(peer.end(), 0);
}

TEST_F(PeerSession, ThePeerSubscribesToOurObjectAndGivesItUp)
{
    TestPeer peer(mPort);
    ASSERT_TRUE(peer.ready());
    // A name with a blank, a '%' and a control byte travels encoded.
    std::string const name = TestPeer::encode("my replica\x01 100%");
    ASSERT_EQ(peer.call("subscribe Probe " + probePath() + " " + name), "ok");
    EXPECT_EQ(mProbe->getNumberSubscribers(), 1u);
    EXPECT_EQ(peer.call("subscribe Probe " + probePath() + " " + name).substr(0, 13), "error 100518 ");
    EXPECT_EQ(peer.call("unsubscribe " + TestPeer::encode("my replica")).substr(0, 13), "error 100120 ");
    EXPECT_EQ(peer.call("unsubscribe " + name), "ok");
    EXPECT_TRUE(hx::test::eventually([&] { return mProbe->getNumberSubscribers() == 0; }));
    EXPECT_EQ(peer.call("unsubscribe " + name).substr(0, 13), "error 100120 ");
    // A local name is free again once given up.
    EXPECT_EQ(peer.call("subscribe Probe " + probePath() + " " + name), "ok");
    EXPECT_EQ(peer.end(), 0);
}

TEST_F(PeerSession, ASubscriptionThatCannotBeMadeIsAnError)
{
    struct Case {
        std::string type;
        std::string path;
        std::string reply;
    };
    std::vector<Case> const cases {
        { "Probe", "client/nothing", "error 100560 " }, // no such object here, none made for it
        { "Unknown", "client/probe", "error 100109 " }, // a type the peer does not know
    };
    TestPeer peer(mPort);
    ASSERT_TRUE(peer.ready());
    for (Case const& c : cases) {
        std::string const reply
            = peer.call("subscribe " + TestPeer::encode(c.type) + " " + TestPeer::encode(c.path) + " it");
        EXPECT_EQ(reply.substr(0, c.reply.size()), c.reply) << c.path << " -> " << reply;
    }
    EXPECT_EQ(mProbe->getNumberSubscribers(), 0u);
    EXPECT_EQ(peer.call("subscribe Probe " + probePath() + " it"), "ok");
    EXPECT_EQ(peer.end(), 0);
}

TEST_F(PeerSession, ThePeerLeavesWhenOurSideCloses)
{
    TestPeer peer(mPort);
    ASSERT_TRUE(peer.ready());
    ASSERT_EQ(peer.call("subscribe Probe " + probePath() + " mine"), "ok");
    mChannels.end();
    EXPECT_EQ(peer.unsolicited().substr(0, 7), "closed ");
    EXPECT_EQ(peer.exitCode(), 3);
}

TEST_F(PeerSession, APeerKilledMidSessionClosesOurChannelAndTheNextOneComesIn)
{
    {
        TestPeer peer(mPort);
        ASSERT_TRUE(peer.ready());
        ASSERT_EQ(peer.call("subscribe Probe " + probePath() + " mine"), "ok");
        peer.kill();
        EXPECT_NE(mChannels.waitClosed(0), hx::NoError);
    }
    EXPECT_TRUE(hx::test::eventually([&] { return mProbe->getNumberSubscribers() == 0; }));
    TestPeer next(mPort);
    ASSERT_TRUE(next.ready());
    EXPECT_EQ(next.call("subscribe Probe " + probePath() + " mine"), "ok");
    EXPECT_EQ(next.end(), 0);
}

TEST(TestPeerStart, ABadAddressOrARefusedConnectEndsThePeer)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string firstLine;
        int exitCode;
    };
    std::string const refused = "127.0.0.1:" + std::to_string(hx::test::freePort());
    std::vector<Case> const cases {
        { {}, "", 2 },
        { { "--connect" }, "", 2 },
        { { "--listen" }, "", 2 },
        { { "--listen", "localhost:4000" }, "", 2 },
        { { "--serve", "127.0.0.1:4000" }, "", 2 },
        { { "--connect", "[::1]:4000" }, "", 2 },
        { { "--connect", "localhost:4000" }, "", 2 },
        { { "--connect", "127.0.0.1:65536" }, "", 2 },
        { { "--connect", "127.0.0.1:" }, "", 2 },
        { { "--connect", refused }, "error 100202", 1 },
    };
    for (Case const& c : cases) {
        TestPeer peer(c.arguments);
        std::string const shown = c.arguments.empty() ? "(none)" : c.arguments.back();
        EXPECT_EQ(peer.firstLine(), c.firstLine) << shown;
        EXPECT_EQ(peer.exitCode(), c.exitCode) << shown;
    }
}

} // namespace
