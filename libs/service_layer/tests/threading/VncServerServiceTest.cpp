// The local VNC server service with its real child on a virtual X screen and a port-redirection
// service whose state the test sets and whose forwardings it answers. The service takes the next
// port when the first is busy, publishes its local URL once the server listens, asks for one
// forwarding per transition of the redirection to working, withdraws its URLs when the server
// dies by itself, and leaves no server behind at shutdown.
#include "ForwardedServerFixture.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/VirtualDisplay.h"

#include "io/Path.h"
#include "remoteAccess/vnc/unix/VncServerServiceImpl.h"
#include "threading/unix/unix_tools.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vnc_server_service_test {

using service::VncServerServiceImpl;

// The processes below this test that run our server on that port. Only our own: other test shards
// run in network namespaces of their own and may serve the same port number beside us.
std::vector<long> serversOnPort(int port)
{
    std::vector<long> found;
    std::string const words = std::string("-rfbport") + '\0' + std::to_string(port) + '\0';
    for (long const pid : hx::test::descendantProcesses(getpid())) {
        std::string const line = hx::test::procFile("/proc/" + std::to_string(pid) + "/cmdline");
        if (line.rfind("/tvxvncserver") != std::string::npos && line.find(words) != std::string::npos
            && line.find("watchrun") == std::string::npos)
            found.push_back(pid);
    }
    return found;
}

class VncServerServiceTest : public hx::test::ForwardedServerFixture<VncServerServiceImpl> {
protected:
    VncServerServiceTest()
        : ForwardedServerFixture("vnc service owner", false)
        , mDisplay("64x48x24")
        , mOnDisplay("DISPLAY", mDisplay.name().c_str())
    {
    }
    ~VncServerServiceTest() override
    {
        for (int socket : mBusy)
            ::close(socket);
    }
    void SetUp() override { ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start"; }

    sl::Url serverUrl()
    {
        return read<sl::Url>([&] { return tested->serverUrl(); });
    }
    bool listens()
    {
        return hx::test::eventually([&] { return !localUrl().server().empty(); });
    }
    // A listening socket on the port, held until the test ends.
    void occupy(int port)
    {
        int const socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in const address = hx::test::loopbackAddress(uint16_t(port));
        ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0) << port;
        ASSERT_EQ(::listen(socket, 1), 0);
        mBusy.push_back(socket);
    }

    // The server takes the first free port from a fixed start: one test at a time on this machine.
    hx::test::CrossProcessLock mPorts { "vnc-ports" };
    hx::test::VirtualDisplay mDisplay;
    hx::test::ScopedEnv mOnDisplay;
    std::vector<int> mBusy;
};

TEST_F(VncServerServiceTest, WithTheFirstPortBusyTheServerTakesTheNext)
{
    int const first = hx::threading::unix_tools::findNextIpv4ListeningPort(
        VncServerServiceImpl::cFirstPort, VncServerServiceImpl::cEndPort);
    ASSERT_GT(first, 0);
    ASSERT_NO_FATAL_FAILURE(occupy(first));
    int const next = hx::threading::unix_tools::findNextIpv4ListeningPort(first + 1, VncServerServiceImpl::cEndPort);
    ASSERT_GT(next, first);
    ASSERT_NO_FATAL_FAILURE(create());
    ASSERT_TRUE(listens()) << lastError();
    sl::Url const local = localUrl();
    EXPECT_EQ(local.getPortAsInt(), next);
    EXPECT_EQ(local.server(), "127.0.0.1");
    EXPECT_TRUE(std::regex_match(local.passphrase(), std::regex("[0-9a-z]{8}"))) << local.passphrase();
    EXPECT_EQ(serversOnPort(next).size(), 1u);
    // Listening while the redirection does not work: nothing requested, nobody notified.
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(counter->changes, 0);
}

// Two services started at once (two programs on one display) both find the first port free before
// either server has bound it; each must end up with a server of its own on a port of its own.
TEST_F(VncServerServiceTest, TwoServicesStartedAtOnceEachListenOnAPortOfTheirOwn)
{
    std::unique_ptr<service::ServiceRepository> other;
    SmartPtr<VncServerServiceImpl> second;
    ASSERT_NO_FATAL_FAILURE(create());
    run([&] {
        other = std::make_unique<service::ServiceRepository>();
        other->registerType(service::PortRedirectionService::cServiceName, new hx::test::AnsweredRedirection(false));
        other->registerType<VncServerServiceImpl>();
        second = other->instance<VncServerServiceImpl>();
    });
    auto const secondUrl = [&] { return read<sl::Url>([&] { return second->localUrl(); }); };
    ASSERT_TRUE(listens()) << lastError();
    ASSERT_TRUE(hx::test::eventually([&] { return !secondUrl().server().empty(); }))
        << read<hx::ErrorID>([&] { return second->lastError(); });
    int const firstPort = localUrl().getPortAsInt();
    int const secondPort = secondUrl().getPortAsInt();
    EXPECT_NE(firstPort, secondPort);
    EXPECT_EQ(serversOnPort(firstPort).size(), 1u) << firstPort;
    EXPECT_EQ(serversOnPort(secondPort).size(), 1u) << secondPort;
    // Still so once a server that lost its port would have ended and been noticed.
    settle();
    EXPECT_EQ(localUrl().getPortAsInt(), firstPort);
    EXPECT_EQ(secondUrl().getPortAsInt(), secondPort);
    run([&] {
        second = nullptr;
        other.reset();
    });
}

TEST_F(VncServerServiceTest, OneForwardingIsAskedForEachTimeTheRedirectionStartsWorking)
{
    ASSERT_NO_FATAL_FAILURE(create());
    ASSERT_TRUE(listens()) << lastError();
    setWorking(true);
    ASSERT_EQ(requests(), 1u);
    EXPECT_TRUE(read<sl::Url>([&] { return redirection->requests[0].local; }).equals(localUrl()));
    // Further notices of a working redirection ask nothing more.
    setWorking(true);
    EXPECT_EQ(requests(), 1u);

    sl::Url server = localUrl();
    server.setServer("gateway.example");
    server.setPort(41234);
    run([&] { redirection->requests[0].onSuccess(server); });
    settle();
    EXPECT_TRUE(serverUrl().equals(server));
    EXPECT_TRUE(read<bool>([&] { return tested->isRunning(); }));
    EXPECT_EQ(counter->changes, 1);

    setWorking(false);
    EXPECT_TRUE(serverUrl().server().empty());
    EXPECT_FALSE(read<bool>([&] { return tested->isRunning(); }));
    EXPECT_EQ(lastError(), hx::NoError);
    EXPECT_EQ(counter->changes, 2);

    setWorking(true);
    ASSERT_EQ(requests(), 2u);
    run([&] { redirection->requests[1].onFailure(hx::sl_ConnectionClosed); });
    settle();
    EXPECT_EQ(lastError(), hx::sl_ConnectionClosed);
    EXPECT_EQ(counter->changes, 3);
    setWorking(true);
    EXPECT_EQ(requests(), 2u);
}

TEST_F(VncServerServiceTest, AServerThatDiesWithdrawsItsUrls)
{
    ASSERT_NO_FATAL_FAILURE(create());
    ASSERT_TRUE(listens()) << lastError();
    int const port = localUrl().getPortAsInt();
    std::vector<long> const servers = serversOnPort(port);
    ASSERT_EQ(servers.size(), 1u);
    // The start's own notices may reach the counter or not, as it was connected after the start.
    int const before = counter->changes;
    ::kill(pid_t(servers[0]), SIGKILL);
    EXPECT_TRUE(hx::test::eventually([&] { return lastError() == hx::hx_ProcessDoesNotExists; }));
    EXPECT_TRUE(localUrl().server().empty());
    EXPECT_EQ(counter->changes - before, 1);
    EXPECT_TRUE(hx::test::zombieChildren(getpid()).empty());
}

TEST_F(VncServerServiceTest, ShutdownStopsTheServer)
{
    ASSERT_NO_FATAL_FAILURE(create());
    ASSERT_TRUE(listens()) << lastError();
    int const port = localUrl().getPortAsInt();
    run([&] { repository->shutdownServices(); });
    EXPECT_FALSE(read<bool>([&] { return tested->isAlive(); }));
    EXPECT_TRUE(serversOnPort(port).empty());
    EXPECT_FALSE(hx::threading::unix_tools::ipv4ListenerExists(port));
    EXPECT_EQ(counter->changes, 0);
}

TEST_F(VncServerServiceTest, WithoutTheServerProgramNothingStarts)
{
    hx::test::TempDir empty;
    hx::io::Path::mApplicationDirectory = empty.dir();
    ASSERT_NO_FATAL_FAILURE(create());
    EXPECT_TRUE(hx::test::eventually([&] { return lastError() == hx::hx_ProcessDoesNotExists; }));
    setWorking(true);
    EXPECT_EQ(requests(), 0u);
    EXPECT_TRUE(localUrl().server().empty());
    EXPECT_TRUE(serverUrl().server().empty());
}

} // namespace vnc_server_service_test
