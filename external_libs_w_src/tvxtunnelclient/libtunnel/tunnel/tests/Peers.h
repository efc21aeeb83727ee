// Real peers for the tunnel client tests: child programs from Debian packages or the python
// scripts in peers/, started from an argument vector on loopback and ended with the test; plain
// blocking TCP clients with time limits; the application run on a thread of its own. Free ports
// and the authenticating squid are those of every library's tests (hx_test/Peers.h).
#pragma once

#include "tunnel/Log.h"
#include "tunnel/TunnelClientApp.h"

#include "hx_test/Peers.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tx::test {

inline std::string peerScript(std::string const& name)
{
    return std::string(HX_TEST_SOURCE_DIR) + "/peers/" + name;
}

using hx::test::cPython;
using hx::test::freePort;
using hx::test::Squid;

// A connected blocking socket to 127.0.0.1:port, or -1. Reads and writes time out after 30 s.
inline int connectTo(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit { 10, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool waitForPort(int port, int ms = 30000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        int fd = connectTo(port);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

inline bool sendAll(int fd, std::string const& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Everything until the peer ends its direction, an error, or the 30 s read limit.
inline std::string readToEnd(int fd)
{
    std::string out;
    char chunk[65536];
    ssize_t n;
    while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
        out.append(chunk, size_t(n));
    return out;
}

// Exactly n bytes unless the peer ends, fails or the read limit passes first.
inline std::string readSome(int fd, size_t n)
{
    std::string out;
    char chunk[65536];
    while (out.size() < n) {
        ssize_t got = ::recv(fd, chunk, std::min(sizeof chunk, n - out.size()), 0);
        if (got <= 0)
            break;
        out.append(chunk, size_t(got));
    }
    return out;
}

// A child program, ended with SIGTERM and reaped when the object goes. With readPort, its first
// output line "PORT <n>" gives the port it listens on.
class Peer {
public:
    explicit Peer(std::vector<std::string> const& argv, bool readPort = false)
    {
        int out[2] = { -1, -1 };
        if (readPort && ::pipe(out) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            if (readPort) {
                ::dup2(out[1], 1);
                ::close(out[0]);
                ::close(out[1]);
            }
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            if (!readPort)
                ::dup2(null, 1);
            ::close(null);
            // Nothing of the test process leaks into the child.
            ::close_range(3, ~0u, 0);
            std::vector<char*> args;
            for (auto const& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        if (!readPort)
            return;
        ::close(out[1]);
        std::string line;
        pollfd p { out[0], POLLIN, 0 };
        while (line.find('\n') == std::string::npos && ::poll(&p, 1, 60000) > 0) {
            char c[64];
            ssize_t n = ::read(out[0], c, sizeof c);
            if (n <= 0)
                break;
            line.append(c, size_t(n));
        }
        ::close(out[0]);
        if (line.rfind("PORT ", 0) == 0)
            mPort = std::stoi(line.substr(5));
    }
    ~Peer()
    {
        if (mPid <= 0)
            return;
        ::kill(mPid, SIGTERM);
        int status = 0;
        ::waitpid(mPid, &status, 0);
    }
    Peer(Peer const&) = delete;
    Peer& operator=(Peer const&) = delete;

    int port() const { return mPort; }
    pid_t pid() const { return mPid; }

private:
    pid_t mPid = -1;
    int mPort = 0;
};

// socat listening on port, every connection to a fresh copy of the command (or an echo).
inline std::vector<std::string> socatListener(int port, std::string const& target)
{
    return { "socat", "-t", "30", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork", target };
}

// socat on a free loopback port, every connection to a fresh copy of target; ready once it listens.
class Destination {
public:
    explicit Destination(std::string const& target)
        : port(freePort())
        , mPeer(socatListener(port, target))
        , ready(waitForPort(port))
    {
    }

    int const port;

private:
    Peer mPeer;

public:
    bool const ready;
};

// The application running on a thread of its own.
class RunningApp {
public:
    explicit RunningApp(std::vector<std::string> const& words) { configError = app.initConfiguration(words); }
    ~RunningApp()
    {
        if (mThread.joinable()) {
            stop(TunnelClientApp::ExitDisconnectByUser);
            mThread.join();
        }
    }

    // Starts the run; true once it listens.
    bool start()
    {
        std::promise<void> started;
        auto listening = started.get_future();
        std::promise<int> done;
        mResult = done.get_future();
        mThread = std::thread([this, started = std::move(started), done = std::move(done)]() mutable {
            int result = app.run([this, &started] {
                mPort = app.listenPort();
                started.set_value();
            });
            done.set_value(result);
        });
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (listening.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready)
                return true;
            if (mResult.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready)
                return false;
        }
        return false;
    }

    void stop(TunnelClientApp::ReturnValues value)
    {
        app.context().post([this, value] { app.stop(value); });
    }

    // The run's result, or -1 when it has not ended within ms.
    int result(int ms = 20000)
    {
        if (mResult.wait_for(std::chrono::milliseconds(ms)) != std::future_status::ready)
            return -1;
        mThread.join();
        return mResult.get();
    }

    int port() const { return mPort; }

    TunnelClientApp app;
    ErrorMessage configError;

private:
    std::thread mThread;
    std::future<int> mResult;
    std::atomic<int> mPort { 0 };
};

} // namespace tx::test
