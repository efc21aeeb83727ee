#include "hx_test/LogCapture.h"
#include "hx_test/RpcTestPeers.h"
#include "hx_test/WakeUps.h"

#include "network/AuthService.h"
#include "network/KeyValueService.h"
#include "service/ServiceRepository.h"

#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

using namespace hx::test;
using service::AuthService;
using service::KeyValueService;

namespace {

// The endpoints' sweeps run on the process's layer timer: its thread ends before the statics go.
class LayerTimerRelease : public ::testing::Environment {
public:
    void TearDown() override { hx::time::LayerTimer::releaseSingleton(); }
};
::testing::Environment* const gLayerTimer = ::testing::AddGlobalTestEnvironment(new LayerTimerRelease);

// A JSON-RPC peer of our own script: it answers each call by its member-method text, and collects
// the replies our endpoint sends to the calls it makes itself.
std::vector<std::string> scriptedPeer(int port)
{
    return pythonPeer(port,
        "while True:\n"
        "    peer, _ = listener.accept()\n"
        "    def send(o):\n"
        "        peer.sendall((json.dumps(o, separators=(',', ':')) + '\\n').encode())\n"
        "    replies = []\n"
        "    for line in peer.makefile('rb'):\n"
        "        text = json.loads(line)\n"
        "        if 'method' not in text:\n"
        "            replies.append(line.decode().strip())\n"
        "            continue\n"
        "        name, id = text['method'].split('/', 1)[1], text['id']\n"
        "        if name == 'bad::result': send({'result': 'no array', 'id': id})\n"
        "        elif name == 'noid::x': send({'result': [1]}); send(['an array']); send({'result': [2], 'id': id})\n"
        "        elif name == 'multi::x':\n"
        "            for i in range(3): send({'result': [i], 'id': id})\n"
        "            send({'error': [100417, 'x'], 'id': id}); send({'result': [9], 'id': id})\n"
        "        elif name == 'ask::x':\n"
        "            send({'method': 'me/loopback::echo', 'params': 'no array', 'id': ['peer', 1]})\n"
        "            send({'method': 'me/nobody::nothing', 'params': [], 'id': ['peer', 2]})\n"
        "            send({'method': 'me/loopback::echo', 'params': [7], 'id': ['peer', 3]})\n"
        "            send({'method': 'me/loopback::echo', 'params': ['hi'], 'id': ['pe\"er', 4]})\n"
        "            send({'result': [], 'id': id})\n"
        "        elif name == 'secrets::x':\n"
        "            import time\n"
        "            send({'method': 'me/loopback::runAs', 'params': 'pw-in-params-4711', 'id': ['peer', 5]})\n"
        "            time.sleep(1.2)\n"
        "            peer.sendall(b'{\"method\":\"me/loopback::runAs\",\"params\":[\"pw-in-broken-4712\" 1]}')\n"
        "            time.sleep(1.2)\n"
        "            send({'result': ['pw-in-reply-4713'], 'id': 'no home'})\n"
        "            send({'result': [], 'id': id})\n"
        "        elif name == 'replies::x': send({'result': replies, 'id': id})\n"
        "        elif name == 'close::x': break\n"
        "    peer.close()\n");
}

struct ScriptedClient {
    explicit ScriptedClient(uint32_t timeOutMs = 15000)
        : port(freePort())
        , peer(scriptedPeer(port))
        , client(
              loopback(port), [this](SmartPtr<NetworkLink> const&) { return new DirectFactory(port); }, timeOutMs)
    {
        EXPECT_TRUE(eventually([this] { return portAccepts(port); }, 20000));
        EXPECT_TRUE(client.connect());
    }
    void call(char const* name, Outcomes& outcomes, bool repeated = false)
    {
        client.run([&] {
            OnResult result = outcomes.result(name);
            OnFailure failure = outcomes.failure(name);
            if (repeated)
                client.mEndpoint->res(Addr("peer", name), "[]", result, failure);
            else
                client.mEndpoint->rpc(Addr("peer", name), "[]", result, failure);
        });
    }
    size_t pending()
    {
        size_t count = 0;
        client.run([&] { count = client.mEndpoint->pendingCalls(); });
        return count;
    }

    int port;
    Peer peer;
    Client client;
};

} // namespace

TEST(ConnectionOverSocks5Factory, EveryAttemptAsksForTheSocksPortAnew)
{
    // First made, last gone: the clients' pending calls end into it when they go.
    Outcomes outcomes;
    GatewaySocks gateway;
    Client client(gateway.socks(), gateway.factory());
    std::unique_ptr<ConnectionOverSocks5Factory> factory;
    SmartPtr<sl::JSON2TransportLayerAdapter> channel;
    client.run([&] {
        client.mLink->mSocks = loopback(freePort());
        factory = std::make_unique<ConnectionOverSocks5Factory>(gateway.rpcTarget(), client.mLink.get());
        (*factory)([&](SmartPtr<sl::JSON2TransportLayerAdapter> const&) { outcomes.add("connected"); },
            [&](hx::ErrorID error) { outcomes.add("failed " + std::to_string(error)); });
    });
    ASSERT_TRUE(outcomes.reach(1));
    EXPECT_EQ(outcomes.lines()[0], "failed " + std::to_string(hx::sl_ConnectionRefused));
    client.run([&] {
        EXPECT_EQ(factory->connectAttempts(), 1u);
        client.mLink->mSocks = gateway.socks();
        (*factory)(
            [&](SmartPtr<sl::JSON2TransportLayerAdapter> const& made) {
                channel = made;
                outcomes.add("connected");
            },
            [&](hx::ErrorID error) { outcomes.add("failed " + std::to_string(error)); });
        EXPECT_EQ(factory->connectAttempts(), 2u);
    });
    ASSERT_TRUE(outcomes.reach(2));
    EXPECT_EQ(outcomes.lines()[1], "connected");
    // Closed and ended before its factory goes.
    channel->registerReceiver([&](hx::ErrorID error, std::shared_ptr<std::string> text) {
        if (!text)
            outcomes.add("closed " + std::to_string(error));
    });
    channel->close(hx::sl_DisconnectByUser);
    ASSERT_TRUE(outcomes.reach(3));
    EXPECT_EQ(outcomes.lines()[2], "closed " + std::to_string(hx::sl_DisconnectByUser));
    channel = nullptr;
    client.run([&] { factory.reset(); });
}

TEST(RpcEndpoint, CallsThroughTheGatewayEndInTheirOutcome)
{
    // First made, last gone: the clients' pending calls end into it when they go.
    Outcomes outcomes;
    GatewaySocks gateway;
    Client client(gateway.socks(), gateway.factory());
    // Without a channel the failure comes after the call has returned.
    client.run([&] {
        client.mEndpoint->rpc(
            Addr("server", "loopback::echo"), "[]", outcomes.result("early"), outcomes.failure("early"));
        EXPECT_EQ(outcomes.count(), 0u);
    });
    ASSERT_TRUE(outcomes.reach(1));
    ASSERT_TRUE(client.connect());
    client.run([&] {
        auto& endpoint = *client.mEndpoint;
        endpoint.home("c1");
        endpoint.rpc(Addr("server", "loopback::echo"), "[\"a\",1]", outcomes.result("echo"), outcomes.failure("echo"));
        endpoint.rpc(Addr("server", "nobody::nothing"), "[]", outcomes.result("unknown"), outcomes.failure("unknown"));
        endpoint.rpc(Addr("server", "kvs::get"), "[5]", outcomes.result("mistyped"), outcomes.failure("mistyped"));
        endpoint.rpc(Addr("server", "loopback::echo"), "{}", outcomes.result("object"), outcomes.failure("object"));
        EXPECT_EQ(endpoint.sentMsgs(), 3u);
    });
    ASSERT_TRUE(outcomes.reach(5));
    // The refusal is posted and the answers travel: their order is not fixed.
    std::vector<std::string> lines = outcomes.lines();
    std::sort(lines.begin() + 1, lines.end());
    EXPECT_EQ(lines,
        (std::vector<std::string> { "early error 100209", "echo result [\"a\",1]", "mistyped error 100518",
            "object error 100518", "unknown error 100121" }));
    client.run([&] {
        EXPECT_EQ(client.mEndpoint->recMsgs(), 3u);
        EXPECT_EQ(client.mEndpoint->pendingCalls(), 0u);
        EXPECT_FALSE(client.mEndpoint->isConnecting());
    });
}

// Params go out and the result comes back as the text they are, only compacted: the stand-in reads
// each number into its exact value and writes it again, so a digit lost or rounded on either of our
// ways shows in the echo.
TEST(RpcEndpoint, TheStandInsEchoKeepsEveryDigitBothWays)
{
    struct Row {
        char const* params;
        char const* echoed;
    };
    Row const rows[] = {
        { "[0.30000000000000004]", "[0.30000000000000004]" },
        { "[12345678901234567890123,-98765432109876543210987]", "[12345678901234567890123,-98765432109876543210987]" },
        { "[ 1.0000000000000002 ,\n\t{ \"a\" : [ 2.5 , [ ] ] } , \"x y\" ]",
            "[1.0000000000000002,{\"a\":[2.5,[]]},\"x y\"]" },
    };
    Outcomes outcomes;
    GatewaySocks gateway;
    Client client(gateway.socks(), gateway.factory());
    ASSERT_TRUE(client.connect());
    std::vector<std::string> expected;
    client.run([&] {
        for (Row const& row : rows) {
            std::string const tag = std::to_string(expected.size());
            client.mEndpoint->rpc(
                Addr("server", "loopback::echo"), row.params, outcomes.result(tag), outcomes.failure(tag));
            expected.push_back(tag + " result " + row.echoed);
        }
    });
    ASSERT_TRUE(outcomes.reach(expected.size()));
    std::vector<std::string> lines = outcomes.lines();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, expected);
}

// Replies that do not read, replies without a number, repeated replies, time-outs and the end of the
// channel: every call ends exactly once.
TEST(RpcEndpoint, EveryCallEndsOnceWhateverThePeerAnswers)
{
    // First made, last gone: the clients' pending calls end into it when they go.
    Outcomes outcomes;
    ScriptedClient scripted(600);
    scripted.call("bad::result", outcomes);
    scripted.call("noid::x", outcomes);
    scripted.call("multi::x", outcomes, true);
    scripted.call("silent::x", outcomes);
    ASSERT_TRUE(outcomes.reach(7));
    EXPECT_EQ(outcomes.lines(),
        (std::vector<std::string> { "bad::result error 100002", "noid::x result [2]", "multi::x result [0]",
            "multi::x result [1]", "multi::x result [2]", "multi::x error 100417", "silent::x error 100001" }));
    // The time-out came no earlier than its time.
    scripted.call("silent::x", outcomes);
    hx::test::sleepMs(400);
    EXPECT_EQ(outcomes.count(), 7u);
    ASSERT_TRUE(outcomes.reach(8));
    EXPECT_EQ(scripted.pending(), 0u);

    // The peer ends the channel: the open subscription and call fail with sl_ConnectionClosed.
    scripted.call("multi::x", outcomes, true);
    ASSERT_TRUE(outcomes.reach(12));
    scripted.call("silent::x", outcomes, true);
    scripted.call("close::x", outcomes);
    ASSERT_TRUE(outcomes.reach(14));
    std::vector<std::string> lines = outcomes.lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 12, lines.end()),
        (std::vector<std::string> { "close::x error 100200", "silent::x error 100200" }));
    EXPECT_FALSE(scripted.client.connected());
    EXPECT_EQ(scripted.pending(), 0u);
}

// A server that stops in the middle of an answer: every call then open, and every later one, fails
// in its time, the endpoint's thread stays free meanwhile, and the channel does not stay up as if
// the server still answered: later answers on that stream could never be told apart.
TEST(RpcEndpoint, AServerThatStallsInTheMiddleOfAnAnswerLosesItsChannel)
{
    int const port = freePort();
    Peer peer(pythonPeer(port,
        "while True:  # the test's port probe, then the endpoint's channels\n"
        "    peer, _ = listener.accept()\n"
        "    for line in peer.makefile('rb'):\n"
        "        text = json.loads(line)\n"
        "        name = text['method'].split('/', 1)[1]\n"
        "        if name == 'half::x':\n"
        "            peer.sendall(b'{\"result\":[\"a part')\n"
        "        else:\n"
        "            peer.sendall((json.dumps({'result': [name], 'id': text['id']}) + '\\n').encode())\n"
        "    peer.close()\n"));
    ASSERT_TRUE(waitForPort(port, 20000));
    uint32_t const timeOutMs = 1000;
    Client client(
        loopback(port), [port](SmartPtr<NetworkLink> const&) { return new DirectFactory(port); }, timeOutMs);
    ASSERT_TRUE(client.connect());
    Outcomes outcomes;
    auto call = [&](char const* name) {
        client.run(
            [&] { client.mEndpoint->rpc(Addr("peer", name), "[]", outcomes.result(name), outcomes.failure(name)); });
    };
    call("echo::a");
    ASSERT_TRUE(outcomes.reach(1));
    LogCapture capture;
    std::chrono::steady_clock::duration took {};
    std::string const log = LogCapture::loggedBy([&] {
        auto const sent = std::chrono::steady_clock::now();
        call("half::x");
        call("echo::b");
        // The endpoint's thread takes other work while both wait.
        auto const asked = std::chrono::steady_clock::now();
        client.run([] {});
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1000));
        ASSERT_TRUE(outcomes.reach(3, 20000));
        took = std::chrono::steady_clock::now() - sent;
        EXPECT_TRUE(eventually([&] { return !client.connected(); }, 10000));
    });
    EXPECT_EQ(outcomes.lines(),
        (std::vector<std::string> { "echo::a result [\"echo::a\"]", "half::x error 100001", "echo::b error 100001" }));
    EXPECT_GE(took, std::chrono::milliseconds(timeOutMs));
    EXPECT_LT(took, std::chrono::milliseconds(timeOutMs * 10));
    std::string const said = "inside a text while a call ran out of time";
    size_t const at = log.find(said);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(said, at + 1), std::string::npos) << log;
    // With the link's next change the endpoint opens a fresh channel, which answers again.
    client.setNetwork(false);
    ASSERT_TRUE(client.connect());
    call("echo::c");
    ASSERT_TRUE(outcomes.reach(4));
    EXPECT_EQ(outcomes.lines().back(), "echo::c result [\"echo::c\"]");
}

// A server that resets the connection in the middle of an answer: the calls then open fail with the
// lost channel at once, long before their time-out, and the half text is never taken for an answer.
TEST(RpcEndpoint, AServerThatResetsInTheMiddleOfAnAnswerFailsTheOpenCallsAtOnce)
{
    int const port = freePort();
    Peer peer(pythonPeer(port,
        "import struct\n"
        "while True:  # the test's port probe, then the endpoint's channel\n"
        "    peer, _ = listener.accept()\n"
        "    for line in peer.makefile('rb'):\n"
        "        if b'reset::x' in line:\n"
        "            peer.sendall(b'{\"result\":[\"a part')\n"
        "            peer.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))\n"
        "            break\n"
        "    peer.close()\n"));
    ASSERT_TRUE(waitForPort(port, 20000));
    Client client(loopback(port), [port](SmartPtr<NetworkLink> const&) { return new DirectFactory(port); });
    ASSERT_TRUE(client.connect());
    Outcomes outcomes;
    auto const sent = std::chrono::steady_clock::now();
    client.run([&] {
        client.mEndpoint->rpc(Addr("peer", "wait::x"), "[]", outcomes.result("wait::x"), outcomes.failure("wait::x"));
        client.mEndpoint->rpc(
            Addr("peer", "reset::x"), "[]", outcomes.result("reset::x"), outcomes.failure("reset::x"));
    });
    ASSERT_TRUE(outcomes.reach(2));
    // The time-out is 15 s: these came from the lost channel.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
    EXPECT_EQ(outcomes.lines(), (std::vector<std::string> { "wait::x error 100200", "reset::x error 100200" }));
    EXPECT_FALSE(client.connected());
}

// The sweep for calls out of time keeps its period, but wakes the endpoint's thread only when a
// call is open that can have run out of time by then.
TEST(RpcEndpoint, ASweepWithNoCallOpenWakesNoThread)
{
    Outcomes outcomes;
    // A sweep every 25 ms: 40 a second.
    ScriptedClient scripted(150);
    scripted.call("bad::result", outcomes);
    ASSERT_TRUE(outcomes.reach(1));
    long thread = 0;
    scripted.client.run([&] { thread = long(::syscall(SYS_gettid)); });
    std::string const status = "/proc/self/task/" + std::to_string(thread) + "/status";
    uint64_t const before = contextSwitchesIn(procFile(status), true);
    // A span to count in, not a wait for anything.
    sleepMs(1000);
    uint64_t const woke = contextSwitchesIn(procFile(status), true) - before;
    EXPECT_LE(woke, 8u) << "the endpoint's thread woke " << woke << " times in a second";
    // An open call still runs out of time, not before its time.
    auto const sent = std::chrono::steady_clock::now();
    scripted.call("silent::x", outcomes);
    ASSERT_TRUE(outcomes.reach(2));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(150));
    EXPECT_EQ(outcomes.lines().back(), "silent::x error 100001");
    EXPECT_EQ(scripted.pending(), 0u);
}

TEST(RpcEndpoint, NetworkDownFailsCallsBeforeSubscriptionsAndShutdownFailsTheRest)
{
    ScriptedClient scripted;
    Outcomes outcomes;
    int changes = Client::gSessionChanges;
    scripted.call("silent::x", outcomes, true);
    scripted.call("silent::x", outcomes);
    scripted.client.setNetwork(false);
    ASSERT_TRUE(outcomes.reach(2));
    EXPECT_EQ(outcomes.lines(), (std::vector<std::string> { "silent::x error 100200", "silent::x error 100200" }));
    EXPECT_TRUE(eventually([&] { return Client::gSessionChanges > changes; }));
    scripted.client.run([&] {
        EXPECT_TRUE(scripted.client.mEndpoint->isConnecting());
        EXPECT_FALSE(scripted.client.mEndpoint->isConnected());
    });
    ASSERT_TRUE(scripted.client.connect());
    scripted.call("silent::x", outcomes);
    scripted.call("silent::x", outcomes, true);
    scripted.client.run([&] { scripted.client.mEndpoint->onShutdownBegin(); });
    ASSERT_TRUE(outcomes.reach(4));
    EXPECT_EQ(outcomes.lines()[2], "silent::x error 100125");
    EXPECT_EQ(outcomes.lines()[3], "silent::x error 100125");
}

// Its owner thread ended while a reference was still out, and the last one goes on the channel
// factory's transport thread, as a channel's delivery can drop it there. The factory stops and joins
// that thread when it goes, so it must go elsewhere; the channel still closes.
TEST(RpcEndpoint, ALastReleaseOnTheTransportThreadStillClosesTheChannel)
{
    int port = freePort();
    Peer peer(pythonPeer(port,
        "for _ in range(2):  # the test's port probe, then the endpoint's channel\n"
        "    peer, _ = listener.accept()\n"
        "    while peer.recv(4096): pass\n"));
    ASSERT_TRUE(waitForPort(port, 20000));
    SmartPtr<RpcEndpointOverTransportLayer> endpoint;
    sl::JSON_EndpointFactory* transport = nullptr;
    {
        // Shared, not on the stack: the endpoint's timer and channels may still post to it while it
        // ends, and a shared thread object is held through each post.
        SmartPtr<Worker> owner = new Worker("rpc owner");
        runOn(*owner, [&] {
            SmartPtr<FakeNetworkLink> link = new FakeNetworkLink(loopback(port));
            auto direct = std::make_unique<DirectFactory>(port);
            transport = direct->channels();
            std::unique_ptr<JSON_ChannelFactory> factory(std::move(direct));
            endpoint = new RpcEndpointOverTransportLayer(link, factory, 15000);
            link->set(true);
        });
        ASSERT_TRUE(eventually([&] {
            bool settled = false;
            runOn(*owner, [&] { settled = endpoint->isConnected() && !endpoint->isConnecting(); });
            return settled;
        }));
        owner->FinishThread();
    }
    Latch released;
    ASSERT_TRUE(transport->post2AsioContext(task([&] {
        endpoint = nullptr;
        released.open();
    })));
    EXPECT_TRUE(eventually([&] { return released.isOpen(); }, 10000));
    EXPECT_TRUE(peer.exited(10000));
}

// A peer that floods its channel with tiny texts that do not read, some no JSON at all, costs a few
// log lines, each counting the texts it stands for, and the channel's end counts the rest.
TEST(RpcEndpoint, APeerFloodingUnreadableTextsCostsAFewCountedLogLines)
{
    int port = freePort();
    Peer peer(pythonPeer(port,
        "while True:  # the test's port probe, then the endpoint's channel\n"
        "    peer, _ = listener.accept()\n"
        "    try:\n"
        "        peer.sendall(b'[]{]' * 2500)\n"
        "        while peer.recv(4096): pass\n"
        "    except OSError:\n"
        "        pass\n"
        "    peer.close()\n"));
    ASSERT_TRUE(waitForPort(port, 20000));
    Client client(loopback(port), [port](SmartPtr<NetworkLink> const&) { return new DirectFactory(port); });
    LogCapture capture;
    auto const started = std::chrono::steady_clock::now();
    std::string const log = LogCapture::loggedBy([&] {
        ASSERT_TRUE(client.connect());
        ASSERT_TRUE(eventually([&] {
            uint32_t received = 0;
            client.run([&] { received = client.mEndpoint->recMsgs(); });
            return received >= 5000;
        }));
        client.setNetwork(false);
        ASSERT_TRUE(eventually([&] { return !client.connected(); }));
    });
    auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    // How many texts a line stands for: the number it names ahead of `marker`, else 0.
    auto counted = [](std::string const& line, std::string const& before, std::string const& marker) {
        size_t end = line.find(marker);
        size_t start = line.rfind(before, end);
        if (end == std::string::npos || start == std::string::npos)
            return 0;
        return std::stoi(line.substr(start + before.size(), end - start - before.size()));
    };
    int lines = 0;
    int texts = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find("unreadable JSON-RPC texts were not logged") != std::string::npos) {
            ++lines;
            texts += counted(line, "last ", " unreadable JSON-RPC texts");
        } else if (line.find("JSON-RPC text") != std::string::npos || line.find("JSON text") != std::string::npos) {
            ++lines;
            texts += 1 + counted(line, "(", " more since the last such line)");
        }
    }
    EXPECT_GE(lines, 1) << log;
    EXPECT_LE(lines, 2 + int(seconds.count())) << log.substr(0, 2000);
    EXPECT_EQ(texts, 5000) << log.substr(0, 2000);
}

// A text that does not read is logged by its length: a call or answer may carry a password.
TEST(RpcEndpoint, UnreadableTextsAreLoggedWithoutWhatTheyCarry)
{
    ScriptedClient scripted;
    Outcomes outcomes;
    LogCapture capture;
    std::string const log = LogCapture::loggedBy([&] {
        scripted.call("secrets::x", outcomes);
        ASSERT_TRUE(outcomes.reach(1));
    });
    EXPECT_NE(log.find("could not read the JSON-RPC text of "), std::string::npos) << log;
    EXPECT_NE(log.find("dropped a JSON-RPC text of "), std::string::npos) << log;
    EXPECT_NE(log.find("dropped an unreadable JSON-RPC text of "), std::string::npos) << log;
    for (char const* secret : { "pw-in-params-4711", "pw-in-broken-4712", "pw-in-reply-4713" })
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " logged:\n" << log;
}

TEST(RpcEndpoint, CallsFromThePeerAreAnsweredWithTheirId)
{
    ScriptedClient scripted;
    std::vector<std::string> callers;
    scripted.client.run([&] {
        scripted.client.mEndpoint->rcv().registerReceiver<std::string>("loopback::echo",
            [&](std::string const& caller, std::string const& text, OnResult const& onResult, OnFailure const&) {
                callers.push_back(caller);
                onResult(encodeArgs(text));
            });
    });
    Outcomes outcomes;
    scripted.call("ask::x", outcomes);
    ASSERT_TRUE(outcomes.reach(1));
    scripted.call("replies::x", outcomes);
    ASSERT_TRUE(outcomes.reach(2));
    EXPECT_EQ(outcomes.lines()[1],
        "replies::x result "
        R"(["{\"error\":[100518,\"hx_WrongParameter\"],\"id\":[\"peer\",1]}",)"
        R"("{\"error\":[100121,\"sl_UnknownMethod\"],\"id\":[\"peer\",2]}",)"
        R"("{\"error\":[100518,\"hx_WrongParameter\"],\"id\":[\"peer\",3]}",)"
        R"("{\"result\":[\"hi\"],\"id\":[\"pe\\\"er\",4]}"])");
    scripted.client.run([&] { EXPECT_EQ(callers, std::vector<std::string> { "pe\"er" }); });
}

// The stand-in relays a call between two bound clients and vouches for the caller's name.
TEST(RpcEndpoint, ARelayedCallReachesTheReceiverWithTheCallersName)
{
    // First made, last gone: the clients' pending calls end into it when they go.
    Outcomes outcomes;
    GatewaySocks gateway;
    Client a(gateway.socks(), gateway.factory());
    Client b(gateway.socks(), gateway.factory());
    ASSERT_TRUE(a.connect() && b.connect());
    ASSERT_TRUE(a.bind("client-a"));
    ASSERT_TRUE(b.bind("client-b"));
    b.run([&] {
        b.mEndpoint->rcv().registerReceiver<std::string>("loopback::echo",
            [](std::string const& caller, std::string const& text, OnResult const& onResult, OnFailure const&) {
                onResult(encodeArgs(caller, text));
            });
    });
    a.run([&] {
        auto& endpoint = *a.mEndpoint;
        endpoint.rpc(Addr("client-b", "loopback::echo"), "[\"hi\"]", outcomes.result("echo"), outcomes.failure("echo"));
        endpoint.rpc(
            Addr("client-b", "nobody::nothing"), "[]", outcomes.result("unknown"), outcomes.failure("unknown"));
        endpoint.rpc(Addr("client-b", "loopback::echo"), "[5]", outcomes.result("wrong"), outcomes.failure("wrong"));
    });
    ASSERT_TRUE(outcomes.reach(3));
    EXPECT_EQ(outcomes.lines(),
        (std::vector<std::string> {
            "echo result [\"client-a\",\"hi\"]", "unknown error 100121", "wrong error 100518" }));
}

TEST(AuthService, LogsInAndOffWithTheStandInsAccount)
{
    // First made, last gone: the clients' pending calls end into it when they go.
    Outcomes outcomes;
    GatewaySocks gateway;
    std::string accounts = readFile(gateway.mServer.settings["DEVSERVER_ACCOUNTS_FILE"]);
    std::string password = runTool({ "jq", "-r", ".accounts[0].password" }, { .input = accounts }).out;
    password.pop_back();
    Client client(gateway.socks(), gateway.factory());
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(client.bind("auth-client"));
    SmartPtr<AuthService> auth;
    client.run([&] {
        auth = new AuthService(client.serverCalls().get());
        client.keep(auth.get());
        auth->onCreationDone();
        EXPECT_TRUE(auth->isWorking());
        auto onLogin = [&](std::string const& company, SmartPtr<service::CompanyProperties> const& properties,
                           SmartPtr<service::SupporterDescriptionValue> const& supporter) {
            outcomes.add("login " + company + " " + properties->mName + " " + properties->mVersion + " "
                + supporter->mEmail + " " + std::to_string(supporter->mRoles) + " "
                + std::to_string(properties->mSupporters.size()));
        };
        auth->loginViaUserCredentials("supporter@devserver.test", "wrong", onLogin, outcomes.failure("wrong"));
        auth->loginViaUserCredentials("supporter@devserver.test", password, onLogin, outcomes.failure("login"));
        auth->identifyCompany(
            "company-1",
            [&](SmartPtr<service::CompanyProperties> const& properties) {
                outcomes.add("company " + properties->mEmail);
            },
            outcomes.failure("identify"));
        auth->logoff([&] { outcomes.add("logged off"); }, outcomes.failure("logoff"));
    });
    ASSERT_TRUE(outcomes.reach(4));
    EXPECT_EQ(outcomes.lines(),
        (std::vector<std::string> { "wrong error 100235",
            "login company-1 Test Company 1.0 supporter@devserver.test 6 1", "company company@devserver.test",
            "logged off" }));
    client.run([&] { auth->onShutdownBegin(); });
}

TEST(KeyValueService, WritesReadsAndSeesAnotherClientsChange)
{
    // First made, last gone: the clients' pending calls end into it when they go.
    Outcomes outcomes;
    GatewaySocks gateway;
    Client a(gateway.socks(), gateway.factory());
    Client b(gateway.socks(), gateway.factory());
    ASSERT_TRUE(a.connect() && b.connect());
    ASSERT_TRUE(a.bind("kvs-a"));
    ASSERT_TRUE(b.bind("kvs-b"));
    // The registry's store over each client's server calls, released on the client's thread.
    struct Store {
        explicit Store(Client& onClient)
            : client(onClient)
        {
            client.run([&] {
                services = std::make_unique<service::ServiceRepository>();
                services->registerType("RpcService", client.serverCalls().get());
                services->registerType<KeyValueService>();
                store = services->instance<KeyValueService>();
            });
        }
        ~Store()
        {
            client.run([&] {
                store = nullptr;
                services.reset();
            });
        }
        Client& client;
        std::unique_ptr<service::ServiceRepository> services;
        SmartPtr<KeyValueService> store;
    };
    Store onA(a);
    Store onB(b);
    SmartPtr<KeyValueService> const& storeA = onA.store;
    SmartPtr<KeyValueService> const& storeB = onB.store;
    auto show = [&](std::string const& tag) {
        return [&outcomes, tag](KeyValueService::Map const& map) {
            std::string text = tag;
            for (auto const& [key, value] : map)
                text += " " + key + "=" + value;
            outcomes.add(text);
        };
    };
    a.run([&] {
        storeA->combine(
            "room", { { "b", "2" }, { "a", "1" } }, [&] { outcomes.add("combined"); }, outcomes.failure("combine"));
        storeA->get("room", show("got"), outcomes.failure("get"));
        storeA->get("absent", show("got absent"), outcomes.failure("absent"));
        storeA->subscribe("room", show("seen"), outcomes.failure("subscribe"));
    });
    ASSERT_TRUE(outcomes.reach(4));
    b.run([&] {
        storeB->combine(
            "room", { { "c", "3" } }, [&] { outcomes.add("b combined"); }, outcomes.failure("b"));
    });
    ASSERT_TRUE(outcomes.reach(6));
    std::vector<std::string> lines = outcomes.lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
        (std::vector<std::string> { "combined", "got a=1 b=2", "absent error 100522", "seen a=1 b=2" }));
    std::sort(lines.begin() + 4, lines.end());
    EXPECT_EQ(lines[4], "b combined");
    EXPECT_EQ(lines[5], "seen a=1 b=2 c=3");
    // Removing the key ends the subscription with the server's error.
    b.run([&] { storeB->remove({ "room" }, nullptr, outcomes.failure("remove")); });
    ASSERT_TRUE(outcomes.reach(7));
    EXPECT_EQ(outcomes.lines()[6], "subscribe error 100417");
}
