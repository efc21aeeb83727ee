// Outside programs of the network tests (socat, microsocks, sshd, ssh, squid, python3) started from
// an argument vector on loopback and stopped at the end, scripted python peers, an authenticating
// squid, and free loopback ports.
#pragma once

#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"
#include "threading/unix/Spawn.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace hx::test {

// 127.0.0.1:`port`, for bind and connect.
inline sockaddr_in loopbackAddress(uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

namespace detail {

inline bool bindsOnLoopback(int fd, int port)
{
    sockaddr_in const address = loopbackAddress(static_cast<uint16_t>(port));
    return bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address) == 0;
}

} // namespace detail

// A port that was free a moment ago on 127.0.0.1. Drawn between the program's own fixed ports
// (up to 20000) and the kernel's ephemeral range: every outgoing connection of the tests beside
// takes a port from that range, and under load one took a port handed out here before its
// server was listening.
inline int freePort()
{
    int ephemeralLow = 0;
    if (FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(range, "%d", &ephemeralLow) != 1)
            ephemeralLow = 0;
        std::fclose(range);
    }
    constexpr int cLowest = 21000;
    thread_local std::mt19937 draw(std::random_device {}());
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    for (int attempt = 0; attempt < 100 && ephemeralLow > cLowest + 100 && port == 0; ++attempt) {
        int const candidate = std::uniform_int_distribution<int>(cLowest, ephemeralLow - 1)(draw);
        if (detail::bindsOnLoopback(fd, candidate))
            port = candidate;
    }
    if (port == 0 && detail::bindsOnLoopback(fd, 0)) {
        sockaddr_in address {};
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

inline bool portAccepts(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in const address = loopbackAddress(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// True when a socket of this network namespace listens on 127.0.0.1:port, read from /proc/net/tcp
// without connecting: a peer that takes a single connection (socat without fork) keeps it.
inline bool portListens(int port)
{
    std::ifstream table("/proc/net/tcp");
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", static_cast<unsigned>(port));
    std::string slot, local, remote, state;
    std::string rest;
    std::getline(table, rest);
    while (table >> slot >> local >> remote >> state && std::getline(table, rest))
        if (local == wanted && state == "0A")
            return true;
    return false;
}

// True once 127.0.0.1:port accepts a connection, within `ms`.
inline bool waitForPort(int port, int ms = 10000)
{
    return eventually([port] { return portAccepts(port); }, ms);
}

// The system's python, by its path: a version manager's wrapper first on PATH took 20 s to start
// under load.
inline std::string const cPython = "/usr/bin/python3";

// A peer scripted in python: `body` runs with `listener` listening on 127.0.0.1:port (json, socket
// and sys imported); `arguments` follow the port in sys.argv.
inline std::vector<std::string> pythonPeer(int port, std::string const& body, std::vector<std::string> arguments = {})
{
    std::vector<std::string> argv { cPython, "-c",
        "import json, socket, sys\n"
        "listener = socket.socket()\n"
        "listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
        "listener.bind(('127.0.0.1', int(sys.argv[1])))\n"
        "listener.listen(5)\n"
            + body,
        std::to_string(port) };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

// A peer that accepts connections on the port one after the other, sends each the bytes of
// `answerFile` at once, then reads until that connection is closed on it (at most 20 s): a scripted
// server for answers that no packaged server gives. A readiness probe is just one more connection.
inline std::vector<std::string> answeringPeer(int port, std::string const& answerFile)
{
    return pythonPeer(port,
        "while True:\n"
        "    peer, _ = listener.accept()\n"
        "    peer.settimeout(20)\n"
        "    try:\n"
        "        peer.sendall(open(sys.argv[2], 'rb').read())\n"
        "        while peer.recv(4096):\n"
        "            pass\n"
        "    except OSError:\n"
        "        pass\n"
        "    peer.close()\n",
        { answerFile });
}

// An outside program started without a shell; terminated and reaped at the end.
class Peer {
public:
    explicit Peer(std::vector<std::string> argv)
    {
        std::vector<char*> args;
        for (std::string& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        // The child starts with no blocked signals and default handlers, whatever this thread has,
        // so SIGTERM ends it at once.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        if (posix_spawnp(&mPid, args[0], nullptr, &attributes, args.data(), environ) != 0)
            mPid = -1;
        posix_spawnattr_destroy(&attributes);
    }
    ~Peer() { stop(); }
    Peer(Peer const&) = delete;
    Peer& operator=(Peer const&) = delete;

    bool started() const { return mPid > 0; }
    pid_t pid() const { return mPid; }
    void stop()
    {
        if (mPid <= 0)
            return;
        endChild(mPid);
        mPid = -1;
    }
    // Waits (bounded) for the program to end by itself.
    bool exited(int ms)
    {
        int status = 0;
        bool done = threading::unix_tools::awaitExit(mPid, std::chrono::milliseconds(ms))
            && waitpid(mPid, &status, WNOHANG) == mPid;
        if (done)
            mPid = -1;
        return done;
    }

private:
    pid_t mPid = -1;
};

// squid on 127.0.0.1 with Basic authentication for user "bob", password "secret", or the login
// given. With `hosts` (lines of a hosts file), squid resolves names from those alone.
class Squid {
public:
    explicit Squid(
        std::string const& hosts = {}, std::string const& user = "bob", std::string const& password = "secret")
        : mPort(freePort())
    {
        // squid started as root works as the "proxy" user: its folder becomes that user's.
        if (::geteuid() == 0) {
            passwd const* user = ::getpwnam("proxy");
            EXPECT_TRUE(user != nullptr && ::chown(mDir.path().c_str(), user->pw_uid, user->pw_gid) == 0);
        }
        ToolResult hash = runTool({ "openssl", "passwd", "-apr1", password });
        writeFile(mDir.path() / "passwd", user + ":" + hash.out);
        std::filesystem::permissions(mDir.path() / "passwd", std::filesystem::perms(0644));
        std::string config;
        if (!hosts.empty()) {
            writeFile(mDir.path() / "hosts", hosts);
            config += "hosts_file " + (mDir.path() / "hosts").string() + "\n";
        }
        // No ICMP helper: squid's pinger outlives squid's end on SIGTERM.
        writeFile(mDir.path() / "squid.conf",
            config + "http_port 127.0.0.1:" + std::to_string(mPort)
                + "\npid_filename none\npinger_enable off\ncache deny all\ncache_log /dev/null\naccess_log stdio:"
                + (mDir.path() / "access.log").string()
                + "\nshutdown_lifetime 0 seconds\nauth_param basic program /usr/lib/squid/basic_ncsa_auth "
                + (mDir.path() / "passwd").string()
                + "\nauth_param basic realm test\nacl authed proxy_auth REQUIRED\n"
                  "http_access allow authed\nhttp_access deny all\n");
        mPeer = std::make_unique<Peer>(
            std::vector<std::string> { "squid", "-N", "-f", (mDir.path() / "squid.conf").string() });
        mReady = waitForPort(mPort, 20000);
    }
    bool ready() const { return mReady; }
    int port() const { return mPort; }
    // The proxy's address with a login ("user:password"), as a proxy option takes it.
    std::string url(std::string const& login) const { return login + "@127.0.0.1:" + std::to_string(mPort); }
    std::string accessLog() const { return readFile(mDir.path() / "access.log"); }

private:
    // Below /tmp whatever TMPDIR holds: squid's configuration splits its values at blanks.
    TempDir mDir { "/tmp" };
    int mPort;
    std::unique_ptr<Peer> mPeer;
    bool mReady = false;
};

} // namespace hx::test
