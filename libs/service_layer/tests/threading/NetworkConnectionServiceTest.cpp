#include "NetworkServiceFixture.h"

#include "hx_test/LogCapture.h"

#include "network/NetworkServiceLink.h"
#include "threading/Post.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using hx::test::Answers;
using service::NetworkConnectionServiceImpl;
using service::ProxySettings;

namespace {

using hx::test::gatewayAt;
using ServiceUnderTest = hx::test::FakeNetworkService<NetworkConnectionServiceImpl>;

TEST(NetworkConnectionService, AnInvalidServerAddressIsRefusedLaterAndChangesNothing)
{
    ServiceUnderTest net;
    net.ready();
    Answers answers(net.ownerId());
    for (auto const& server : { gatewayAt("", 22), gatewayAt("gw.test", 0) }) {
        net.run([&] {
            size_t const before = answers.lines().size();
            net.service->connect(server, ProxySettings(), answers.success("bad"), answers.failure("bad"));
            EXPECT_EQ(answers.lines().size(), before) << "answered inside connect";
        });
    }
    net.settle();
    EXPECT_EQ(answers.lines(), (std::vector<std::string> { "bad 100245", "bad 100245" }));
    EXPECT_TRUE(answers.allOnOwner());
    net.run([&] {
        EXPECT_EQ(net.service->state(), NetworkConnectionServiceImpl::READY);
        EXPECT_TRUE(net.fake->mConnects.empty());
    });
}

TEST(NetworkConnectionService, ConnectsOnlyOnceTheSocksPortStandsOverTheTargetsItBuilt)
{
    ServiceUnderTest net;
    net.ready();
    Answers answers(net.ownerId());
    sl::Url_w_SSH_Auth server = gatewayAt("gw.test", 2222);
    server.mServerHostKey = "host key";
    server.mClientPrivateKey = "client key";
    net.run([&] { net.service->connect(server, ProxySettings(), answers.success("a"), answers.failure("a")); });
    net.run([&] {
        ASSERT_EQ(net.fake->mConnects.size(), 1u);
        auto const& call = net.fake->mConnects[0];
        EXPECT_EQ(call.ssh.toString(), "https://gw.test:2222/");
        EXPECT_EQ(call.ssh.login(), "deploy");
        EXPECT_EQ(call.ssh.mServerHostKey, "host key");
        EXPECT_EQ(call.ssh.mClientPrivateKey, "client key");
        EXPECT_EQ(call.http.toString(), "http://gw.test:80/");
        EXPECT_EQ(call.https.toString(), "https://gw.test:443/");
        EXPECT_EQ(call.timeoutMs, 120000u);
        EXPECT_TRUE(net.service->isConnecting());
        net.fake->succeed();
    });
    net.settle();
    net.run([&] {
        EXPECT_FALSE(net.service->isConnected()) << "connected before the SOCKS5 port stands";
        EXPECT_EQ(net.fake->mSocksForwarded.size(), 1u);
        net.fake->openSocks(15501);
    });
    net.settle();
    EXPECT_EQ(answers.lines(), std::vector<std::string> { "a ok" });
    net.run([&] {
        EXPECT_TRUE(net.service->isConnected());
        EXPECT_EQ(net.service->localSocks5_IP().getPortAsInt(), 15501);
        EXPECT_FALSE(net.service->lastUsedProxy().mAutodetect);
        EXPECT_FALSE(net.service->lastUsedProxy().mBehaviour.mOffroad);
        net.service->connect(server, ProxySettings(), answers.success("b"), answers.failure("b"));
    });
    net.settle();
    EXPECT_EQ(answers.lines(), (std::vector<std::string> { "a ok", "b ok" }));
    net.run([&] { EXPECT_EQ(net.fake->mConnects.size(), 1u) << "a connect while connected reached the gateway"; });
    EXPECT_TRUE(answers.allOnOwner());
}

TEST(NetworkConnectionService, ASecondConnectWhileOneIsPendingIsRefusedAndTheFirstGoesOn)
{
    ServiceUnderTest net;
    net.ready();
    Answers answers(net.ownerId());
    net.run([&] {
        net.service->connect(
            gatewayAt("gw.test", 22), ProxySettings(), answers.success("first"), answers.failure("first"));
        net.service->connect(
            gatewayAt("gw.test", 22), ProxySettings(), answers.success("second"), answers.failure("second"));
    });
    net.settle();
    EXPECT_EQ(answers.lines(), std::vector<std::string> { "second 100003" });
    net.run([&] { net.fake->fail(hx::sl_ConnectionRefused); });
    EXPECT_EQ(answers.lines(), (std::vector<std::string> { "second 100003", "first 100202" }));
    net.run([&] {
        EXPECT_EQ(net.service->state(), NetworkConnectionServiceImpl::READY);
        EXPECT_EQ(net.service->lastError(), hx::sl_ConnectionRefused);
    });
}

TEST(NetworkConnectionService, AConnectDuringInitialisationStartsWhenItSucceeds)
{
    ServiceUnderTest net;
    Answers answers(net.ownerId());
    net.run([&] {
        EXPECT_EQ(net.service->state(), NetworkConnectionServiceImpl::INITIALIZING);
        net.service->connect(gatewayAt("gw.test", 22), ProxySettings(), answers.success("a"), answers.failure("a"));
    });
    net.run([&] { EXPECT_TRUE(net.fake->mConnects.empty()); });
    net.ready();
    net.run([&] { EXPECT_EQ(net.fake->mConnects.size(), 1u); });
    EXPECT_TRUE(answers.lines().empty());
    net.tunnelUp();
    EXPECT_EQ(answers.lines(), std::vector<std::string> { "a ok" });
}

// Without an answer here the caller would wait for ever: the service could not connect anyway.
TEST(NetworkConnectionService, AConnectWhileUninitialisedIsAnswered)
{
    ServiceUnderTest net;
    Answers answers(net.ownerId());
    net.run([&] {
        net.service->connect(
            gatewayAt("gw.test", 22), ProxySettings(), answers.success("during"), answers.failure("during"));
    });
    net.run([&] { net.fake->finishInit(hx::hx_FileDoesNotExists); });
    net.run([&] {
        EXPECT_EQ(net.service->state(), NetworkConnectionServiceImpl::UNINITIALIZED);
        net.service->connect(
            gatewayAt("gw.test", 22), ProxySettings(), answers.success("after"), answers.failure("after"));
    });
    net.settle();
    EXPECT_EQ(answers.lines(), (std::vector<std::string> { "during 100523", "after 100523" }));
    EXPECT_TRUE(answers.allOnOwner());

    // A factory that makes no gateway connection leaves nothing to initialise.
    hx::test::NetworkServiceOnOwner<NetworkConnectionServiceImpl> withoutGateway(
        [] { return std::unique_ptr<sl::SSH_Net_Interface>(); });
    Answers refused(withoutGateway.ownerId());
    withoutGateway.run([&] {
        withoutGateway.service->connect(
            gatewayAt("gw.test", 22), ProxySettings(), refused.success("none"), refused.failure("none"));
    });
    withoutGateway.settle();
    EXPECT_EQ(refused.lines(), std::vector<std::string> { "none 100499" });
}

TEST(NetworkConnectionService, TheLossOfTheConnectionClosesTheServiceWithoutAnsweringAnyone)
{
    ServiceUnderTest net;
    net.ready();
    Answers answers(net.ownerId());
    net.run([&] {
        net.service->connect(gatewayAt("gw.test", 22), ProxySettings(), answers.success("a"), answers.failure("a"));
    });
    net.tunnelUp();
    net.run([&] { net.fake->fail(hx::hx_UnknownOsNetworkError); });
    net.settle();
    EXPECT_EQ(answers.lines(), std::vector<std::string> { "a ok" });
    net.run([&] {
        EXPECT_TRUE(net.service->isClosed());
        EXPECT_FALSE(net.service->isConnected());
        EXPECT_EQ(net.service->lastError(), hx::hx_UnknownOsNetworkError);
    });
}

TEST(NetworkConnectionService, AFailedSocksPortFailsTheConnect)
{
    ServiceUnderTest net;
    net.ready();
    Answers answers(net.ownerId());
    net.run([&] {
        net.service->connect(gatewayAt("gw.test", 22), ProxySettings(), answers.success("a"), answers.failure("a"));
    });
    net.run([&] { net.fake->succeed(); });
    net.run([&] { net.fake->mSocksFailed.back()(hx::sl_WrongState); });
    net.settle();
    EXPECT_EQ(answers.lines(), std::vector<std::string> { "a 100003" });
    net.run([&] { EXPECT_EQ(net.service->state(), NetworkConnectionServiceImpl::READY); });
}

TEST(NetworkConnectionService, ProxySettingsReachRouteDetection)
{
    struct Row {
        bool autodetect;
        bool offroad;
        sl::DETECTION_STRATEGY strategy;
        sl::CONNECTION_MODI modes;
    };
    for (Row const row : { Row { true, false, sl::STRATEGY_ALL, sl::ALL_CONNECTION_MODI },
             Row { true, true, sl::DETECTION_STRATEGY(7), sl::CONNECTION_MODI(12) },
             Row { false, false, sl::DETECTION_STRATEGY(7), sl::ALL_CONNECTION_MODI } }) {
        SCOPED_TRACE(testing::Message() << "autodetect " << row.autodetect << ", offroad " << row.offroad);
        ServiceUnderTest net;
        net.ready();
        net.run([&] {
            EXPECT_TRUE(net.service->lastUsedProxy().mAutodetect) << "the default record before any connect";
            ProxySettings proxy;
            proxy.mAddr = { "proxy.test", 3128 };
            proxy.mLogin = { "user", "domain", "secret" };
            proxy.mAutodetect = row.autodetect;
            proxy.mBehaviour.mOffroad = row.offroad;
            net.service->connect(gatewayAt("gw.test", 22), proxy, nullptr, nullptr);
            sl::ConnectionSettingsManager& manager = *net.fake->mManager;
            EXPECT_EQ(manager.getDefaultStrategy(), row.strategy);
            EXPECT_EQ(manager.getConfiguredModi(), row.modes);
            sl::ProxyProperty const configured = manager.getConfiguredProxy();
            EXPECT_EQ(configured.mAddress.mData.mProxyAddress, "proxy.test");
            EXPECT_EQ(configured.mAddress.mData.mProxyPort, "3128");
            EXPECT_EQ(configured.mLogin.mData.mPassword, "secret");
            EXPECT_EQ(net.service->queryConfiguredConnectionSettings().mLogin.mDomain, "domain");
        });
    }
}

TEST(NetworkConnectionService, ApplyingTheSameSettingsAgainLeavesTheManagerAlone)
{
    ServiceUnderTest net;
    net.ready();
    net.run([&] {
        sl::ConnectionSettingsManager& manager = *net.fake->mManager;
        ProxySettings proxy;
        proxy.mAddr = { "proxy.test", 3128 };
        proxy.mAutodetect = false;
        net.service->set(proxy);
        // Marks the manager: a second application of the same settings would overwrite both.
        manager.setDefaultStrategy(sl::STRATEGY_CONFIGURED);
        sl::ProxyProperty marked = manager.getConfiguredProxy();
        marked.mIgnoreSSLServerCert = true;
        manager.setConfiguredProxy(marked);
        net.service->set(proxy);
        EXPECT_EQ(manager.getDefaultStrategy(), sl::STRATEGY_CONFIGURED);

        proxy.mAddr.mPort = 8080;
        net.service->set(proxy);
        EXPECT_EQ(manager.getConfiguredProxy().mAddress.mData.mProxyPort, "8080");
        EXPECT_EQ(manager.getDefaultStrategy(), sl::DETECTION_STRATEGY(7));
        EXPECT_TRUE(manager.getConfiguredProxy().mIgnoreSSLServerCert) << "the certificate flag is kept";
    });
}

TEST(NetworkConnectionService, ShutdownEndsTheGatewayConnectionWithoutAnsweringThePendingConnect)
{
    ServiceUnderTest net;
    net.ready();
    Answers answers(net.ownerId());
    std::shared_ptr<int> exits = net.fake->mExits;
    net.run([&] {
        net.service->connect(gatewayAt("gw.test", 22), ProxySettings(), answers.success("a"), answers.failure("a"));
        net.repository->shutdownServices();
        EXPECT_EQ(net.service->getSSH_Network(), nullptr);
        EXPECT_EQ(net.service->getSettingsManager(), nullptr);
    });
    net.settle();
    EXPECT_EQ(*exits, 1);
    EXPECT_TRUE(answers.lines().empty());
}

// Counts the change notifications that reach the owner thread.
struct ChangeCounter : hx::delegate::CallBack {
    ~ChangeCounter() override { disconnect_all(); }
    void onChange() { ++changes; }
    std::atomic<int> changes { 0 };
};

TEST(NetworkConnectionService, TheNetworkLinkFollowsTheService)
{
    ServiceUnderTest net;
    net.ready();
    SmartPtr<service::middleware::NetworkServiceLink> link;
    ChangeCounter counter;
    net.run([&] {
        link = new service::middleware::NetworkServiceLink(net.service);
        link->changeSignal().connect(&counter, &ChangeCounter::onChange, hx::threading::currentThreadInfo());
        net.service->connect(gatewayAt("gw.test", 22), ProxySettings(), nullptr, nullptr);
    });
    net.settle();
    int const beforeUp = counter.changes;
    EXPECT_GE(beforeUp, 1) << "the connect's start was not relayed";
    net.tunnelUp(15502);
    net.run([&] {
        EXPECT_TRUE(link->isConnected());
        EXPECT_EQ(link->localSocks5_IP().getPortAsInt(), 15502);
    });
    EXPECT_GT(counter.changes, beforeUp);
    int const beforeLoss = counter.changes;
    net.run([&] { net.fake->fail(hx::hx_UnknownOsNetworkError); });
    net.settle();
    EXPECT_GT(counter.changes, beforeLoss);
    net.run([&] {
        EXPECT_FALSE(link->isConnected());
        link = nullptr;
    });
}

} // namespace

namespace {

// Each change notification as "state error", read when it reaches the owner thread.
struct StateRecorder : hx::delegate::CallBack {
    explicit StateRecorder(SmartPtr<NetworkConnectionServiceImpl> service)
        : watched(std::move(service))
    {
    }
    ~StateRecorder() override { disconnect_all(); }
    void onChange()
    {
        seen.push_back(std::to_string(watched->state()) + " " + std::to_string(int(watched->lastError())));
    }
    SmartPtr<NetworkConnectionServiceImpl> watched;
    std::vector<std::string> seen;
};

} // namespace

// Disconnect, then connect at once (a reconnect): the connect waits for the tunnel's reported end
// and then starts without the service passing through READY; a second disconnect before that
// start ends the waiting connect instead.
TEST(NetworkConnectionService, AConnectAskedWhileTheConnectionEndsStartsAfterTheEnd)
{
    struct Row {
        bool disconnectAgain;
        std::vector<std::string> answers;
        size_t gatewayConnects;
        NetworkConnectionServiceImpl::STATE after;
    };
    for (Row const& row : std::vector<Row> {
             { false, { "a ok", "b ok" }, 2, NetworkConnectionServiceImpl::CONNECTED },
             { true, { "a ok", "b " + std::to_string(int(hx::sl_DisconnectByUser)) }, 1,
                 NetworkConnectionServiceImpl::READY },
         }) {
        SCOPED_TRACE(row.disconnectAgain);
        ServiceUnderTest net;
        net.ready();
        Answers answers(net.ownerId());
        net.run([&] {
            net.fake->mEndsOnDisconnect = false;
            net.service->connect(gatewayAt("gw.test"), ProxySettings(), answers.success("a"), answers.failure("a"));
        });
        net.tunnelUp();
        std::unique_ptr<StateRecorder> recorder;
        net.run([&] {
            recorder = std::make_unique<StateRecorder>(net.service);
            net.service->changeSignal().connect(
                recorder.get(), &StateRecorder::onChange, hx::threading::currentThreadInfo());
            net.service->disconnect();
            net.service->connect(gatewayAt("gw.test"), ProxySettings(), answers.success("b"), answers.failure("b"));
        });
        net.settle();
        EXPECT_EQ(answers.lines(), std::vector<std::string> { "a ok" }) << "answered before the end";
        net.run([&] {
            EXPECT_TRUE(net.service->isConnected());
            net.fake->fail(hx::sl_DisconnectByUser);
            EXPECT_EQ(net.fake->mConnects.size(), 1u) << "started inside the gateway's report of the end";
            if (row.disconnectAgain)
                net.service->disconnect();
        });
        net.settle();
        if (!row.disconnectAgain) {
            net.run([&] { EXPECT_EQ(net.service->state(), NetworkConnectionServiceImpl::CONNECTING); });
            net.run([&] { net.fake->succeed(); });
            net.run([&] { net.fake->openSocks(15501); });
            net.settle();
        }
        EXPECT_EQ(answers.lines(), row.answers);
        EXPECT_TRUE(answers.allOnOwner());
        net.run([&] {
            EXPECT_EQ(net.fake->mConnects.size(), row.gatewayConnects);
            EXPECT_EQ(net.service->state(), row.after);
            for (std::string const& seen : recorder->seen) {
                if (!row.disconnectAgain) {
                    EXPECT_NE(seen.substr(0, 2), "2 ") << "an observer saw READY between the end and the start";
                }
            }
            if (row.disconnectAgain) {
                EXPECT_EQ(recorder->seen.back(), "2 " + std::to_string(int(hx::sl_DisconnectByUser)));
            }
            recorder.reset();
        });
    }
}
