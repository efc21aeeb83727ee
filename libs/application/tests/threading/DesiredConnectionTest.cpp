// The desired connection on a domain-model thread over a network-connection service whose state the
// test sets, an RPC service the test connects and drops, and settings kept in memory. The reconnect
// delay runs on a fake clock, so every retry is one time-out the test fires.
#include "../FakeRpcService.h"
#include "ChangeCounter.h"
#include "ConnectionSettings.h"
#include "FakeTimeOuts.h"
#include "ScriptedNetwork.h"

#include "domainmodel/online/impl/DesiredConnectionImpl.h"

#include "hx_test/Workers.h"
#include "network/NetworkConnectionService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using application::dm::CurrentOnlineState;
using application::dm::DesiredConnection;
using application::dm::DesiredConnectionImpl;
using application::test::ChangeCounter;
using application::test::ConnectionSettings;
using application::test::FakeTimeOuts;
using application::test::ScriptedNetwork;
using NetworkCalls = ScriptedNetwork::Calls;

struct DesiredConnectionTest : testing::Test {
    DesiredConnectionTest()
    {
        run([&] {
            network = new ScriptedNetwork();
            rpc = new application::test::FakeRpcService("client/test");
            rpc->connected = false;
            services = std::make_unique<service::ServiceRepository>();
            services->registerType(service::NetworkConnectionService::cServiceName, network.get());
            services->registerType("RpcService", rpc.get());
            facade.reset(application::service::DO_Repository::createIsolated_Repository(services.get()));
            facade->localRepo()->creator().registerType<ConnectionSettings>();
            facade->localRepo()->creator().registerType<DesiredConnectionImpl>();
            settings = facade->instance<application::dm::Configuration>();
        });
    }
    ~DesiredConnectionTest() override
    {
        run([&] {
            counter.reset();
            if (connection)
                connection->onShutdownBegin();
            connection = nullptr;
            settings = nullptr;
            facade.reset();
            services.reset();
            network = nullptr;
            rpc = nullptr;
        });
    }
    void run(std::function<void()> body) { hx::test::runOn(owner, std::move(body)); }
    // Lets the notifications posted so far, and those they post, run.
    void settle()
    {
        for (int pass = 0; pass < 3; ++pass)
            run([] {});
    }
    ConnectionSettings& store() { return static_cast<ConnectionSettings&>(*settings); }
    // The object as start-up makes it, the settings wanting `desired`; its first handlers have run.
    void make(CurrentOnlineState desired)
    {
        run([&] {
            store().desired = desired;
            connection
                = hx::smart_ptr::static_pointer_cast<DesiredConnectionImpl>(facade->instance<DesiredConnection>());
            connection->setReconnectClock(timeOuts.clock());
            counter = std::make_unique<ChangeCounter>();
            connection->changeSignal().connect(
                counter.get(), &ChangeCounter::onChange, counter->getThreadObj()->getInfo());
        });
        settle();
        run([&] { counter->changes = 0; });
    }
    void serviceBecomes(bool connecting, bool connected, hx::ErrorID error)
    {
        run([&] { network->become(connecting, connected, error); });
        settle();
    }
    NetworkCalls takeCalls()
    {
        NetworkCalls calls;
        run([&] { calls.swap(network->calls); });
        return calls;
    }
    int takeChanges()
    {
        int changes = 0;
        run([&] { std::swap(changes, counter->changes); });
        return changes;
    }
    std::string state()
    {
        std::string text;
        run([&] {
            std::ostringstream out;
            out << connection->getCurrentConnectionState() << " " << int(connection->lastError())
                << (connection->isRetryPending() ? " retry" : "");
            text = out.str();
        });
        return text;
    }
    // Fires the retry's time-out and lets its task run.
    void expire()
    {
        timeOuts.fireElsewhere();
        settle();
    }

    FakeTimeOuts timeOuts;
    hx::test::Worker owner { "domain model" };
    std::unique_ptr<service::ServiceRepository> services;
    std::unique_ptr<application::service::DO_Repository> facade;
    SmartPtr<ScriptedNetwork> network;
    SmartPtr<application::test::FakeRpcService> rpc;
    SmartPtr<application::dm::Configuration> settings;
    SmartPtr<DesiredConnectionImpl> connection;
    std::unique_ptr<ChangeCounter> counter;
};

} // namespace

TEST_F(DesiredConnectionTest, CreationWithOnlineWantedConnectsWithTheStoredServerAndProxy)
{
    run([&] { store().proxy.mLogin.mUser = "proxyuser"; });
    make(application::dm::ONLINE);
    EXPECT_EQ(takeCalls(), NetworkCalls { "connect gateway.test proxyuser" });
    EXPECT_EQ(state(), "CONNECTING 0");
    run([&] {
        EXPECT_EQ(connection->getDesiredConnectionState(), application::dm::ONLINE);
        EXPECT_EQ(connection->getType(), "DesiredConnection");
        EXPECT_EQ(static_cast<DesiredConnection const&>(*connection).getVersion(), "1.0");
        EXPECT_EQ(int(connection->getBehaviour()), 1);
        network->usedProxy.mAddr.mHost = "proxy.test";
        EXPECT_EQ(connection->lastUsedProxy().mAddr.mHost, "proxy.test");
    });
    serviceBecomes(false, true, hx::NoError);
    EXPECT_EQ(state(), "ONLINE 0");
}

TEST_F(DesiredConnectionTest, TheDesiredStateConnectsDisconnectsOrOnlyFreezesTheCurrentState)
{
    make(application::dm::OFFLINE);
    EXPECT_EQ(takeCalls(), NetworkCalls {});
    run([&] { connection->setDesiredConnectionState(application::dm::OFFLINE); });
    settle();
    EXPECT_EQ(takeChanges(), 0) << "an unchanged desired state is not announced";
    EXPECT_EQ(takeCalls(), NetworkCalls {});

    run([&] { store().setDesiredOnlineState(application::dm::ONLINE); });
    settle();
    EXPECT_EQ(takeCalls(), NetworkCalls { "connect gateway.test " });
    EXPECT_GE(takeChanges(), 1);
    serviceBecomes(false, true, hx::NoError);
    takeChanges();

    run([&] { connection->setDesiredConnectionState(application::dm::NEED_USER_INPUT); });
    settle();
    EXPECT_EQ(takeChanges(), 1);
    EXPECT_EQ(takeCalls(), NetworkCalls {});
    serviceBecomes(false, false, hx::sl_ServerOverload);
    EXPECT_EQ(state(), "ONLINE 0") << "a frozen current state followed the service";

    run([&] { connection->setDesiredConnectionState(application::dm::OFFLINE); });
    settle();
    EXPECT_EQ(takeCalls(), NetworkCalls { "disconnect" });
    EXPECT_EQ(state(), "OFFLINE 0");
}

// Every row of the state table: from a running attempt or from a failure whose retry is pending,
// the desired state is set, then the service reports its state.
TEST_F(DesiredConnectionTest, EachServiceChangeGivesTheStateErrorAndRetryOfItsRow)
{
    struct Row {
        char const* name;
        CurrentOnlineState desired;
        bool connecting;
        bool connected;
        hx::ErrorID error;
        bool autodetect;
        bool retryBefore;
        std::string expected;
    };
    using namespace application::dm;
    Row const rows[] = {
        { "desired offline", OFFLINE, false, false, hx::sl_ServerOverload, true, true, "OFFLINE 0" },
        { "desired connecting", CONNECTING, false, true, hx::NoError, true, true, "OFFLINE 100246 retry" },
        { "desired need-user-input", NEED_USER_INPUT, false, false, hx::sl_WrongCredentials, true, false,
            "CONNECTING 0" },
        { "connecting", ONLINE, true, false, hx::sl_HTTP_TunnelConnectError, true, true, "CONNECTING 100240 retry" },
        { "connected despite an error", ONLINE, false, true, hx::sl_ServerOverload, true, true, "ONLINE 0" },
        { "unknown network, detected proxy", ONLINE, false, false, hx::sl_UnknownNetworkProperties, true, false,
            "NEED_USER_INPUT 100211 retry" },
        { "unknown network, proxy by hand", ONLINE, false, false, hx::sl_UnknownNetworkProperties, false, false,
            "NEED_USER_INPUT 100211" },
        { "proxy login, detected proxy", ONLINE, false, false, hx::sl_WrongProxyCredentials, true, false,
            "NEED_USER_INPUT 100236" },
        { "proxy login keeps a pending retry", ONLINE, false, false, hx::sl_WrongProxyCredentials, true, true,
            "NEED_USER_INPUT 100236 retry" },
        { "account login, detected proxy", ONLINE, false, false, hx::sl_WrongCredentials, true, false,
            "NEED_USER_INPUT 100235" },
        { "account login, proxy by hand", ONLINE, false, false, hx::sl_WrongCredentials, false, false,
            "NEED_USER_INPUT 100235" },
        { "gateway key, proxy by hand", ONLINE, false, false, hx::sl_WrongSSHTunnelCredentials, false, false,
            "NEED_USER_INPUT 100261" },
        { "another error", ONLINE, false, false, hx::sl_ServerOverload, true, false, "OFFLINE 100246 retry" },
        { "another error, proxy by hand", ONLINE, false, false, hx::sl_HTTP_TunnelConnectError, false, false,
            "OFFLINE 100240 retry" },
        { "no error", ONLINE, false, false, hx::NoError, true, false, "OFFLINE 0" },
        { "server version", ONLINE, false, false, hx::sl_ServerVersionMismatch, true, false, "OFFLINE 100104" },
        { "server version keeps a pending retry", ONLINE, false, false, hx::sl_ServerVersionMismatch, true, true,
            "OFFLINE 100104 retry" },
    };
    make(ONLINE);
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh attempt: offline drops any retry, online connects again.
        run([&] {
            connection->setDesiredConnectionState(OFFLINE);
            store().proxy.mAutodetect = row.autodetect;
            connection->setDesiredConnectionState(ONLINE);
        });
        serviceBecomes(true, false, hx::NoError);
        if (row.retryBefore)
            serviceBecomes(false, false, hx::sl_ServerOverload);
        ASSERT_EQ(state(), row.retryBefore ? "OFFLINE 100246 retry" : "CONNECTING 0");
        run([&] { connection->setDesiredConnectionState(row.desired); });
        serviceBecomes(row.connecting, row.connected, row.error);
        EXPECT_EQ(state(), row.expected);
    }
}

// A failure seen twice (notification and failure callback) leaves one retry; each retry connects
// without a disconnect first, and after 60 s of failures the routing cache is cleared first.
TEST_F(DesiredConnectionTest, FailuresRetryEveryHalfSecondAndClearTheRoutesOnceAMinute)
{
    make(application::dm::ONLINE);
    EXPECT_EQ(takeCalls(), NetworkCalls { "connect gateway.test " });
    run([&] {
        network->connecting = false;
        network->error = hx::sl_ServerOverload;
        network->notifyChange();
        network->failures.back()(hx::sl_ServerOverload);
    });
    settle();
    EXPECT_EQ(state(), "OFFLINE 100246 retry");
    EXPECT_EQ(timeOuts.pending(), 1u);
    ASSERT_EQ(timeOuts.started.size(), 1u);
    EXPECT_EQ(timeOuts.started[0].substr(0, 4), "500 ");

    expire();
    EXPECT_EQ(takeCalls(), NetworkCalls { "connect gateway.test " });
    EXPECT_EQ(state(), "CONNECTING 0");
    serviceBecomes(false, false, hx::sl_ServerOverload);
    EXPECT_EQ(timeOuts.started.size(), 2u);
    timeOuts.advance(60001);
    expire();
    EXPECT_EQ(takeCalls(), (NetworkCalls { "clear", "connect gateway.test " }));
    serviceBecomes(false, false, hx::sl_ServerOverload);
    expire();
    EXPECT_EQ(takeCalls(), NetworkCalls { "connect gateway.test " }) << "the routes were cleared twice within a minute";

    serviceBecomes(false, false, hx::sl_ServerOverload);
    EXPECT_EQ(timeOuts.pending(), 1u);
    serviceBecomes(false, true, hx::NoError);
    EXPECT_EQ(state(), "ONLINE 0");
    EXPECT_EQ(timeOuts.pending(), 0u) << "the pending retry outlived the connection";
}

TEST_F(DesiredConnectionTest, OnlyAChangedServerOrProxyReconnectsAndOnlyWhileOnlineIsWanted)
{
    struct Case {
        char const* name;
        std::function<void(ConnectionSettings&)> change;
        CurrentOnlineState desired;
        bool reconnects;
    };
    Case const cases[] = {
        { "nothing", [](ConnectionSettings&) {}, application::dm::ONLINE, false },
        { "proxy password", [](ConnectionSettings& s) { s.proxy.mLogin.mPassword = "new"; }, application::dm::ONLINE,
            true },
        { "user agent's case", [](ConnectionSettings& s) { s.proxy.mBehaviour.mUserAgent = "MOZILLA"; },
            application::dm::ONLINE, true },
        { "proxy by hand", [](ConnectionSettings& s) { s.proxy.mAutodetect = false; }, application::dm::ONLINE, true },
        { "server", [](ConnectionSettings& s) { s.server = application::dm::Url_w_SSH_Auth("https://other.test:443"); },
            application::dm::ONLINE, true },
        { "ssh login part", [](ConnectionSettings& s) { s.server.setClientPrivateKey("-----BEGIN KEY-----"); },
            application::dm::ONLINE, false },
        { "proxy password while input is needed", [](ConnectionSettings& s) { s.proxy.mLogin.mPassword = "new"; },
            application::dm::NEED_USER_INPUT, false },
        { "proxy password while offline", [](ConnectionSettings& s) { s.proxy.mLogin.mPassword = "new"; },
            application::dm::OFFLINE, false },
    };
    make(application::dm::ONLINE);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        run([&] {
            store().server = application::dm::Url_w_SSH_Auth("https://gateway.test:443");
            store().proxy = service::ProxySettings();
            connection->setDesiredConnectionState(application::dm::OFFLINE);
            connection->setDesiredConnectionState(application::dm::ONLINE);
            connection->setDesiredConnectionState(c.desired);
            c.change(store());
        });
        takeCalls();
        bool reconnected = !c.reconnects;
        run([&] { reconnected = connection->reconnectIfSettingsChanged(); });
        EXPECT_EQ(reconnected, c.reconnects);
        NetworkCalls const expected = c.reconnects
            ? NetworkCalls { "disconnect", "connect " + store().server.server() + " " }
            : NetworkCalls {};
        EXPECT_EQ(takeCalls(), expected);
    }
}

// The RPC channel's loss reconnects only while desired and current state are ONLINE; its return
// is only remembered.
TEST_F(DesiredConnectionTest, TheRpcChannelsLossReconnectsOnlyAnOnlineConnection)
{
    struct Case {
        char const* name;
        bool connecting;
        bool connected;
        hx::ErrorID error;
        NetworkCalls expected;
    };
    Case const cases[] = {
        { "online", false, true, hx::NoError, { "disconnect", "connect gateway.test " } },
        { "connecting", true, false, hx::NoError, {} },
        { "needing input", false, false, hx::sl_WrongProxyCredentials, {} },
    };
    make(application::dm::ONLINE);
    takeCalls();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        serviceBecomes(c.connecting, c.connected, c.error);
        run([&] {
            rpc->connected = true;
            rpc->notifyChange();
        });
        settle();
        EXPECT_EQ(takeCalls(), NetworkCalls {}) << "an RPC channel coming up did something";
        run([&] {
            rpc->connected = false;
            rpc->notifyChange();
        });
        settle();
        EXPECT_EQ(takeCalls(), c.expected);
    }
}

TEST_F(DesiredConnectionTest, AfterShutdownNothingRunsAndTheConnectionStays)
{
    make(application::dm::ONLINE);
    serviceBecomes(false, false, hx::sl_ServerOverload);
    ASSERT_EQ(timeOuts.pending(), 1u);
    takeCalls();
    run([&] { connection->onShutdownBegin(); });
    EXPECT_EQ(timeOuts.pending(), 0u) << "the pending retry survived the shutdown";
    serviceBecomes(false, true, hx::NoError);
    run([&] {
        rpc->connected = true;
        rpc->notifyChange();
        network->failures.back()(hx::sl_ServerOverload);
    });
    settle();
    EXPECT_EQ(state(), "OFFLINE 100246");
    EXPECT_EQ(takeCalls(), NetworkCalls {}) << "the network connection was touched at shutdown";
}
