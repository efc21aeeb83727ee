// Helpers of the transport tests: a started thread object to own factories, outside programs
// (socat, microsocks, sshd, ssh, python3) started from an argument vector on loopback and stopped at
// the end, free ephemeral ports, and a top layer that records what reaches the top of a stack.
#pragma once

#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"

#include "delegate/Task.h"
#include "threading/ThreadObj.h"
#include "transport/Channels/TransportLayer.h"
#include "transport/Url.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace hx::test {

// A started thread object with a queue; finished at the end of its scope.
class OwnerThread : public threading::ThreadObj {
public:
    OwnerThread()
        : ThreadObj("transport test owner", false, true)
    {
        Start();
    }
    ~OwnerThread() override { FinishThread(); }

    // Runs `body` on this thread and waits (bounded) until it has run.
    void run(std::function<void()> body)
    {
        SmartPtr<threading::CountableEvent> done(new threading::CountableEvent(1));
        post(new delegate::FunctorBox<std::function<void()>>(std::move(body), nullptr, done));
        ASSERT_EQ(threading::WaitForObject(done, 30000), threading::EVENT(1)) << "owner thread did not run the task";
    }
};

// The URL of a port on 127.0.0.1.
inline sl::Url loopback(int port)
{
    return sl::Url::createFromServerAndPort("127.0.0.1", static_cast<unsigned>(port));
}

// A port that was free a moment ago on 127.0.0.1.
inline int freePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

inline bool portAccepts(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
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
    void stop()
    {
        if (mPid <= 0)
            return;
        kill(mPid, SIGTERM);
        int status = 0;
        // Bounded: a peer that ignores SIGTERM is killed.
        for (int i = 0; i < 200 && waitpid(mPid, &status, WNOHANG) == 0; ++i)
            sleepMs(10);
        if (waitpid(mPid, &status, WNOHANG) == 0) {
            kill(mPid, SIGKILL);
            waitpid(mPid, &status, 0);
        }
        mPid = -1;
    }
    // Waits (bounded) for the program to end by itself.
    bool exited(int ms)
    {
        int status = 0;
        bool done = eventually([&] { return waitpid(mPid, &status, WNOHANG) == mPid; }, ms);
        if (done)
            mPid = -1;
        return done;
    }

private:
    pid_t mPid = -1;
};

// The top of a test stack: records the bytes that reach it and the closure, for any thread to read.
class RecordingTop : public sl::TransportLayer {
public:
    void onReadable() override
    {
        hx::mem::MemoryAtomList bytes;
        mLower->readAll(&bytes);
        std::string text(bytes.size(), '\0');
        bytes.pop_front(text.data(), bytes.size());
        std::lock_guard lock(mMutex);
        mBytes += text;
    }
    void onClose(hx::ErrorID reason) override
    {
        std::lock_guard lock(mMutex);
        mCloseReasons.push_back(reason);
    }
    std::string bytes()
    {
        std::lock_guard lock(mMutex);
        return mBytes;
    }
    std::vector<hx::ErrorID> closeReasons()
    {
        std::lock_guard lock(mMutex);
        return mCloseReasons;
    }

private:
    std::mutex mMutex;
    std::string mBytes;
    std::vector<hx::ErrorID> mCloseReasons;
};

// The outcome of an opening, filled on the transport thread and read by the test.
struct Outcome {
    void succeed()
    {
        std::lock_guard lock(mMutex);
        ++mSuccesses;
    }
    void fail(hx::ErrorID error)
    {
        std::lock_guard lock(mMutex);
        mErrors.push_back(error);
    }
    int successes()
    {
        std::lock_guard lock(mMutex);
        return mSuccesses;
    }
    std::vector<hx::ErrorID> errors()
    {
        std::lock_guard lock(mMutex);
        return mErrors;
    }
    bool decided()
    {
        return eventually([this] { return successes() + static_cast<int>(errors().size()) > 0; });
    }

    std::mutex mMutex;
    int mSuccesses = 0;
    std::vector<hx::ErrorID> mErrors;
};

} // namespace hx::test

#include "transport/Channels/TransportEndpointFactoryBase.h"

#include <future>

namespace hx::test {

// Connects to a loopback port, retrying while the peer program is still starting (bounded), and
// runs `onSocket` with the connected socket on the transport thread. False when it never connected.
inline bool connectWhenReady(sl::TransportEndpointFactoryBase& factory, int port,
    std::function<void(boost::asio::ip::tcp::socket*)> const& onSocket, int ms = 10000)
{
    factory.tryCreateTcpIpConnector();
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        auto connected = std::make_shared<std::promise<bool>>();
        std::future<bool> result = connected->get_future();
        factory.connector()->connect(
            loopback(port),
            [connected, onSocket](boost::asio::ip::tcp::socket* socket) {
                onSocket(socket);
                connected->set_value(true);
            },
            [connected](hx::ErrorID) { connected->set_value(false); });
        if (result.wait_for(std::chrono::seconds(15)) == std::future_status::ready && result.get())
            return true;
        sleepMs(50);
    }
    return false;
}

// Runs `body` on the factory's transport thread and waits (bounded) until it has run.
inline void runOnTransport(sl::TransportEndpointFactoryBase& factory, std::function<void()> body)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    factory.post2AsioContext(new delegate::FunctorBox<std::function<void()>>([body, done] {
        body();
        done->set_value();
    }));
    ASSERT_EQ(ran.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "transport thread did not run the task";
}

} // namespace hx::test

namespace hx::test {

// A peer that accepts connections on the port one after the other, sends each the bytes of
// `answerFile` at once, then reads until that connection is closed on it (at most 20 s): a scripted
// server for answers that no packaged server gives. A readiness probe is just one more connection.
inline std::vector<std::string> answeringPeer(int port, std::string const& answerFile)
{
    return { "/usr/bin/python3", "-c",
        "import socket, sys\n"
        "listener = socket.socket()\n"
        "listener.bind(('127.0.0.1', int(sys.argv[1])))\n"
        "listener.listen(5)\n"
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
        std::to_string(port), answerFile };
}

// The local stand-in of the service's servers, run from its script in a folder of its own with
// every port free; stopped at the end. `settings` holds its devserver.env.
class DevServer {
public:
    // `extra` environment settings (say, DEVSERVER_HOST) apply to the start.
    explicit DevServer(std::vector<std::pair<std::string, std::string>> const& extra = {})
    {
        std::vector<std::unique_ptr<ScopedEnv>> ports;
        for (char const* name : { "DEVSERVER_SSH_PORT", "DEVSERVER_RPC_PORT", "DEVSERVER_WEB_PORT",
                 "DEVSERVER_HTTP_PORT", "DEVSERVER_HTTPS_PORT", "DEVSERVER_RELAY_PORT" })
            ports.push_back(std::make_unique<ScopedEnv>(name, "0"));
        for (auto const& [name, value] : extra)
            ports.push_back(std::make_unique<ScopedEnv>(name.c_str(), value.c_str()));
        ToolResult started = script("start");
        EXPECT_EQ(started.status, 0) << started.out;
        std::istringstream lines(readFile(mDir.path() / "devserver.env"));
        for (std::string line; std::getline(lines, line);) {
            size_t equals = line.find('=');
            if (equals != std::string::npos)
                settings[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    // Also after a failed start: the script stops whatever of it did start.
    ~DevServer() { script("stop"); }
    DevServer(DevServer const&) = delete;
    DevServer& operator=(DevServer const&) = delete;

    std::map<std::string, std::string> settings;

private:
    ToolResult script(char const* verb)
    {
        ScopedEnv dir("DEVSERVER_DIR", mDir.dir().c_str());
        // The script is found from the test's source folder upwards.
        std::filesystem::path folder = HX_TEST_SOURCE_DIR;
        while (!std::filesystem::exists(folder / "scripts/devserver.sh") && folder.has_relative_path())
            folder = folder.parent_path();
        std::string script = (folder / "scripts/devserver.sh").string();
        return runTool({ "bash", script, verb }, { .errorsToOut = true, .deadline = std::chrono::milliseconds(60000) });
    }

    TempDir mDir;
};

} // namespace hx::test
