// No client holds up another: while one connection misbehaves, a watching viewer keeps getting
// updates of a window that changes every 20 ms, never more than a second apart, and the server
// lives on and takes a new viewer afterwards.
#include "VncTestHarness.h"

#include <gtest/gtest.h>

namespace vnc_stall_test {

using namespace vnc_test;

class VncStall : public ::testing::Test {
protected:
    VncStall()
        : mDisplay("1920x1080x24")
    {
    }
    hx::test::VirtualDisplay mDisplay;
};

// Holds each connection it made until it goes.
struct Connections {
    std::vector<int> fds;
    ~Connections()
    {
        for (int const fd : fds)
            close(fd);
    }
};

struct StallCase {
    std::string name;
    // Misbehaves for a few seconds; the connections stay open until the check is done.
    std::function<void(int port, Connections&)> misbehave;
};

TEST_F(VncStall, AMisbehavingConnectionDelaysNoWatchingViewer)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    ChangingWindow changing(mDisplay.name());
    ServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    Viewer viewer(server.port(), {});
    ASSERT_TRUE(viewer.connected());
    ASSERT_TRUE(hx::test::eventually([&] { return viewer.updates() > 10; })) << viewer.updates();

    auto const hold = [] { std::this_thread::sleep_for(std::chrono::seconds(3)); };
    std::vector<StallCase> const cases {
        { "a half-sent version",
            [&](int port, Connections& open) {
                int const fd = connectTo(port);
                ASSERT_GE(fd, 0);
                open.fds.push_back(fd);
                ASSERT_TRUE(writeAll(fd, "RFB 003"));
                hold();
                // The handshake is not waited for long: the server ends the connection.
                char ignored[64];
                while (readExact(fd, ignored, 1, 10000)) { }
                EXPECT_EQ(recv(fd, ignored, sizeof ignored, MSG_DONTWAIT), 0) << "the connection still stands";
            } },
        { "a reader that stops",
            [&](int port, Connections& open) {
                int const fd = connectTo(port, 4096);
                ASSERT_GE(fd, 0);
                open.fds.push_back(fd);
                ASSERT_EQ(authenticate(fd, "secret12"), "");
                // Raw pixels, the whole picture (8 MB, more than the sockets hold) asked for again
                // and again, nothing read.
                std::string requests = std::string("\x02\x00\x00\x01\x00\x00\x00\x00", 8);
                for (int at = 0; at < 50; ++at)
                    requests += std::string("\x03\x00\x00\x00\x00\x00\x07\x80\x04\x38", 10);
                ASSERT_TRUE(writeAll(fd, requests));
                hold();
            } },
        { "300 idle connections",
            [&](int port, Connections& open) {
                for (int at = 0; at < 300; ++at) {
                    int const fd = connectTo(port);
                    if (fd >= 0)
                        open.fds.push_back(fd);
                }
                hold();
            } },
        { "2000 connection attempts",
            [&](int port, Connections&) {
                // From ten threads at once, half of them saying their version before they go.
                std::vector<std::thread> threads;
                for (int thread = 0; thread < 10; ++thread) {
                    threads.emplace_back([port] {
                        for (int at = 0; at < 200; ++at) {
                            int const fd = connectTo(port);
                            if (fd < 0)
                                continue;
                            if (at % 2)
                                writeAll(fd, "RFB 003.008\n");
                            close(fd);
                        }
                    });
                }
                for (std::thread& thread : threads)
                    thread.join();
            } },
    };
    for (StallCase const& row : cases) {
        SCOPED_TRACE(row.name);
        auto const since = Clock::now();
        int const before = viewer.updates();
        {
            Connections open;
            row.misbehave(server.port(), open);
            EXPECT_LT(viewer.longestGapSince(since).count(), 1000);
        }
        EXPECT_GT(viewer.updates(), before);
        EXPECT_FALSE(viewer.failed());
        EXPECT_TRUE(server.alive()) << server.errors();
    }
    Viewer later(server.port(), {});
    EXPECT_TRUE(later.connected());
    EXPECT_TRUE(hx::test::eventually([&] { return later.updates() > 0; }));
}

} // namespace vnc_stall_test
