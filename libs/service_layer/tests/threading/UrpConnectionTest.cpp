// The object-protocol connection against the peer program listening in a process of its own: a
// local address is reached directly and uncompressed, any other through a real SOCKS5 server
// (microsocks, with a login) that the network-connection fake hands out as the gateway's port,
// presenting the URL's passphrase as session token. Connect calls share one channel, every answer
// is posted to the owner thread, and the close reaches every service that had connected.
#include "FakeNetworkConnection.h"
#include "ListeningPeer.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Peers.h"
#include "hx_test/RpcTestPeers.h"
#include "hx_test/TestPeer.h"
#include "hx_test/Workers.h"

#include "presentation/RPC_Server.h"
#include "remoteAccess/urp/UrpConnection.h"
#include "service/ServiceRepository.h"
#include "transport/Channels/TcpIpConnector.h"
#include "transport/UrpHub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using hx::test::ListeningPeer;
using hx::test::TestPeer;
using service::UrpConnection;

constexpr char cToken[] = "the-session-token";

// The endpoint's side: RPC server, hub, repository with the fake and the connections, all made,
// used and released on the owner thread. Answers are recorded with the thread they ran on.
struct UrpConnectionTest : testing::Test {
    UrpConnectionTest()
        : server("client", false, false)
    {
        hx::test::runOn(home, [this] {
            hub = std::make_unique<sl::UrpHub>(*server.get());
            network = new hx::test::FakeNetworkConnection();
            repository = std::make_unique<service::ServiceRepository>();
            repository->registerType(service::NetworkConnectionService::cServiceName, network);
        });
    }
    ~UrpConnectionTest() override
    {
        hx::test::runOn(home, [this] {
            connections.clear();
            hub->exit();
            hub.reset();
            repository.reset();
            network = nullptr;
        });
    }
    UrpConnection& make()
    {
        hx::test::runOn(
            home, [this] { connections.emplace_back(new UrpConnection(*repository, *server.get(), *hub)); });
        return *connections.back();
    }
    // Connects `connection` to `url` once per tag, in one task; the answers become "<tag> id <n>"
    // or "<tag> error <code>". Answers state after the calls.
    UrpConnection::State connect(UrpConnection& connection, sl::Url const& url, std::vector<std::string> const& tags)
    {
        UrpConnection::State state = UrpConnection::IDLE;
        hx::test::runOn(home, [&] {
            size_t const before = outcomes.count();
            for (std::string const& tag : tags) {
                connection.connect(
                    url,
                    [this, tag](int id) {
                        bool const here = pthread_equal(pthread_self(), home.getInfo()->getSystemId());
                        outcomes.add(tag + (here ? "" : " elsewhere") + " id " + std::to_string(id));
                    },
                    outcomes.failure(tag));
            }
            // Never inside the call.
            EXPECT_EQ(outcomes.count(), before);
            for (auto candidate : { UrpConnection::IDLE, UrpConnection::CONNECTING, UrpConnection::CONNECTED,
                     UrpConnection::LOGICALLY_CONNECTED, UrpConnection::CLOSED })
                if (connection.is(candidate))
                    state = candidate;
        });
        return state;
    }
    template <class T> T on(std::function<T()> const& read)
    {
        T value {};
        hx::test::runOn(home, [&] { value = read(); });
        return value;
    }
    std::string idOf(UrpConnection& connection)
    {
        return std::to_string(on<int>([&] { return connection.getConnectorId(); }));
    }
    sl::Url socks5Url(int port, std::string const& password)
    {
        sl::Url url = hx::test::loopback(port);
        url.setLogin("tester");
        url.setPassphrase(password);
        return url;
    }

    // Before the thread: an answer may still run while the thread finishes.
    hx::test::Outcomes outcomes;
    hx::test::Worker home { "urp home" };
    sl::RPC_Server::Holder server;
    std::unique_ptr<sl::UrpHub> hub;
    SmartPtr<hx::test::FakeNetworkConnection> network;
    std::unique_ptr<service::ServiceRepository> repository;
    std::vector<SmartPtr<UrpConnection>> connections;
};

TEST_F(UrpConnectionTest, AnInvalidAddressIsRefusedBeforeAnyStateChange)
{
    UrpConnection& connection = make();
    for (sl::Url const& url : { sl::Url("127.0.0.1", 0), sl::Url("", 4000) }) {
        SCOPED_TRACE(url.toStringAsIP());
        size_t const before = outcomes.count();
        EXPECT_EQ(connect(connection, url, { "invalid" }), UrpConnection::IDLE);
        ASSERT_TRUE(outcomes.reach(before + 1));
        EXPECT_EQ(outcomes.lines().back(), "invalid error 100245");
    }
}

// Three services connect while the channel is being built, a fourth once it stands: all get the
// same connector id in call order, and all fail with the user's disconnect when it is closed.
TEST_F(UrpConnectionTest, ALocalPeerIsReachedDirectlyAndSharedByEveryCaller)
{
    ListeningPeer listening("127.0.0.1", "");
    ASSERT_NE(listening.port, 0);
    UrpConnection& connection = make();
    sl::Url const url = sl::Url::createFromServerAndPort("127.0.0.1", unsigned(listening.port));
    EXPECT_EQ(connect(connection, url, { "windows", "clipboard", "mouse" }), UrpConnection::CONNECTING);
    ASSERT_EQ(listening.peer.nextLine().rfind("ready ", 0), 0u);
    ASSERT_TRUE(outcomes.reach(3));
    std::string const id = idOf(connection);
    EXPECT_EQ(
        outcomes.lines(), (std::vector<std::string> { "windows id " + id, "clipboard id " + id, "mouse id " + id }));
    EXPECT_TRUE(on<bool>([&] { return connection.is(UrpConnection::LOGICALLY_CONNECTED); }));
    EXPECT_EQ(connect(connection, url, { "late" }), UrpConnection::LOGICALLY_CONNECTED);
    ASSERT_TRUE(outcomes.reach(4));
    EXPECT_EQ(outcomes.lines().back(), "late id " + id);

    hx::test::runOn(home, [&] { connection.close(); });
    ASSERT_TRUE(outcomes.reach(8));
    std::vector<std::string> const lines = outcomes.lines();
    std::vector<std::string> const closed(lines.begin() + 4, lines.end());
    EXPECT_EQ(closed,
        (std::vector<std::string> {
            "windows error 100203", "clipboard error 100203", "mouse error 100203", "late error 100203" }));
    EXPECT_TRUE(on<bool>([&] { return connection.isClosed(); }));
    EXPECT_EQ(listening.peer.unsolicited().rfind("closed ", 0), 0u);
    EXPECT_EQ(connect(connection, url, { "again" }), UrpConnection::CLOSED);
    ASSERT_TRUE(outcomes.reach(9));
    EXPECT_EQ(outcomes.lines().back(), "again error 100003");
}

// Another address goes through the SOCKS5 port the network service names, with its login, and
// presents the URL's passphrase as session token: a wrong token or a wrong SOCKS5 password fails to
// the caller and closes the connection; the peer, still listening, then takes the right one.
TEST_F(UrpConnectionTest, AnotherAddressGoesThroughSocks5WithTheSessionToken)
{
    int const socksPort = hx::test::freePort();
    hx::test::Peer socks(
        { "microsocks", "-i", "127.0.0.1", "-p", std::to_string(socksPort), "-u", "tester", "-P", "s3cret" });
    ASSERT_TRUE(hx::test::waitForPort(socksPort));
    ListeningPeer listening("127.0.0.2", cToken);
    ASSERT_NE(listening.port, 0);
    struct Case {
        char const* socksPassword;
        char const* token;
        bool connects;
    };
    for (Case const& c : { Case { "s3cret", "wrong-token", false }, Case { "wrong", cToken, false },
             Case { "s3cret", "", false }, Case { "s3cret", cToken, true } }) {
        SCOPED_TRACE(std::string(c.socksPassword) + " " + c.token);
        hx::test::runOn(home, [&] { network->socks5 = socks5Url(socksPort, c.socksPassword); });
        UrpConnection& connection = make();
        sl::Url target = sl::Url::createFromServerAndPort("127.0.0.2", unsigned(listening.port));
        target.setPassphrase(c.token);
        size_t const before = outcomes.count();
        EXPECT_EQ(connect(connection, target, { "remote" }), UrpConnection::CONNECTING);
        if (c.connects) {
            ASSERT_EQ(listening.peer.nextLine().rfind("ready ", 0), 0u);
        }
        ASSERT_TRUE(outcomes.reach(before + 1));
        std::string const answer = outcomes.lines().back();
        if (c.connects) {
            EXPECT_EQ(answer, "remote id " + idOf(connection));
            EXPECT_TRUE(on<bool>([&] { return connection.is(UrpConnection::LOGICALLY_CONNECTED); }));
        } else {
            EXPECT_EQ(answer.rfind("remote error ", 0), 0u) << answer;
            EXPECT_TRUE(on<bool>([&] { return connection.isClosed(); }));
        }
    }
}

} // namespace

// A peer that takes the channel and never answers on it (socat reading into /dev/null): both
// callers fail with the time-out a connect has, not before it, the channel closed, said once.
TEST_F(UrpConnectionTest, APeerThatNeverAnswersFailsEveryCallerAfterTheConnectTimeOut)
{
    int const port = hx::test::freePort();
    hx::test::Peer silent(
        { "socat", "-u", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork", "OPEN:/dev/null" });
    ASSERT_TRUE(hx::test::waitForPort(port));
    UrpConnection& connection = make();
    sl::Url const url = sl::Url::createFromServerAndPort("127.0.0.1", unsigned(port));
    hx::test::LogCapture capture;
    std::chrono::steady_clock::duration took {};
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        auto const asked = std::chrono::steady_clock::now();
        EXPECT_EQ(connect(connection, url, { "windows", "mouse" }), UrpConnection::CONNECTING);
        ASSERT_TRUE(outcomes.reach(2, 120000));
        took = std::chrono::steady_clock::now() - asked;
    });
    EXPECT_EQ(outcomes.lines(), (std::vector<std::string> { "windows error 100202", "mouse error 100202" }));
    EXPECT_GE(took, sl::TcpIpConnector::cDefaultConnectTimeout);
    EXPECT_LT(took, sl::TcpIpConnector::cDefaultConnectTimeout + std::chrono::seconds(30));
    EXPECT_TRUE(on<bool>([&] { return connection.isClosed(); }));
    std::string const said = "granted no route";
    size_t const at = log.find(said);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(said, at + 1), std::string::npos) << log;
}
