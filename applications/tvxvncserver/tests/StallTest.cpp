// No client holds up another: while one connection misbehaves, a watching viewer keeps getting
// updates of a window that changes every 20 ms, never more than a second apart, a new viewer gets
// in while the misbehaviour stands, and the server lives on and takes a new viewer afterwards.
#include "VncTestHarness.h"

#include <gtest/gtest.h>

// After GoogleTest: the server's X headers define None, a name GoogleTest uses.
#include "RfbServer.h"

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

// Holds each connection it made, and the threads that make more, until it goes.
struct Connections {
    std::vector<int> fds;
    std::vector<std::thread> threads;
    ~Connections()
    {
        joinThreads();
        for (int const fd : fds)
            close(fd);
    }
    void joinThreads()
    {
        for (std::thread& thread : threads)
            thread.join();
        threads.clear();
    }
};

struct StallCase {
    std::string name;
    // Starts the misbehaviour and returns while it stands: its connections stay open and its
    // threads run until the checks are done.
    std::function<void(int port, Connections&)> misbehave;
    // What the server has done to the misbehaving connections by the end of the case.
    std::function<void(Connections&)> afterwards = [](Connections&) {};
};

TEST_F(VncStall, AMisbehavingConnectionDelaysNoWatchingViewer)
{
    ASSERT_FALSE(mDisplay.name().empty()) << "Xvfb did not start";
    ChangingWindow changing(mDisplay.name());
    VncServerChild server(mDisplay.name());
    ASSERT_TRUE(server.listening()) << server.errors();
    Viewer viewer(server.port(), {});
    ASSERT_TRUE(viewer.connected());
    ASSERT_TRUE(hx::test::eventually([&] { return viewer.updates() > 10; })) << viewer.updates();

    std::vector<StallCase> const cases {
        { "a half-sent version",
            [](int port, Connections& open) {
                int const fd = connectTo(port);
                ASSERT_GE(fd, 0);
                open.fds.push_back(fd);
                ASSERT_TRUE(writeAll(fd, "RFB 003"));
            },
            [](Connections& open) {
                // The handshake is not waited for long: the server ends the connection.
                char ignored[64];
                while (readExact(open.fds[0], ignored, 1, 10000)) { }
                EXPECT_EQ(recv(open.fds[0], ignored, sizeof ignored, MSG_DONTWAIT), 0) << "the connection still stands";
            } },
        { "a reader that stops",
            [](int port, Connections& open) {
                int const fd = connectTo(port, 4096);
                ASSERT_GE(fd, 0);
                open.fds.push_back(fd);
                ASSERT_EQ(authenticate(fd, "secret12"), "");
                // Raw pixels, the whole picture (8 MB, more than the sockets hold) asked for again
                // and again at once, nothing read.
                std::string requests = std::string("\x02\x00\x00\x01\x00\x00\x00\x00", 8);
                for (int at = 0; at < 1000; ++at)
                    requests += std::string("\x03\x00\x00\x00\x00\x00\x07\x80\x04\x38", 10);
                ASSERT_TRUE(writeAll(fd, requests));
            } },
        { "300 idle connections",
            [](int port, Connections& open) {
                for (int at = 0; at < 300; ++at) {
                    int const fd = connectTo(port);
                    if (fd >= 0)
                        open.fds.push_back(fd);
                }
            } },
        { "100 connections waiting for their password",
            [](int port, Connections& open) {
                for (int at = 0; at < 100; ++at) {
                    int const fd = connectTo(port);
                    ASSERT_GE(fd, 0);
                    open.fds.push_back(fd);
                    char version[12];
                    uint8_t types[2];
                    unsigned char challenge[16];
                    ASSERT_TRUE(readExact(fd, version, sizeof version) && writeAll(fd, "RFB 003.008\n")
                        && readExact(fd, types, sizeof types) && writeAll(fd, std::string(1, '\2'))
                        && readExact(fd, challenge, sizeof challenge));
                }
            },
            [](Connections& open) {
                // They wait longer than the other steps, but still in the bounded places: the
                // oldest made room for the newer ones.
                size_t ended = 0;
                char ignored[64];
                for (int const fd : open.fds)
                    ended += recv(fd, ignored, sizeof ignored, MSG_DONTWAIT) == 0 ? 1 : 0;
                EXPECT_GE(ended, open.fds.size() - vncserver::RfbServer::cMaxHandshakes);
            } },
        { "2000 connection attempts",
            [](int port, Connections& open) {
                // From ten threads at once, half of them saying their version before they go.
                for (int thread = 0; thread < 10; ++thread) {
                    open.threads.emplace_back([port] {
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
            } },
    };
    for (StallCase const& row : cases) {
        SCOPED_TRACE(row.name);
        auto const since = Clock::now();
        int const before = viewer.updates();
        {
            Connections open;
            row.misbehave(server.port(), open);
            ASSERT_FALSE(HasFatalFailure());
            {
                // Nor is a new viewer kept out meanwhile.
                Viewer newcomer(server.port(), {});
                EXPECT_TRUE(newcomer.connected());
                EXPECT_TRUE(hx::test::eventually([&] { return newcomer.updates() > 0; }));
            }
            std::this_thread::sleep_until(since + std::chrono::seconds(3));
            row.afterwards(open);
            open.joinThreads();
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
