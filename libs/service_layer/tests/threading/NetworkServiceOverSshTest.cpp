// The network-connection service over the real ssh tunnel to the local stand-in's gateway.
#include "../../../serialization/tests/threading/SSHGateway.h"
#include "NetworkServiceFixture.h"
#include "RpcTestPeers.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/TunnelNetwork.h"

#include "io/Path.h"
#include "rpc/NetworkServiceLink.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

using hx::test::Answers;
using service::NetworkConnectionServiceImpl;
using service::ProxySettings;

namespace {

// The tunnel's private folders go below a folder of the test; its watcher is found where the
// program is built. The tunnel takes its local ports from fixed starts: one test at a time.
struct OverSsh : testing::Test {
    hx::test::CrossProcessLock ports { "ssh-tunnel-ports" };
    hx::test::TempDir runtime;
    hx::test::ScopedEnv runtimeDir { "XDG_RUNTIME_DIR", runtime.path().c_str() };
    std::string savedDirectory = hx::io::Path::mApplicationDirectory;
    hx::test::Gateway gateway;

    void SetUp() override
    {
        hx::time::LayerTimer::get();
        hx::io::Path::mApplicationDirectory = HX_PROGRAM_DIR;
        ASSERT_TRUE(gateway.server.started()) << gateway.server.startOutput();
    }
    void TearDown() override
    {
        hx::time::LayerTimer::releaseSingleton();
        hx::io::Path::mApplicationDirectory = savedDirectory;
    }
    NetworkConnectionServiceImpl::NetworkFactory tunnel()
    {
        std::string const key = gateway.keyFile();
        return [key] { return std::make_unique<hx::test::TunnelNetwork>(key); };
    }
};

TEST_F(OverSsh, TheEndpointReachesTheServerThroughTheServicesSocksPort)
{
    hx::test::NetworkServiceOnOwner<NetworkConnectionServiceImpl> net(tunnel());
    ASSERT_TRUE(hx::test::eventually([&] {
        bool ready = false;
        net.run([&] { ready = net.service->state() == NetworkConnectionServiceImpl::READY; });
        return ready;
    }));

    SmartPtr<service::middleware::RpcEndpointOverTransportLayer> endpoint;
    net.run([&] {
        SmartPtr<service::middleware::NetworkLink> link(new service::middleware::NetworkServiceLink(net.service));
        std::unique_ptr<service::middleware::JSON_ChannelFactory> factory(
            new service::middleware::ConnectionOverSocks5Factory(sl::Url(gateway.server["RPC"]), link));
        endpoint = new service::middleware::RpcEndpointOverTransportLayer(link, factory, 15000);
    });

    Answers answers(net.ownerId());
    net.run(
        [&] { net.service->connect(gateway.address(), ProxySettings(), answers.success("a"), answers.failure("a")); });
    ASSERT_TRUE(hx::test::eventually([&] { return !answers.lines().empty(); }, 60000));
    ASSERT_EQ(answers.lines(), std::vector<std::string> { "a ok" });
    int socksPort = 0;
    net.run([&] {
        EXPECT_TRUE(net.service->isConnected());
        socksPort = net.service->localSocks5_IP().getPortAsInt();
    });
    EXPECT_EQ(gateway.aliveThroughSocks(socksPort), "[\"ok\",[]]");

    bool endpointUp = hx::test::eventually([&] {
        bool up = false;
        net.run([&] { up = endpoint->isConnected(); });
        return up;
    });
    ASSERT_TRUE(endpointUp) << "the endpoint did not follow the service";
    hx::test::Outcomes echo;
    net.run([&] {
        endpoint->rpc(service::middleware::Addr("server", "loopback::echo"), "[\"through the tunnel\"]",
            echo.result("echo"), echo.failure("echo"));
    });
    ASSERT_TRUE(echo.reach(1));
    EXPECT_EQ(echo.lines()[0], "echo result [\"through the tunnel\"]");

    net.run([&] { net.service->disconnect(); });
    EXPECT_TRUE(hx::test::eventually([&] {
        bool closed = false;
        net.run([&] { closed = net.service->isClosed() && net.service->lastError() == hx::sl_DisconnectByUser; });
        return closed;
    }));
    EXPECT_TRUE(hx::test::eventually([&] {
        bool down = true;
        net.run([&] { down = !endpoint->isConnected(); });
        return down;
    })) << "the endpoint kept its channel after the tunnel went";
    EXPECT_EQ(answers.lines(), std::vector<std::string> { "a ok" });
    net.run([&] {
        endpoint->onShutdownBegin();
        endpoint = nullptr;
    });
}

} // namespace
