// The network-connection service over the real ssh tunnel to the local stand-in's gateway.
#include "../../../serialization/tests/threading/SSHGateway.h"
#include "NetworkServiceFixture.h"
#include "RedirectionOverSsh.h"
#include "hx_test/RpcTestPeers.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/TunnelNetwork.h"

#include "Serialization.h"
#include "SettingsPersister.h"
#include "io/Path.h"
#include "network/NetworkConnectionService_w_ServerOverloadProtection.h"
#include "network/NetworkServiceLink.h"
#include "time/LayerTimer.h"
#include "time/Time.h"
#include "transport/CACertStore.h"
#include "transport/SSH_Network.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using hx::test::Answers;
using service::NetworkConnectionServiceImpl;
using service::ProxySettings;
using Protected = service::NetworkConnectionService_w_ServerOverloadProtection;

namespace {

// The tunnel's private folders go below a folder of the test; its watcher is found where the
// program is built. The tunnel takes its local ports from fixed starts: one test at a time.
struct OverSsh : hx::test::RedirectionOverSshFixture {
    using hx::test::RedirectionOverSshFixture::RedirectionOverSshFixture;

    NetworkConnectionServiceImpl::NetworkFactory tunnel()
    {
        std::string const key = gateway.keyFile();
        return [key] { return std::make_unique<hx::test::TunnelNetwork>(key); };
    }
    // The registered service, over the ssh tunnel, checking the stand-in's alive answer at `checkUrl`.
    std::unique_ptr<hx::test::NetworkServiceOnOwner<Protected>> protectedService(std::string const& checkUrl)
    {
        auto net = std::make_unique<hx::test::NetworkServiceOnOwner<Protected>>(tunnel());
        net->run([&] { net->service->setServerCheckUrl(checkUrl); });
        return net;
    }
    // Three connects to the stand-in's gateway in one go: the first starts the attempt.
    void connectThree(hx::test::NetworkServiceOnOwner<Protected>& net, Answers& answers)
    {
        net.run([&] {
            for (char const* tag : { "1", "2", "3" })
                net.service->connect(gateway.address(), ProxySettings(), answers.success(tag), answers.failure(tag));
        });
    }
};

struct OverSshToAnOverloadedServer : OverSsh {
    OverSshToAnOverloadedServer()
        : OverSsh(R"(["try again within seconds",30,"maintenance"])")
    {
    }
};

// One run through the registered service, so that the tunnel's ports are held once: first the
// alive check is not served (the tunnel stands, yet no connect counts), then it is; the endpoint
// follows the service, and the tunnel's SOCKS5 port and forwardings carry traffic.
TEST_F(OverSsh, ConnectsOnlyAfterTheAliveCheckAndCarriesTheEndpoint)
{
    auto net = protectedService("http://" + gateway.server["WEB"] + "/alive/gone.json");
    SmartPtr<service::middleware::RpcEndpointOverTransportLayer> endpoint;
    net->run([&] {
        SmartPtr<service::middleware::NetworkLink> link(new service::middleware::NetworkServiceLink(net->service));
        std::unique_ptr<service::middleware::JSON_ChannelFactory> factory(
            new service::middleware::ConnectionOverSocks5Factory(sl::Url(gateway.server["RPC"]), link));
        endpoint = new service::middleware::RpcEndpointOverTransportLayer(link, factory, 15000);
    });

    Answers unchecked(net->ownerId());
    connectThree(*net, unchecked);
    ASSERT_TRUE(hx::test::eventually([&] { return unchecked.lines().size() == 3; }, 60000));
    for (std::string const& line : unchecked.lines())
        EXPECT_NE(line.substr(2), "ok");
    EXPECT_TRUE(hx::test::eventually([&] {
        bool closed = false;
        net->run([&] { closed = net->service->isClosed() && !net->service->isConnected(); });
        return closed;
    })) << "the tunnel stayed after the failed check";
    net->run([&] {
        EXPECT_EQ(net->service->protectionState(), Protected::IDLE);
        net->service->setServerCheckUrl(gateway.aliveUrl());
    });

    Answers answers(net->ownerId());
    connectThree(*net, answers);
    ASSERT_TRUE(hx::test::eventually([&] { return answers.lines().size() == 3; }, 60000));
    EXPECT_EQ(answers.lines(), (std::vector<std::string> { "1 ok", "2 ok", "3 ok" }));
    EXPECT_TRUE(answers.allOnOwner());
    int socksPort = 0;
    net->run([&] {
        EXPECT_TRUE(net->service->isConnected());
        EXPECT_EQ(net->service->protectionState(), Protected::CONNECTED);
        socksPort = net->service->localSocks5_IP().getPortAsInt();
    });
    EXPECT_EQ(gateway.aliveThroughSocks(socksPort), "[\"ok\",[]]");

    Answers forwarding(net->ownerId());
    sl::Url forwarded;
    net->run([&] {
        net->service->addLocalPortForwarding(
            sl::Url(gateway.server["WEB"]),
            [&](sl::Url const& local) {
                forwarded = local;
                forwarding.success("local")();
            },
            forwarding.failure("local"));
    });
    ASSERT_TRUE(hx::test::eventually([&] { return !forwarding.lines().empty(); }, 60000));
    ASSERT_EQ(forwarding.lines(), std::vector<std::string> { "local ok" });
    hx::test::ToolResult const viaLocal
        = hx::test::runTool({ "curl", "-sS", "--noproxy", "*", "--max-time", "20",
                                "http://" + forwarded.server() + ":" + forwarded.port() + "/alive/check.json" },
            { .errorsToOut = true, .deadline = std::chrono::milliseconds(30000) });
    EXPECT_EQ(viaLocal.out, "[\"ok\",[]]") << "the local forwarding does not lead to the stand-in's web service";

    bool endpointUp = hx::test::eventually([&] {
        bool up = false;
        net->run([&] { up = endpoint->isConnected(); });
        return up;
    });
    ASSERT_TRUE(endpointUp) << "the endpoint did not follow the service";
    hx::test::Outcomes echo;
    net->run([&] {
        endpoint->rpc(service::middleware::Addr("server", "loopback::echo"), "[\"through the tunnel\"]",
            echo.result("echo"), echo.failure("echo"));
    });
    ASSERT_TRUE(echo.reach(1));
    EXPECT_EQ(echo.lines()[0], "echo result [\"through the tunnel\"]");

    net->run([&] { net->service->disconnect(); });
    EXPECT_TRUE(hx::test::eventually([&] {
        bool closed = false;
        net->run([&] { closed = net->service->isClosed() && net->service->lastError() == hx::sl_DisconnectByUser; });
        return closed;
    }));
    EXPECT_TRUE(hx::test::eventually([&] {
        bool down = true;
        net->run([&] { down = !endpoint->isConnected(); });
        return down;
    })) << "the endpoint kept its channel after the tunnel went";
    EXPECT_EQ(answers.lines().size(), 3u);
    net->run([&] {
        endpoint->onShutdownBegin();
        endpoint = nullptr;
    });
}

// Without a factory of its own the service makes the program's gateway connection: a real
// sl::SSH_Network given the key file and CA file the all-users settings name (no other key exists,
// so the connect shows the key file reached the tunnel), which carries the connect; route
// detection's HTTPS probes trust the CA file's root too.
TEST_F(OverSsh, TheProgramsOwnGatewayConnectionWithTheSettingsFilesConnects)
{
    // The operator's root is the process's: the later cases trust only the built-in ones again.
    struct TrustedForTheCase {
        ~TrustedForTheCase() { sl::CACertStore::setOperatorCertificate(""); }
    } const trusted;
    QTemporaryDir settingsFolder;
    ASSERT_TRUE(settingsFolder.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, settingsFolder.path());
    {
        auto settings = SettingsPersister::createAllUserSettings();
        settings->setValue(NetworkConnectionServiceImpl::cClientKeyFileKey, QString::fromStdString(gateway.keyFile()));
        settings->setValue(
            NetworkConnectionServiceImpl::cTunnelCAFileKey, QString::fromStdString(gateway.server["CA"]));
        settings->sync();
    }
    hx::test::ScopedEnv noHttpProxy { "http_proxy", nullptr };
    hx::test::ScopedEnv noHttpsProxy { "https_proxy", nullptr };
    hx::test::ScopedEnv noUpperHttpProxy { "HTTP_PROXY", nullptr };
    hx::test::ScopedEnv noUpperHttpsProxy { "HTTPS_PROXY", nullptr };

    hx::test::NetworkServiceOnOwner<NetworkConnectionServiceImpl> net(nullptr);
    ASSERT_TRUE(hx::test::eventually([&] {
        bool ready = false;
        net.run([&] { ready = net.service->state() == NetworkConnectionServiceImpl::READY; });
        return ready;
    }));
    net.run([&] {
        auto const* real = dynamic_cast<sl::SSH_Network const*>(net.service->getSSH_Network());
        ASSERT_NE(real, nullptr) << "not the program's gateway connection";
        EXPECT_EQ(real->clientKeyFile(), gateway.keyFile());
        EXPECT_EQ(real->tunnelCAFile(), gateway.server["CA"]);
    });
    std::string bundle;
    ASSERT_TRUE(sl::CACertStore::getCABundle(bundle));
    EXPECT_NE(bundle.find(hx::test::readFile(gateway.server["CA"])), std::string::npos)
        << "the probes do not trust the tunnel's root";

    Answers answers(net.ownerId());
    net.run(
        [&] { net.service->connect(gateway.address(), ProxySettings(), answers.success("a"), answers.failure("a")); });
    ASSERT_TRUE(hx::test::eventually([&] { return !answers.lines().empty(); }, 120000));
    EXPECT_EQ(answers.lines(), std::vector<std::string> { "a ok" });
    int socksPort = 0;
    net.run([&] {
        EXPECT_TRUE(net.service->isConnected());
        EXPECT_TRUE(net.service->getSSH_Network()->isConnected());
        socksPort = net.service->localSocks5_IP().getPortAsInt();
    });
    EXPECT_EQ(gateway.aliveThroughSocks(socksPort), "[\"ok\",[]]");
}

TEST_F(OverSshToAnOverloadedServer, TryAgainFailsTheQueueClosesTheTunnelAndBlocksReconnects)
{
    auto net = protectedService(gateway.aliveUrl());
    Answers answers(net->ownerId());
    connectThree(*net, answers);
    ASSERT_TRUE(hx::test::eventually([&] { return answers.lines().size() == 3; }, 60000));
    EXPECT_EQ(answers.lines(), (std::vector<std::string> { "1 100246", "2 100246", "3 100246" }));
    EXPECT_TRUE(hx::test::eventually([&] {
        bool closed = false;
        net->run([&] { closed = net->service->isClosed(); });
        return closed;
    })) << "the tunnel stayed after the server said it is overloaded";
    net->run([&] {
        uint64_t const blockedFor = net->service->blockedUntil() - hx::time::time_ms();
        EXPECT_GT(blockedFor, 5000u);
        EXPECT_LE(blockedFor, 39000u);
        EXPECT_EQ(net->service->lastError(), hx::sl_ServerOverload);
        net->service->connect(gateway.address(), ProxySettings(), answers.success("4"), answers.failure("4"));
        EXPECT_EQ(net->service->protectionState(), Protected::IDLE) << "a blocked connect started an attempt";
        EXPECT_TRUE(net->service->getSSH_Network()->isDisconnected());
    });
    ASSERT_TRUE(hx::test::eventually([&] { return answers.lines().size() == 4; }));
    EXPECT_EQ(answers.lines().back(), "4 100246");
}

} // namespace
