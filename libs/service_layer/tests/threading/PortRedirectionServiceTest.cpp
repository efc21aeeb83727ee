// The port redirection service's bookkeeping: the RPC service over a fake endpoint and a
// network-connection service whose forwardings the test answers, all on one worker thread.
#include "FakeNetworkConnection.h"
#include "hx_test/ServiceTestPeers.h"

#include "redirection/PortRedirectionServiceImpl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using hx::test::FakeNetworkConnection;
using service::PortRedirectionServiceImpl;

namespace {

constexpr char cPortRedirAddressCall[] = "utils::getServerAddress";

// Counts the redirection service's change notifications into the outcomes.
struct PortRedirChangeCounter : hx::delegate::CallBack {
    explicit PortRedirChangeCounter(hx::test::Outcomes& into)
        : outcomes(into)
    {
    }
    ~PortRedirChangeCounter() override { disconnect_all(); }
    void onChange() { outcomes.add("changed"); }
    hx::test::Outcomes& outcomes;
};

// The services on one worker: RPC over a fake endpoint that bears a name (so nothing is bound),
// the fake network service, and the redirection service made last.
struct PortRedirectionTest : testing::Test, hx::test::ServicesOnFakeEndpoint {
    void SetUp() override
    {
        start("client.named");
        run([&] {
            network = new FakeNetworkConnection();
            repository->registerType(service::NetworkConnectionService::cServiceName, network);
            repository->registerType<PortRedirectionServiceImpl>();
        });
    }
    void TearDown() override
    {
        run([&] {
            redirection = nullptr;
            network = nullptr;
            counter.reset();
        });
    }
    // Connects the endpoint and makes the service; `answer` goes to its address requests.
    void makeConnected(std::string const& answer = R"(["192.0.2.10"])")
    {
        change(false, true);
        run([&] {
            redirection = repository->instance<PortRedirectionServiceImpl>();
            counter = std::make_unique<PortRedirChangeCounter>(outcomes);
            redirection->changeSignal().connect(
                counter.get(), &PortRedirChangeCounter::onChange, SmartPtr<hx::threading::ThreadInfo>());
        });
        ASSERT_TRUE(this->answer(cPortRedirAddressCall, 1, answer));
        settle();
    }
    void settle()
    {
        run([] {});
        run([] {});
    }
    void request(std::string const& url, std::string const& tag)
    {
        run([&] {
            redirection->addRemotePortForwarding(
                sl::Url(url),
                [this, tag](sl::Url const& server) { outcomes.add(tag + " " + server.server() + ":" + server.port()); },
                [this, tag](hx::ErrorID error) { outcomes.add(tag + " error " + std::to_string(int(error))); });
        });
    }
    size_t forwardingsAsked()
    {
        size_t n = 0;
        run([&] { n = network->remoteRequests.size(); });
        return n;
    }
    void forwardingSucceeds(size_t index, std::string const& serverUrl)
    {
        run([&] { network->remoteRequests.at(index).onSuccess(sl::Url(serverUrl)); });
        settle();
    }
    void forwardingFails(size_t index, hx::ErrorID error)
    {
        run([&] { network->remoteRequests.at(index).onFailure(error); });
        settle();
    }
    std::string serverIP()
    {
        std::string ip;
        run([&] { ip = redirection->serverIP(); });
        return ip;
    }
    std::vector<size_t> held()
    {
        std::vector<size_t> counts;
        run([&] {
            counts = { redirection->pendingCount(), redirection->servedCount(), redirection->forwardingCount() };
        });
        return counts;
    }

    SmartPtr<FakeNetworkConnection> network;
    SmartPtr<PortRedirectionServiceImpl> redirection;
    std::unique_ptr<PortRedirChangeCounter> counter;
};

TEST(PortRedirectionKey, IsServerPortTextAndServerIP)
{
    struct Row {
        char const* url;
        char const* serverIP;
        char const* key;
    };
    for (Row const& row : { Row { "vnc://127.0.0.1:6001", "192.0.2.10", "127.0.0.1:6001#192.0.2.10" },
             Row { "ftp://127.0.0.1:6001/some/path", "192.0.2.10", "127.0.0.1:6001#192.0.2.10" },
             Row { "vnc://localhost:6001", "192.0.2.10", "localhost:6001#192.0.2.10" },
             Row { "vnc://127.0.0.1:6001", "", "127.0.0.1:6001#" } })
        EXPECT_EQ(PortRedirectionServiceImpl::forwardingKey(sl::Url(row.url), row.serverIP), row.key) << row.url;
}

TEST_F(PortRedirectionTest, LearnsTheTrimmedAddressOnceBothServicesAreConnected)
{
    makeConnected(R"([" 192.0.2.10 ","198.51.100.1"])");
    EXPECT_EQ(serverIP(), "192.0.2.10");
    bool working = false;
    run([&] { working = redirection->isWorking(); });
    EXPECT_TRUE(working);
    // Each of the two first notifications asked; the same answer again changes nothing.
    ASSERT_TRUE(answer(cPortRedirAddressCall, 2, R"(["192.0.2.10"])"));
    settle();
    EXPECT_EQ(outcomes.lines(), std::vector<std::string> { "changed" });
}

TEST_F(PortRedirectionTest, AnAnswerWithoutAnAddressIsRefused)
{
    makeConnected();
    for (char const* empty : { "[]", R"([""])", R"([" '\" "])" }) {
        size_t const asked = callsTo(cPortRedirAddressCall).size() + 1;
        run([&] { network->set(true); });
        ASSERT_TRUE(answer(cPortRedirAddressCall, asked, empty));
        settle();
        EXPECT_EQ(serverIP(), "192.0.2.10") << empty;
    }
    EXPECT_EQ(outcomes.lines(), std::vector<std::string> { "changed" });
}

TEST_F(PortRedirectionTest, ADisconnectForgetsTheAddressButKeepsTheForwardings)
{
    makeConnected();
    request("vnc://127.0.0.1:6001", "a");
    forwardingSucceeds(0, "192.0.2.10:40001");
    run([&] { network->set(false); });
    settle();
    EXPECT_EQ(serverIP(), "");
    bool working = true;
    run([&] { working = redirection->isWorking(); });
    EXPECT_FALSE(working);
    EXPECT_EQ(held(), (std::vector<size_t> { 0, 1, 1 }));
    // An answer that comes while disconnected is dropped.
    ASSERT_TRUE(answer(cPortRedirAddressCall, 2, R"(["192.0.2.99"])"));
    settle();
    EXPECT_EQ(serverIP(), "");
    EXPECT_EQ(outcomes.lines(), (std::vector<std::string> { "changed", "a 192.0.2.10:40001", "changed" }));
}

TEST_F(PortRedirectionTest, RequestersOfOneKeyShareOneForwarding)
{
    makeConnected();
    request("vnc://127.0.0.1:6001", "a");
    request("ftp://127.0.0.1:6001/x", "b");
    request("vnc://localhost:6001", "c");
    ASSERT_EQ(forwardingsAsked(), 2u);
    run([&] {
        EXPECT_EQ(network->remoteRequests[0].serverIP, "192.0.2.10");
        EXPECT_EQ(network->remoteRequests[0].local.port(), "6001");
    });
    EXPECT_EQ(outcomes.count(), 1u) << "a requester heard before the forwarding was made";
    forwardingSucceeds(0, "192.0.2.10:40001");
    request("vnc://127.0.0.1:6001", "d");
    EXPECT_EQ(forwardingsAsked(), 2u);
    run([] {});
    settle();
    EXPECT_EQ(outcomes.lines(),
        (std::vector<std::string> { "changed", "a 192.0.2.10:40001", "b 192.0.2.10:40001", "d 192.0.2.10:40001" }));
    EXPECT_EQ(held(), (std::vector<size_t> { 1, 3, 1 }));
}

TEST_F(PortRedirectionTest, AFailureAfterSuccessReachesEveryServedRequesterAndForgetsTheKey)
{
    makeConnected();
    request("vnc://127.0.0.1:6001", "a");
    forwardingSucceeds(0, "192.0.2.10:40001");
    request("vnc://127.0.0.1:6001", "a");
    settle();
    forwardingFails(0, hx::sl_ConnectionClosed);
    EXPECT_EQ(held(), (std::vector<size_t> { 0, 0, 0 }));
    std::string const lost = "a error " + std::to_string(int(hx::sl_ConnectionClosed));
    EXPECT_EQ(outcomes.lines(),
        (std::vector<std::string> { "changed", "a 192.0.2.10:40001", "a 192.0.2.10:40001", lost, lost }));
    request("vnc://127.0.0.1:6001", "a");
    EXPECT_EQ(forwardingsAsked(), 2u) << "the forgotten key was not asked for anew";
}

TEST_F(PortRedirectionTest, ShutdownCancelsWaitingRequestersFirstThenServedOnes)
{
    makeConnected();
    request("vnc://127.0.0.1:6001", "served");
    forwardingSucceeds(0, "192.0.2.10:40001");
    request("vnc://127.0.0.1:6001", "served");
    request("vnc://127.0.0.1:6001", "served");
    request("vnc://127.0.0.1:6002", "waiting");
    request("vnc://127.0.0.1:6002", "waiting");
    settle();
    run([&] { repository->shutdownServices(); });
    settle();
    EXPECT_EQ(held(), (std::vector<size_t> { 0, 0, 0 }));
    std::vector<std::string> const lines = outcomes.lines();
    std::string const cancelled = " error " + std::to_string(int(hx::hx_UserCanceldAction));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
        (std::vector<std::string> { "waiting" + cancelled, "waiting" + cancelled, "served" + cancelled,
            "served" + cancelled, "served" + cancelled }));
    // A late answer of the tunnel no longer reaches the service.
    forwardingSucceeds(1, "vnc://192.0.2.10:40002");
    EXPECT_EQ(outcomes.count(), 9u);
}

TEST_F(PortRedirectionTest, LocalForwardingsPassThroughWithoutBookkeeping)
{
    makeConnected();
    run([&] { redirection->addLocalPortForwarding(sl::Url("http://127.0.0.1:8080"), nullptr, nullptr); });
    run([&] {
        ASSERT_EQ(network->localRequests.size(), 1u);
        EXPECT_EQ(network->localRequests[0].server() + ":" + network->localRequests[0].port(), "127.0.0.1:8080");
    });
    EXPECT_EQ(held(), (std::vector<size_t> { 0, 0, 0 }));
}

} // namespace
