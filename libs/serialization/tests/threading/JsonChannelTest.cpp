#include "hx_test/DevServer.h"
#include "hx_test/TestSupport.h"
#include "hx_test/TransportPeers.h"

#include "transport/Channels/JSON_EndpointFactory.h"
#include "transport/Channels/Socks5ClientLayer.h"
#include "transport/Channels/TcpIpLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

using hx::test::eventually;
using hx::test::Outcome;
using hx::test::OwnerThread;
using hx::test::Peer;
using hx::test::waitForPort;
using sl::JSON2TransportLayerAdapter;
using sl::JSON_EndpointFactory;
using sl::Url;
using Adapter = SmartPtr<JSON2TransportLayerAdapter>;
using Socket = boost::asio::ip::tcp::socket;

namespace {

// Texts and closures that reach a receiver, for any thread to read.
struct Inbox {
    JSON2TransportLayerAdapter::Receiver receiver()
    {
        return [this](hx::ErrorID error, std::shared_ptr<std::string> text) {
            std::lock_guard lock(mMutex);
            if (error == hx::NoError)
                mTexts.push_back(*text);
            else
                mClosures.push_back(error);
        };
    }
    std::vector<std::string> texts()
    {
        std::lock_guard lock(mMutex);
        return mTexts;
    }
    std::vector<hx::ErrorID> closures()
    {
        std::lock_guard lock(mMutex);
        return mClosures;
    }
    std::mutex mMutex;
    std::vector<std::string> mTexts;
    std::vector<hx::ErrorID> mClosures;
};

// A JSON factory owned by a thread object, and the channels it opened.
struct Channels {
    Channels()
    {
        mOwner.run([this] { mFactory = new JSON_EndpointFactory(); });
    }
    ~Channels()
    {
        {
            std::lock_guard lock(mMutex);
            mAdapters.clear();
        }
        // Stacks are deleted on the transport thread, which runs what is queued before it ends.
        mOwner.run([this] { mFactory = nullptr; });
    }
    void connect(Url const& address, JSON_EndpointFactory::StackBuilder const& builder)
    {
        mOwner.run([&] {
            mFactory->connect(
                address, builder, [this](Adapter const& adapter) { keep(adapter); },
                [this](hx::ErrorID error) { mOutcome.fail(error); });
        });
    }
    void keep(Adapter const& adapter)
    {
        {
            std::lock_guard lock(mMutex);
            mAdapters.push_back(adapter);
        }
        mOutcome.succeed();
    }
    Adapter adapter(size_t i)
    {
        std::lock_guard lock(mMutex);
        return i < mAdapters.size() ? mAdapters[i] : Adapter();
    }

    OwnerThread mOwner;
    SmartPtr<JSON_EndpointFactory> mFactory;
    std::mutex mMutex;
    std::vector<Adapter> mAdapters;
    Outcome mOutcome;
};

JSON_EndpointFactory::StackBuilder overSocks5(int targetPort, std::string const& user, std::string const& password)
{
    Url target = hx::test::loopback(targetPort);
    return [target, user, password](Adapter* adapter, Socket* socket) {
        JSON_EndpointFactory::createTcpIpStackOverSocks5(adapter, socket, target, user, password);
    };
}

// Two texts sent back to back through a SOCKS5 server to an echo come back as exactly those texts.
void expectEchoThroughSocks5(int socksPort, std::string const& user, std::string const& password)
{
    int echoPort = hx::test::freePort();
    Peer echo({ "socat", "TCP-LISTEN:" + std::to_string(echoPort) + ",bind=127.0.0.1,fork,reuseaddr", "PIPE" });
    ASSERT_TRUE(waitForPort(echoPort));
    Channels channels;
    channels.connect(hx::test::loopback(socksPort), overSocks5(echoPort, user, password));
    ASSERT_TRUE(channels.mOutcome.decided());
    ASSERT_EQ(channels.mOutcome.errors(), std::vector<hx::ErrorID> {});
    Adapter channel = channels.adapter(0);
    // The state belongs to the transport thread: read it there.
    auto stateOf = [&] {
        sl::State state = sl::DESTROYED;
        hx::test::runOnTransport(*channels.mFactory, [&] { state = channel->state(); });
        return state;
    };
    EXPECT_EQ(stateOf(), sl::CONNECTED);
    Inbox inbox;
    channel->registerReceiver(inbox.receiver());
    std::vector<std::string> const sent = {
        R"({"id":1,"method":"echo","params":["a } and a ] inside",{"q":"\"}"}]})",
        R"([{"n":2},"tail \\",[[]]])",
    };
    for (std::string const& text : sent)
        channel->writeJson(std::make_shared<std::string>(text));
    ASSERT_TRUE(eventually([&] { return inbox.texts().size() >= 2; }));
    EXPECT_EQ(inbox.texts(), sent);
    for (std::string const& text : inbox.texts())
        EXPECT_EQ(hx::test::runTool({ "jq", "-e", "." }, { .input = text }).status, 0) << text;
    channel->resetReceiver();
    channel->close(hx::sl_DisconnectByUser);
    EXPECT_TRUE(eventually([&] { return stateOf() == sl::CLOSED; }));
    EXPECT_TRUE(inbox.closures().empty());
}

} // namespace

TEST(JsonChannel, EchoesThroughMicrosocksWithALogin)
{
    int socksPort = hx::test::freePort();
    Peer socks({ "microsocks", "-i", "127.0.0.1", "-p", std::to_string(socksPort), "-u", "tester", "-P", "s3cret" });
    ASSERT_TRUE(waitForPort(socksPort));
    expectEchoThroughSocks5(socksPort, "tester", "s3cret");
}

// OpenSSH's dynamic forward to the stand-in's gateway takes no login: the login offered alongside
// must not matter.
TEST(JsonChannel, EchoesThroughAnSshDynamicForward)
{
    hx::test::DevServer server;
    ASSERT_TRUE(server.started()) << server.startOutput();
    std::map<std::string, std::string>& env = server.settings;
    ASSERT_FALSE(env["DEVSERVER_SSH_PORT"].empty());
    int socksPort = hx::test::freePort();
    Peer ssh({ "ssh", "-N", "-D", "127.0.0.1:" + std::to_string(socksPort), "-i", env["DEVSERVER_SSH_KEY"], "-p",
        env["DEVSERVER_SSH_PORT"], "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes", "-o",
        "UserKnownHostsFile=" + env["DEVSERVER_KNOWN_HOSTS"], "-o", "ExitOnForwardFailure=yes",
        env["DEVSERVER_SSH_USER"] + "@" + env["DEVSERVER_HOST"] });
    ASSERT_TRUE(waitForPort(socksPort));
    expectEchoThroughSocks5(socksPort, "tester", "s3cret");
}

TEST(JsonChannel, SocksRefusalsEndTheOpeningWithTheirError)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir.path() / "no-method", std::string("\x05\xFF", 2));
    struct Case {
        char const* name;
        std::vector<std::string> (*server)(int port, std::string const& noMethodFile);
        std::string user;
        std::string password;
        bool targetByName;
        hx::ErrorID expected;
    };
    auto microsocks = [](int port, std::string const&) {
        return std::vector<std::string> { "microsocks", "-i", "127.0.0.1", "-p", std::to_string(port), "-u", "tester",
            "-P", "s3cret" };
    };
    auto anonymous = [](int port, std::string const&) {
        return std::vector<std::string> { "microsocks", "-i", "127.0.0.1", "-p", std::to_string(port) };
    };
    auto noMethod = [](int port, std::string const& file) { return hx::test::answeringPeer(port, file); };
    Case const cases[] = {
        { "login refused", microsocks, "tester", "wrong", false, hx::sl_UnsupportedProtocol },
        { "connect refused", microsocks, "tester", "s3cret", false, hx::sl_ConnectionRefused },
        { "every method refused", noMethod, "tester", "s3cret", false, hx::sl_UnsupportedProtocol },
        { "target given by name", anonymous, "", "", true, hx::sl_UnsupportedProtocol },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        int socksPort = hx::test::freePort();
        Peer server(c.server(socksPort, (dir.path() / "no-method").string()));
        Channels channels;
        int closedPort = hx::test::freePort();
        Url target = Url::createFromServerAndPort(c.targetByName ? "localhost" : "127.0.0.1", closedPort);
        JSON_EndpointFactory::StackBuilder builder = [target, c](Adapter* adapter, Socket* socket) {
            JSON_EndpointFactory::createTcpIpStackOverSocks5(adapter, socket, target, c.user, c.password);
        };
        ASSERT_TRUE(waitForPort(socksPort));
        channels.connect(hx::test::loopback(socksPort), builder);
        ASSERT_TRUE(channels.mOutcome.decided());
        hx::test::sleepMs(50);
        EXPECT_EQ(channels.mOutcome.successes(), 0);
        EXPECT_EQ(channels.mOutcome.errors(), std::vector<hx::ErrorID> { c.expected });
    }
}

// A proxy that stops answering half-way holds no opening for ever: it fails after the time-out,
// with the error a TCP connect's time-out gives, and not before.
TEST(JsonChannel, ASocksProxyThatStopsAnsweringFailsTheOpeningAfterItsTimeOut)
{
    struct Case {
        char const* name;
        std::string answer;
        std::string user;
    };
    Case const cases[] = {
        { "silent from the start", "", "" },
        { "silent after choosing no login", std::string("\x05\x00", 2), "" },
        { "silent after asking for the login", std::string("\x05\x02", 2), "tester" },
        { "silent after taking the login", std::string("\x05\x02\x01\x00", 4), "tester" },
        { "stops within the connect reply", std::string("\x05\x00\x05\x00\x00", 5), "" },
    };
    constexpr std::chrono::milliseconds cTimeOut { 1000 };
    hx::test::TempDir dir;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const answerFile = (dir.path() / "answer").string();
        hx::test::writeFile(answerFile, c.answer);
        int socksPort = hx::test::freePort();
        Peer proxy(hx::test::answeringPeer(socksPort, answerFile));
        ASSERT_TRUE(waitForPort(socksPort));
        Channels channels;
        Url target = hx::test::loopback(hx::test::freePort());
        JSON_EndpointFactory::StackBuilder builder = [target, c, cTimeOut](Adapter* adapter, Socket* socket) {
            *adapter = JSON2TransportLayerAdapter::create();
            (*adapter)->append(
                sl::Socks5ClientLayer::create(target, c.user, "s3cret", socket->get_executor(), cTimeOut));
            (*adapter)->append(new sl::TcpIpLayer(socket));
        };
        auto const started = std::chrono::steady_clock::now();
        channels.connect(hx::test::loopback(socksPort), builder);
        ASSERT_TRUE(channels.mOutcome.decided());
        EXPECT_GE(std::chrono::steady_clock::now() - started, cTimeOut);
        EXPECT_EQ(channels.mOutcome.successes(), 0);
        EXPECT_EQ(channels.mOutcome.errors(), std::vector<hx::ErrorID> { hx::sl_ConnectionRefused });
    }
}

namespace {

// Our own accepting side: a listener whose accepted channels are kept, each with its own inbox.
struct Server {
    Server()
    {
        mChannels.mOwner.run([this] {
            mChannels.mFactory->listen(
                hx::test::loopback(hx::test::freePort()), &JSON_EndpointFactory::createTcpIpStack,
                [this](Adapter const& adapter) {
                    // Registered on the owner thread before any byte is scanned for it.
                    auto inbox = std::make_shared<Inbox>();
                    // The receiver holds its inbox: the channel may report its end while the test
                    // lets go of it.
                    JSON2TransportLayerAdapter::Receiver receiver = inbox->receiver();
                    adapter->registerReceiver([inbox, receiver](hx::ErrorID error, std::shared_ptr<std::string> text) {
                        receiver(error, std::move(text));
                    });
                    std::lock_guard lock(mMutex);
                    mInboxes.push_back(inbox);
                    mChannels.keep(adapter);
                },
                [this](Url const& address) { mPort = address.getPortAsInt(); },
                [this](hx::ErrorID error) { mStopped.fail(error); });
        });
        EXPECT_TRUE(eventually([this] { return mPort != 0; }));
    }
    std::shared_ptr<Inbox> inbox(size_t i)
    {
        std::lock_guard lock(mMutex);
        return i < mInboxes.size() ? mInboxes[i] : nullptr;
    }

    Channels mChannels;
    std::atomic<int> mPort { 0 };
    std::mutex mMutex;
    std::vector<std::shared_ptr<Inbox>> mInboxes;
    Outcome mStopped;
};

} // namespace

TEST(JsonEndpointFactory, ConnectsShareOneConnectorAndEveryAcceptedChannelIsItsOwn)
{
    Inbox closing;
    Server server;
    Channels clients;
    clients.connect(hx::test::loopback(server.mPort), &JSON_EndpointFactory::createTcpIpStack);
    sl::TcpIpConnector* first = nullptr;
    clients.mOwner.run([&] { first = clients.mFactory->connector(); });
    clients.connect(hx::test::loopback(server.mPort), &JSON_EndpointFactory::createTcpIpStack);
    ASSERT_TRUE(eventually([&] { return clients.mOutcome.successes() == 2; }));
    clients.mOwner.run([&] { EXPECT_EQ(clients.mFactory->connector(), first); });
    ASSERT_TRUE(eventually([&] { return server.mChannels.mOutcome.successes() == 2; }));
    EXPECT_NE(server.mChannels.adapter(0), server.mChannels.adapter(1));

    clients.adapter(0)->writeJson(std::make_shared<std::string>("{\"from\":0}\n"));
    clients.adapter(1)->writeJson(std::make_shared<std::string>("{\"from\":1}\n"));
    ASSERT_TRUE(eventually([&] { return server.inbox(0)->texts().size() + server.inbox(1)->texts().size() == 2; }));
    std::vector<std::string> all = server.inbox(0)->texts();
    for (std::string const& text : server.inbox(1)->texts())
        all.push_back(text);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string> { "{\"from\":0}", "{\"from\":1}" }));
    EXPECT_EQ(server.inbox(0)->texts().size(), 1u);

    // The channel's end reaches the receiver once, with the reason.
    clients.adapter(0)->registerReceiver(closing.receiver());
    clients.adapter(0)->close(hx::sl_DisconnectByUser);
    ASSERT_TRUE(eventually([&] { return !closing.closures().empty(); }));
    hx::test::sleepMs(50);
    EXPECT_EQ(closing.closures(), std::vector<hx::ErrorID> { hx::sl_DisconnectByUser });
    // The other end hears the peer go.
    ASSERT_TRUE(
        eventually([&] { return !server.inbox(0)->closures().empty() || !server.inbox(1)->closures().empty(); }));

    server.mChannels.mOwner.run([&] { server.mChannels.mFactory->stopListen(); });
    ASSERT_TRUE(server.mStopped.decided());
    EXPECT_EQ(server.mStopped.errors(), std::vector<hx::ErrorID> { hx::sl_ConnectionClosed });
    server.mChannels.mOwner.run([&] { EXPECT_EQ(server.mChannels.mFactory->listener(), nullptr); });
}

// Registering and resetting the receiver from another thread while texts stream in loses none,
// repeats none and keeps their order (the ThreadSanitizer build checks the hand-over).
TEST(JsonEndpointFactory, ReceiverChangesFromAnotherThreadKeepEveryTextInOrder)
{
    // Outlives the channels, which may still report their end to it.
    Inbox inbox;
    Server server;
    Channels clients;
    clients.connect(hx::test::loopback(server.mPort), &JSON_EndpointFactory::createTcpIpStack);
    ASSERT_TRUE(eventually([&] { return server.mChannels.mOutcome.successes() == 1; }));
    ASSERT_TRUE(clients.mOutcome.decided());
    Adapter receiving = server.mChannels.adapter(0);
    receiving->resetReceiver();
    constexpr int cTexts = 3000;
    std::thread sender([&] {
        for (int i = 0; i < cTexts; ++i)
            clients.adapter(0)->writeJson(std::make_shared<std::string>("{\"n\":" + std::to_string(i) + "}\n"));
    });
    for (int i = 0; i < 200; ++i) {
        receiving->registerReceiver(inbox.receiver());
        receiving->resetReceiver();
    }
    receiving->registerReceiver(inbox.receiver());
    sender.join();
    ASSERT_TRUE(eventually([&] { return inbox.texts().size() >= cTexts; }));
    std::vector<std::string> texts = inbox.texts();
    ASSERT_EQ(texts.size(), size_t(cTexts));
    for (int i = 0; i < cTexts; ++i)
        ASSERT_EQ(texts[i], "{\"n\":" + std::to_string(i) + "}");
    EXPECT_TRUE(receiving->hasSubscriber());
}

TEST(JsonEndpointFactory, ATextThatNeverEndsIsCutOffAtTheBound)
{
    // Scanning 16 MiB takes ThreadSanitizer's build seconds of CPU, more on a loaded machine: the
    // waits below end only a channel that never closes. The nesting bound comes after 513 bytes.
    constexpr int cCutOffWaitMs = 150000;
    struct Flood {
        char const* name;
        char const* repeated; // sent for ever after one "["
    };
    for (Flood const flood : { Flood { "size", "1," }, Flood { "nesting", "[" } }) {
        SCOPED_TRACE(flood.name);
        Server server;
        Peer peer({ hx::test::cPython, "-c",
            "import socket, sys\n"
            "s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))\n"
            "s.sendall(b'[')\n"
            "try:\n"
            "    while True:\n"
            "        s.sendall(sys.argv[2].encode() * 32768)\n"
            "except OSError:\n"
            "    sys.exit(0)\n",
            std::to_string(server.mPort.load()), flood.repeated });
        ASSERT_TRUE(eventually([&] { return server.inbox(0) && !server.inbox(0)->closures().empty(); }, cCutOffWaitMs));
        EXPECT_EQ(server.inbox(0)->closures(), std::vector<hx::ErrorID> { hx::sl_UnsupportedProtocol });
        EXPECT_TRUE(server.inbox(0)->texts().empty());
        EXPECT_TRUE(peer.exited(cCutOffWaitMs));
    }
}
