// A server with nobody to serve sleeps: it wakes for no timer, a lone unfinished handshake still
// ends on time, and the stop signal ends it at once.
#include "RfbServer.h"
#include "VncTestHarness.h"
#include "hx_test/WakeUps.h"

#include <gtest/gtest.h>

#include <csignal>

namespace vnc_idle_test {

using namespace vnc_test;

class VncIdle : public ::testing::Test {
protected:
    VncIdle()
        : mDisplay("640x480x24")
    {
    }
    hx::test::VirtualDisplay mDisplay;
};

TEST_F(VncIdle, WithNobodyToServeTheServerWakesForNothing)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    VncServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    long const pid = server.pid();
    auto const counts = hx::test::wakeUpsOver({ [pid] { return std::set<long> { pid }; } }, std::chrono::seconds(4));
    EXPECT_LT(counts[0].perSecond, 0.5) << counts[0].listing;

    // Its sleep has no bound, and the stop signal still ends it.
    EXPECT_TRUE(server.endsOn(SIGTERM, 2000)) << server.errors();
}

TEST_F(VncIdle, ALoneUnfinishedHandshakeEndsOnTime)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    VncServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    int const fd = connectTo(server.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(writeAll(fd, "RFB 003"));
    auto const start = Clock::now();
    char ignored[64];
    while (readExact(fd, ignored, 1, 10000)) { }
    auto const took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(recv(fd, ignored, sizeof ignored, MSG_DONTWAIT), 0) << "the connection still stands";
    close(fd);
    EXPECT_GE(took, vncserver::RfbServer::cHandshakeMs - 500);
    EXPECT_LT(took, vncserver::RfbServer::cHandshakeMs + 2000);
    EXPECT_NE(server.errors().find("did not finish its handshake in time"), std::string::npos) << server.errors();
}

} // namespace vnc_idle_test
