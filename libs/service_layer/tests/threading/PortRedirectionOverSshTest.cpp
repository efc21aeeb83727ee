// The port redirection service over the real ssh tunnel to the local stand-in: the RPC endpoint
// runs through the tunnel's SOCKS5 port, the stand-in names its address, and a local listener
// becomes reachable at that address on the gateway's side.
#include "RedirectionOverSsh.h"
#include "hx_test/RpcTestPeers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using PortRedirectionOverSsh = hx::test::RedirectionOverSshFixture;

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

TEST_F(PortRedirectionOverSsh, ARedirectedPortIsReachableAtTheServerAddress)
{
    // Made before the services: their shutdown cancels the forwardings into these.
    hx::test::Outcomes outcomes;
    std::vector<sl::Url> serverUrls;
    hx::test::RedirectionChain chain(gateway);
    hx::test::NetworkServiceOnOwner<hx::test::RedirectionChain::Network>& net = chain.net;
    ASSERT_TRUE(chain.connect(gateway)) << "connect: " << ::testing::PrintToString(chain.connected.lines());
    net.run([&] { EXPECT_EQ(chain.redirection->serverIP(), "127.0.0.1"); });

    PortRedirGreeter greeter("hello from the local service");
    ASSERT_NE(greeter.port(), 0);
    net.run([&] {
        for (char const* scheme : { "vnc", "ftp" })
            chain.redirection->addRemotePortForwarding(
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

    chain.shutdown();
    // The network service shuts down first: the ended tunnel fails both served requesters once.
    ASSERT_TRUE(outcomes.reach(4));
    net.settle();
    std::string const ended = "forwarding error " + std::to_string(int(hx::sl_DisconnectByUser));
    EXPECT_EQ(outcomes.lines(), (std::vector<std::string> { "forwarded", "forwarded", ended, ended }));
}

} // namespace
