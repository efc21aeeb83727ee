// The checks of the sockets a child would get: a socket pair opened without close-on-exec is seen
// by its flag and held by a child that QProcess starts, one opened with it by neither.
#include "hx_test/InheritedSockets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Of `fds`, those that are one of the pair's ends, in order.
std::vector<int> endsAmong(std::vector<int> fds, int const (&ends)[2])
{
    std::erase_if(fds, [&](int fd) { return fd != ends[0] && fd != ends[1]; });
    std::sort(fds.begin(), fds.end());
    return fds;
}

TEST(InheritedSockets, AQtChildHoldsExactlyTheSocketsWithoutCloseOnExec)
{
    for (bool const closeOnExec : { false, true }) {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | (closeOnExec ? SOCK_CLOEXEC : 0), 0, ends), 0);
        std::vector<int> const expected = closeOnExec ? std::vector<int> {} : endsAmong({ ends[0], ends[1] }, ends);
        EXPECT_EQ(endsAmong(hx::test::socketsChildrenInherit(), ends), expected) << closeOnExec;
        EXPECT_EQ(endsAmong(hx::test::socketsAQtChildHolds(), ends), expected) << closeOnExec;
        ::close(ends[0]);
        ::close(ends[1]);
    }
}

} // namespace
