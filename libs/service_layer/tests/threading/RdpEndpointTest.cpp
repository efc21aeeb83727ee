// The RDP endpoint over the real ssh tunnel to the local stand-in: it forwards an RDP address once
// in its life and logs the local end; a refused forwarding only leaves the failure line.
#include "RedirectionOverSsh.h"

#include "hx_test/LogCapture.h"

#include "remoteAccess/rdp/RdpRemoteAccessEndpoint.h"

#include <gtest/gtest.h>

namespace {

using RdpEndpoint = hx::test::RedirectionOverSshFixture;

// Read after loggedBy has returned: inside it the log writer still adds lines.
size_t linesHolding(std::string const& part)
{
    size_t count = 0;
    for (auto const& [level, line] : hx::test::LogCapture::linesWithLevels())
        count += line.find(part) != std::string::npos;
    return count;
}

TEST_F(RdpEndpoint, ForwardsAnAddressOnceAndLogsTheLocalEnd)
{
    hx::test::RedirectionChain chain(gateway);
    ASSERT_TRUE(chain.connect(gateway)) << ::testing::PrintToString(chain.connected.lines());
    sl::Url const server("rdp://127.0.0.1:3389");

    hx::test::LogCapture capture;
    capture.loggedBy([&] {
        std::shared_ptr<service::RdpRemoteAccessEndpoint> endpoint;
        chain.net.run([&] {
            endpoint = std::make_shared<service::RdpRemoteAccessEndpoint>(*chain.net.repository);
            endpoint->connectAppsharing(server, sl::Url());
            endpoint->connect(server);
            endpoint->disconnectAll();
            endpoint->connect(server);
        });
        ASSERT_TRUE(capture.waitForLine("Connection to server rdp://127.0.0.1:3389/ established", 60000));
        chain.net.settle();
        chain.net.run([&] {
            EXPECT_TRUE(endpoint->monitors().empty());
            EXPECT_TRUE(endpoint->virtualScreen().isNull());
            EXPECT_EQ(endpoint->image(), nullptr);
            endpoint.reset();
        });
    });
    EXPECT_EQ(linesHolding("connection to rpd-server etablished: 127.0.0.1:"), 1u);
    EXPECT_EQ(linesHolding("Connection to server rdp://127.0.0.1:3389/ established"), 1u);
}

TEST_F(RdpEndpoint, ARefusedForwardingOnlyLogsTheFailure)
{
    // Never connected: the tunnel refuses every forwarding.
    hx::test::RedirectionChain chain(gateway);
    hx::test::LogCapture capture;
    std::string const logged = capture.loggedBy([&] {
        std::shared_ptr<service::RdpRemoteAccessEndpoint> endpoint;
        chain.net.run([&] {
            endpoint = std::make_shared<service::RdpRemoteAccessEndpoint>(*chain.net.repository);
            endpoint->connect(sl::Url("rdp://127.0.0.1:3389"));
        });
        ASSERT_TRUE(capture.waitForLine("Connection to address rdp://127.0.0.1:3389/ failed due to ", 60000));
        chain.net.settle();
        chain.net.run([&] { endpoint.reset(); });
    });
    EXPECT_EQ(linesHolding("etablished"), 0u);
    EXPECT_EQ(linesHolding("established"), 0u);
    EXPECT_NE(logged.find("failed due to " + hx::test::errorName(hx::sl_WrongState)), std::string::npos) << logged;
}

} // namespace
