#include "hx_test/Peers.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

// A loopback TCP socket bound to a free port, listening or not; closed at the end.
struct BoundSocket {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    BoundSocket()
    {
        for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
            int const candidate = hx::test::freePort();
            if (hx::test::detail::bindsOnLoopback(fd, candidate))
                port = candidate;
        }
    }
    ~BoundSocket() { ::close(fd); }
};

} // namespace

TEST(PortListens, SeesOnlyAListeningSocketAndTakesNoConnection)
{
    BoundSocket socket;
    ASSERT_NE(socket.port, 0);
    EXPECT_FALSE(hx::test::portListens(socket.port)) << "bound, not yet listening";

    ASSERT_EQ(::listen(socket.fd, 4), 0);
    EXPECT_TRUE(hx::test::portListens(socket.port));

    // Nothing connected: a peer that accepts once still has its one connection to give.
    ::fcntl(socket.fd, F_SETFL, O_NONBLOCK);
    EXPECT_EQ(::accept(socket.fd, nullptr, nullptr), -1);
    EXPECT_EQ(errno, EAGAIN);
}

TEST(PortListens, ForgetsAClosedListener)
{
    int port = 0;
    {
        BoundSocket socket;
        ASSERT_NE(socket.port, 0);
        ASSERT_EQ(::listen(socket.fd, 4), 0);
        port = socket.port;
        ASSERT_TRUE(hx::test::portListens(port));
    }
    EXPECT_FALSE(hx::test::portListens(port));
}
