#include "threading/unix/unix_tools.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace hx::threading::unix_tools;

namespace {

// A TCP socket bound to 127.0.0.1 on a port the system chose; listening when asked.
struct BoundSocket {
    int handle = socket(AF_INET, SOCK_STREAM, 0);
    int port = -1;
    explicit BoundSocket(bool listening)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(address.sin_port);
        if (listening) {
            EXPECT_EQ(listen(handle, 1), 0);
        }
    }
    ~BoundSocket() { close(handle); }
};

TEST(UnixTools, TemporaryFileHoldsExactlyTheContentForTheOwnerOnly)
{
    hx::test::TempDir dir;
    std::string const content("key\0with\nbytes\xff", 15);
    std::string pattern = dir.dir() + "key_XXXXXX";
    EXPECT_EQ(generateTemporaryWithGivenContent(pattern.data(), content.data(), content.size()), hx::NoError);
    EXPECT_EQ(pattern.find("XXXXXX"), std::string::npos);
    EXPECT_EQ(hx::test::readFile(pattern), content);
    struct stat status { };
    ASSERT_EQ(stat(pattern.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    std::string second = dir.dir() + "key_XXXXXX";
    EXPECT_EQ(generateTemporaryWithGivenContent(second.data(), content.data(), content.size()), hx::NoError);
    EXPECT_NE(second, pattern);

    for (std::string bad : { dir.dir() + "missing/key_XXXXXX", dir.dir() + "no_placeholder" }) {
        EXPECT_EQ(generateTemporaryWithGivenContent(bad.data(), "x", 1), hx::hx_CouldNotCreateFile) << bad;
        EXPECT_EQ(randomFilename(bad.data()), hx::hx_CouldNotCreateFile) << bad;
    }
}

TEST(UnixTools, RandomFilenameLeavesNoFile)
{
    hx::test::TempDir dir;
    std::string pattern = dir.dir() + "pid_XXXXXX";
    EXPECT_EQ(randomFilename(pattern.data()), hx::NoError);
    EXPECT_EQ(pattern.find("XXXXXX"), std::string::npos);
    EXPECT_TRUE(pattern.starts_with(dir.dir() + "pid_"));
    EXPECT_FALSE(std::filesystem::exists(pattern));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(UnixTools, NextFreePort)
{
    BoundSocket taken(false);
    EXPECT_EQ(findNextIpv4ListeningPort(taken.port, taken.port), -1);
    EXPECT_EQ(findNextIpv4ListeningPort(taken.port, taken.port + 1), -1);
    int next = findNextIpv4ListeningPort(taken.port, taken.port + 50);
    EXPECT_GT(next, taken.port);
    EXPECT_LT(next, taken.port + 50);
    // Port 0 would be any port at all; it is never the answer.
    EXPECT_GT(findNextIpv4ListeningPort(0, taken.port), 0);
    EXPECT_EQ(findNextIpv4ListeningPort(-10, 1), -1);
}

TEST(UnixTools, ListenerExists)
{
    BoundSocket listening(true);
    EXPECT_TRUE(ipv4ListenerExists(listening.port));
    BoundSocket bound(false);
    EXPECT_FALSE(ipv4ListenerExists(bound.port));
    EXPECT_FALSE(ipv4ListenerExists(0));
    EXPECT_FALSE(ipv4ListenerExists(70000));
}

// The server asked after is a child that would take a connection for a client and complain when
// it closed at once ("key exchange failed" on the program's standard error): nothing may reach it.
TEST(UnixTools, ListenerIsFoundWithoutConnectingToIt)
{
    struct Case {
        char const* what;
        uint32_t address;
    } const cases[] = { { "on the loopback address", INADDR_LOOPBACK }, { "on every address", INADDR_ANY } };
    for (Case const& c : cases) {
        int const handle = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(c.address);
        socklen_t length = sizeof address;
        ASSERT_EQ(bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << c.what;
        ASSERT_EQ(getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length), 0) << c.what;
        ASSERT_EQ(listen(handle, 1), 0) << c.what;
        EXPECT_TRUE(ipv4ListenerExists(ntohs(address.sin_port))) << c.what;
        pollfd waiting { handle, POLLIN, 0 };
        EXPECT_EQ(poll(&waiting, 1, 0), 0) << c.what << ": a connection waits to be taken";
        close(handle);
    }
}

// A process `levels` forks below the test that listens on a port of its own until killed, in a
// process group of its first fork (`pid`); the port comes back through a pipe.
struct ListeningChild {
    pid_t pid = -1;
    int port = 0;
    explicit ListeningChild(int levels)
    {
        int pipe[2];
        if (::pipe(pipe) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            for (int level = 1; level < levels; ++level)
                if (::fork() != 0) {
                    ::pause();
                    ::_exit(0);
                }
            BoundSocket listening(true);
            ssize_t const written = ::write(pipe[1], &listening.port, sizeof listening.port);
            ::pause();
            ::_exit(written == sizeof listening.port ? 0 : 1);
        }
        ::close(pipe[1]);
        if (::read(pipe[0], &port, sizeof port) != sizeof port)
            port = 0;
        ::close(pipe[0]);
    }
    ~ListeningChild()
    {
        if (pid > 0) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// A server child's listener counts for that child alone: another program that took the port after
// the look for a free one does not pass for it.
TEST(UnixTools, ListenerOfAProcessIsItsOwnOrOneBelowIt)
{
    ListeningChild child(1);
    ListeningChild grandchild(2);
    ListeningChild other(1);
    // Made after the forks, so that no child holds it too.
    BoundSocket own(true);
    EXPECT_TRUE(ipv4ListenerOf(own.port, ::getpid()));
    ASSERT_GT(child.port, 0);
    ASSERT_GT(grandchild.port, 0);
    ASSERT_GT(other.port, 0);
    EXPECT_TRUE(ipv4ListenerOf(child.port, child.pid));
    EXPECT_TRUE(ipv4ListenerOf(grandchild.port, grandchild.pid)) << "held below the child";
    EXPECT_FALSE(ipv4ListenerOf(child.port, other.pid)) << "another process's listener";
    EXPECT_FALSE(ipv4ListenerOf(own.port, child.pid)) << "its parent's listener";
    EXPECT_TRUE(ipv4ListenerExists(child.port));
    BoundSocket bound(false);
    EXPECT_FALSE(ipv4ListenerOf(bound.port, ::getpid())) << "bound, not listening";
    EXPECT_FALSE(ipv4ListenerOf(own.port, 0));
}

TEST(UnixTools, SocketExists)
{
    hx::test::TempDir dir;
    std::string path = dir.dir() + "control";
    int handle = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(socketExists(path));
    close(handle);

    hx::test::writeFile(dir.path() / "plain", "x");
    EXPECT_FALSE(socketExists(dir.dir() + "plain"));
    EXPECT_FALSE(socketExists(dir.dir()));
    EXPECT_FALSE(socketExists(dir.dir() + "missing"));
}

} // namespace
