// The port redirection service over the real ssh tunnel to the local stand-in: the RPC endpoint
// runs through the tunnel's SOCKS5 port, the stand-in names its address, and a local listener
// becomes reachable at that address on the gateway's side.
#include "../../../serialization/tests/threading/SSHGateway.h"
#include "NetworkServiceFixture.h"
#include "RpcTestPeers.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/TunnelNetwork.h"

#include "Serialization.h"
#include "io/Path.h"
#include "network/NetworkConnectionService_w_ServerOverloadProtection.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "redirection/PortRedirectionServiceImpl.h"
#include "rpc/ConnectionOverSocks5Factory.h"
#include "rpc/NetworkServiceLink.h"
#include "rpc/RpcEndpointOverTransportLayer.h"
#include "rpc/RpcServiceImpl.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using PortRedirProtected = service::NetworkConnectionService_w_ServerOverloadProtection;

// A service of this computer on a free loopback port: it greets every connection with one line.
// Accepts are bounded by poll so the thread ends with the object.
class PortRedirGreeter {
public:
    explicit PortRedirGreeter(std::string greeting)
        : mGreeting(std::move(greeting))
    {
        mHandle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(mHandle, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(mHandle, 4) == 0
            && getsockname(mHandle, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            mPort = ntohs(address.sin_port);
        mThread = std::thread([this] { serve(); });
    }
    ~PortRedirGreeter()
    {
        mStop = true;
        mThread.join();
        ::close(mHandle);
    }
    int port() const { return mPort; }
    int served() const { return mServed; }

private:
    void serve()
    {
        while (!mStop) {
            pollfd waiting { mHandle, POLLIN, 0 };
            if (poll(&waiting, 1, 100) != 1)
                continue;
            int const peer = accept4(mHandle, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                continue;
            ++mServed;
            std::string const line = mGreeting + "\n";
            (void)!::write(peer, line.data(), line.size());
            ::close(peer);
        }
    }

    std::string mGreeting;
    int mHandle = -1;
    int mPort = 0;
    std::atomic<bool> mStop { false };
    std::atomic<int> mServed { 0 };
    std::thread mThread;
};

// The whole chain on one owner thread: network-connection service over the ssh tunnel, the RPC
// service over an endpoint through its SOCKS5 port, and the redirection service.
struct PortRedirectionOverSsh : testing::Test {
    hx::test::Gateway gateway { hx::test::DevServer() };
    hx::test::CrossProcessLock ports { "ssh-tunnel-ports" };
    hx::test::TempDir runtime;
    hx::test::ScopedEnv runtimeDir { "XDG_RUNTIME_DIR", runtime.path().c_str() };
    std::string savedDirectory = hx::io::Path::mApplicationDirectory;

    void SetUp() override
    {
        hx::time::LayerTimer::get();
        sl::InitializeSerialization();
        hx::io::Path::mApplicationDirectory = HX_PROGRAM_DIR;
        ASSERT_TRUE(gateway.server.started()) << gateway.server.startOutput();
    }
    void TearDown() override
    {
        sl::ReleaseSerialization();
        hx::time::LayerTimer::releaseSingleton();
        hx::io::Path::mApplicationDirectory = savedDirectory;
    }
};

TEST_F(PortRedirectionOverSsh, ARedirectedPortIsReachableAtTheServerAddress)
{
    // Made before the services: their shutdown cancels the forwardings into these.
    hx::test::Outcomes outcomes;
    std::vector<sl::Url> serverUrls;
    std::string const key = gateway.keyFile();
    hx::test::NetworkServiceOnOwner<PortRedirProtected> net(
        [key] { return std::make_unique<hx::test::TunnelNetwork>(key); });
    SmartPtr<service::middleware::RpcEndpointOverTransportLayer> endpoint;
    SmartPtr<service::PortRedirectionServiceImpl> redirection;
    net.run([&] {
        net.service->setServerCheckUrl(gateway.aliveUrl());
        SmartPtr<service::middleware::NetworkLink> link(new service::middleware::NetworkServiceLink(net.service));
        std::unique_ptr<service::middleware::JSON_ChannelFactory> factory(
            new service::middleware::ConnectionOverSocks5Factory(sl::Url(gateway.server["RPC"]), link));
        endpoint = new service::middleware::RpcEndpointOverTransportLayer(link, factory, 15000);
        net.repository->registerType<service::OS_AbstractionServiceImpl>();
        SmartPtr<service::middleware::RpcEndpoint> const attached(endpoint.get());
        net.repository->registerType<service::RpcServiceImpl>([attached](service::Service* made) {
            service::RpcServiceImpl::configure(made, attached, service::RpcServiceImpl::cDefaultTimeOutMs);
        });
        net.repository->registerType<service::PortRedirectionServiceImpl>();
        redirection = net.repository->instance<service::PortRedirectionServiceImpl>();
    });

    hx::test::Answers connected(net.ownerId());
    net.run([&] {
        net.service->connect(
            gateway.address(), service::ProxySettings(), connected.success("connect"), connected.failure("connect"));
    });
    auto working = [&] {
        bool answer = false;
        net.run([&] { answer = redirection->isWorking(); });
        return answer;
    };
    ASSERT_TRUE(hx::test::eventually(working, 60000)) << "connect: " << ::testing::PrintToString(connected.lines());
    net.run([&] { EXPECT_EQ(redirection->serverIP(), "127.0.0.1"); });

    PortRedirGreeter greeter("hello from the local service");
    ASSERT_NE(greeter.port(), 0);
    net.run([&] {
        for (char const* scheme : { "vnc", "ftp" })
            redirection->addRemotePortForwarding(
                sl::Url(std::string(scheme) + "://127.0.0.1:" + std::to_string(greeter.port())),
                [&](sl::Url const& server) {
                    serverUrls.push_back(server);
                    outcomes.add("forwarded");
                },
                outcomes.failure("forwarding"));
    });
    ASSERT_TRUE(outcomes.reach(2, 60000));
    ASSERT_EQ(outcomes.lines(), (std::vector<std::string> { "forwarded", "forwarded" }));
    net.run([&] {
        EXPECT_EQ(serverUrls[0].server(), "127.0.0.1");
        EXPECT_EQ(serverUrls[1].port(), serverUrls[0].port()) << "one key, two forwardings";
        EXPECT_NE(serverUrls[0].port(), std::to_string(greeter.port()));
    });

    // Reached on the gateway's side: the forwarded port, not the listener's own.
    hx::test::ToolResult const reached = hx::test::runTool(
        { "socat", "-T", "10", "-u", "TCP:" + serverUrls[0].server() + ":" + serverUrls[0].port(), "STDOUT" },
        { .errorsToOut = true, .deadline = std::chrono::milliseconds(20000) });
    EXPECT_EQ(reached.out, "hello from the local service\n");
    EXPECT_EQ(greeter.served(), 1);

    net.run([&] {
        redirection = nullptr;
        endpoint->onShutdownBegin();
        endpoint = nullptr;
        net.repository->shutdownServices();
    });
    // The network service shuts down first: the ended tunnel fails both served requesters once.
    ASSERT_TRUE(outcomes.reach(4));
    net.settle();
    std::string const ended = "forwarding error " + std::to_string(int(hx::sl_DisconnectByUser));
    EXPECT_EQ(outcomes.lines(), (std::vector<std::string> { "forwarded", "forwarded", ended, ended }));
}

} // namespace
