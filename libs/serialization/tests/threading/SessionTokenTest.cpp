#include "hx_test/TestSupport.h"
#include "hx_test/TransportPeers.h"

#include "transport/Channels/SessionTokenCheckLayer.h"
#include "transport/Channels/TcpIpLayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using hx::test::eventually;
using hx::test::Outcome;
using hx::test::OwnerThread;
using hx::test::Peer;
using hx::test::RecordingTop;
using hx::test::runOnTransport;
using sl::SessionTokenCheckLayer;
using sl::TcpIpLayer;
using sl::TransportEndpointFactoryBase;
using Socket = boost::asio::ip::tcp::socket;

namespace {

// One side of a connection: recording top, session-token layer, TCP layer.
struct Side {
    // With a time-out, the layer runs its timer on the socket's executor, as the factories make it.
    void build(Socket* socket, std::string const& token, std::optional<std::chrono::milliseconds> timeout = {})
    {
        mTop = new RecordingTop();
        mToken = timeout ? SessionTokenCheckLayer::create(token, socket->get_executor(), *timeout)
                         : SessionTokenCheckLayer::create(token);
        mTop->append(mToken);
        mTop->append(new TcpIpLayer(socket));
    }
    sl::SuccessCallback succeed()
    {
        return [this] { mOutcome.succeed(); };
    }
    sl::FailureCallback fail()
    {
        return [this](hx::ErrorID error) { mOutcome.fail(error); };
    }
    SmartPtr<RecordingTop> mTop;
    SmartPtr<SessionTokenCheckLayer> mToken;
    Outcome mOutcome;
};

// Our accepting side on a listener, and optionally our connecting side, on one factory.
struct TokenFixture {
    TokenFixture()
    {
        mOwner.run([this] { mFactory = new TransportEndpointFactoryBase(); });
    }
    ~TokenFixture()
    {
        runOnTransport(*mFactory, [this] {
            mAccepting.mTop = nullptr;
            mAccepting.mToken = nullptr;
            mConnecting.mTop = nullptr;
            mConnecting.mToken = nullptr;
        });
        mOwner.run([this] { mFactory = nullptr; });
    }
    void listen(std::string const& token, std::optional<std::chrono::milliseconds> timeout = {})
    {
        std::promise<int> port;
        mOwner.run([&] {
            mFactory->createTcpIpListener();
            mFactory->listen(
                hx::test::loopback(hx::test::freePort()),
                [this, token, timeout](Socket* socket) {
                    mAccepting.build(socket, token, timeout);
                    mAccepting.mTop->accept(mAccepting.succeed(), mAccepting.fail());
                },
                [&port](sl::Url const& address) { port.set_value(address.getPortAsInt()); }, [](hx::ErrorID) {});
        });
        mPort = port.get_future().get();
    }
    void connect(std::string const& token, int port, std::optional<std::chrono::milliseconds> timeout = {})
    {
        ASSERT_TRUE(hx::test::connectWhenReady(*mFactory, port, [this, token, timeout](Socket* socket) {
            mConnecting.build(socket, token, timeout);
            mConnecting.mTop->connect(mConnecting.succeed(), mConnecting.fail());
        }));
    }

    OwnerThread mOwner;
    SmartPtr<TransportEndpointFactoryBase> mFactory;
    Side mAccepting;
    Side mConnecting;
    int mPort = 0;
};

} // namespace

TEST(SessionToken, BothSidesAgreeOnTheOutcome)
{
    struct Case {
        char const* name;
        std::string connecting;
        std::string accepting;
        hx::ErrorID expected; // 0: both succeed
    };
    Case const cases[] = {
        { "same token", "a1b2c3", "a1b2c3", hx::NoError },
        { "empty token on both sides", "", "", hx::NoError },
        { "different token", "a1b2c3", "a1b2c4", hx::sl_ConnectionRefused },
        { "case matters", "ABC", "abc", hx::sl_ConnectionRefused },
        { "a prefix is not the token", "a1b2", "a1b2c3", hx::sl_ConnectionRefused },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TokenFixture fixture;
        fixture.listen(c.accepting);
        fixture.connect(c.connecting, fixture.mPort);
        ASSERT_TRUE(fixture.mConnecting.mOutcome.decided());
        ASSERT_TRUE(fixture.mAccepting.mOutcome.decided());
        if (c.expected == hx::NoError) {
            EXPECT_EQ(fixture.mConnecting.mOutcome.successes(), 1);
            EXPECT_EQ(fixture.mAccepting.mOutcome.successes(), 1);
            EXPECT_TRUE(fixture.mConnecting.mOutcome.errors().empty());
            // The connection is now the layers' above: bytes pass both ways.
            runOnTransport(*fixture.mFactory, [&] {
                fixture.mConnecting.mTop->write(hx::mem::MemoryAtomList("ping", 4), nullptr);
                fixture.mAccepting.mTop->write(hx::mem::MemoryAtomList("pong", 4), nullptr);
            });
            EXPECT_TRUE(eventually([&] { return fixture.mAccepting.mTop->bytes() == "ping"; }));
            EXPECT_TRUE(eventually([&] { return fixture.mConnecting.mTop->bytes() == "pong"; }));
            runOnTransport(*fixture.mFactory, [&] {
                EXPECT_EQ(fixture.mConnecting.mTop->state(), sl::CONNECTED);
                fixture.mConnecting.mTop->close(hx::sl_DisconnectByUser);
                fixture.mAccepting.mTop->close(hx::sl_DisconnectByUser);
            });
        } else {
            EXPECT_EQ(fixture.mConnecting.mOutcome.errors(), std::vector<hx::ErrorID> { c.expected });
            EXPECT_EQ(fixture.mAccepting.mOutcome.errors(), std::vector<hx::ErrorID> { c.expected });
            EXPECT_EQ(fixture.mConnecting.mOutcome.successes() + fixture.mAccepting.mOutcome.successes(), 0);
        }
    }
}

// The accepting side played by a scripted peer with a fixed answer; the connection stays open after it.
TEST(SessionToken, TheConnectingSideJudgesTheAnswerLine)
{
    struct Case {
        char const* name;
        std::string answer;
        hx::ErrorID expected;
        std::string above; // bytes that must reach the layer above
    };
    Case const cases[] = {
        { "accepted, then data at once", "CHECK OK\nHELLO", hx::NoError, "HELLO" },
        { "refused", "CHECK INVALID\n", hx::sl_ConnectionRefused, "" },
        { "carriage return before the line feed", "CHECK OK\r\n", hx::sl_UnsupportedProtocol, "" },
        { "three words", "CHECK OK more\n", hx::sl_UnsupportedProtocol, "" },
        { "wrong keyword", "STOKEN OK\n", hx::sl_UnsupportedProtocol, "" },
        { "no blank", "CHECKOK\n", hx::sl_UnsupportedProtocol, "" },
        { "a zero byte", std::string("CHECK O\0K\n", 10), hx::sl_UnsupportedProtocol, "" },
        { "a line over the bound", "CHECK " + std::string(SessionTokenCheckLayer::cMaxLineLength, 'K') + "\n",
            hx::sl_UnsupportedProtocol, "" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        hx::test::TempDir dir;
        hx::test::writeFile(dir.path() / "answer", c.answer);
        int port = hx::test::freePort();
        Peer peer(hx::test::answeringPeer(port, (dir.path() / "answer").string()));
        TokenFixture fixture;
        fixture.connect("secret", port);
        ASSERT_TRUE(fixture.mConnecting.mOutcome.decided());
        if (c.expected == hx::NoError) {
            EXPECT_EQ(fixture.mConnecting.mOutcome.successes(), 1);
            EXPECT_TRUE(eventually([&] { return fixture.mConnecting.mTop->bytes() == c.above; }));
            runOnTransport(*fixture.mFactory, [&] { fixture.mConnecting.mTop->close(hx::sl_DisconnectByUser); });
        } else {
            EXPECT_EQ(fixture.mConnecting.mOutcome.errors(), std::vector<hx::ErrorID> { c.expected });
            EXPECT_EQ(fixture.mConnecting.mTop->bytes(), "");
        }
    }
}

TEST(SessionToken, APeerSendingAnEndlessTokenLineIsCutOffAtTheBound)
{
    TokenFixture fixture;
    fixture.listen("secret");
    // Sends a token line that never ends, until the connection is closed on it.
    Peer flood({ hx::test::cPython, "-c",
        "import socket, sys\n"
        "s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))\n"
        "s.sendall(b'STOKEN ')\n"
        "try:\n"
        "    while True:\n"
        "        s.sendall(b'a' * 65536)\n"
        "except OSError:\n"
        "    sys.exit(0)\n",
        std::to_string(fixture.mPort) });
    ASSERT_TRUE(fixture.mAccepting.mOutcome.decided());
    EXPECT_EQ(fixture.mAccepting.mOutcome.errors(), std::vector<hx::ErrorID> { hx::sl_UnsupportedProtocol });
    // The flood ends because its connection was closed, not because the test stops it.
    EXPECT_TRUE(flood.exited(30000));
}

// A peer that stalls the exchange, on either side, holds no channel for ever: the opening fails
// after the time-out with the error a TCP connect's time-out gives, and not before.
TEST(SessionToken, AStalledExchangeFailsAfterItsTimeOut)
{
    struct Case {
        char const* name;
        bool accepting; // which of our sides the stalling peer meets
        std::string sent; // what the peer sends before it goes silent
    };
    Case const cases[] = {
        { "no answer line", false, "" },
        { "half an answer line", false, "CHECK O" },
        { "no token line", true, "" },
        { "half a token line", true, "STOKEN sec" },
    };
    constexpr std::chrono::milliseconds cTimeOut { 1000 };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        hx::test::TempDir dir;
        std::string const sent = (dir.path() / "sent").string();
        hx::test::writeFile(sent, c.sent);
        TokenFixture fixture;
        std::optional<Peer> peer;
        auto const started = std::chrono::steady_clock::now();
        if (c.accepting) {
            fixture.listen("secret", cTimeOut);
            // Connects, sends its bytes and then only reads, until the connection is closed on it.
            peer.emplace(std::vector<std::string> { hx::test::cPython, "-c",
                "import socket, sys\n"
                "s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))\n"
                "s.sendall(open(sys.argv[2], 'rb').read())\n"
                "while s.recv(4096):\n"
                "    pass\n",
                std::to_string(fixture.mPort), sent });
        } else {
            int const port = hx::test::freePort();
            peer.emplace(hx::test::answeringPeer(port, sent));
            fixture.connect("secret", port, cTimeOut);
        }
        Side& ours = c.accepting ? fixture.mAccepting : fixture.mConnecting;
        ASSERT_TRUE(ours.mOutcome.decided());
        EXPECT_GE(std::chrono::steady_clock::now() - started, cTimeOut);
        EXPECT_EQ(ours.mOutcome.successes(), 0);
        EXPECT_EQ(ours.mOutcome.errors(), std::vector<hx::ErrorID> { hx::sl_ConnectionRefused });
    }
}

TEST(SessionToken, ASecondOpeningIsRefusedWithWrongState)
{
    TokenFixture fixture;
    fixture.listen("secret");
    fixture.connect("secret", fixture.mPort);
    ASSERT_TRUE(fixture.mConnecting.mOutcome.decided());
    Outcome second;
    runOnTransport(*fixture.mFactory, [&] {
        fixture.mConnecting.mToken->connect([&] { second.succeed(); }, [&](hx::ErrorID error) { second.fail(error); });
    });
    ASSERT_TRUE(second.decided());
    EXPECT_EQ(second.errors(), std::vector<hx::ErrorID> { hx::sl_WrongState });
    EXPECT_EQ(fixture.mConnecting.mOutcome.successes(), 1);
    runOnTransport(*fixture.mFactory, [&] { fixture.mConnecting.mTop->close(hx::sl_DisconnectByUser); });
}
