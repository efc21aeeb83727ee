// The local listener, the forwarder and the direct TCP backend, against real peers (socat).
#include "LoopThread.h"
#include "Peers.h"

#include "tunnel/AsioTcpSocketWrapper.h"
#include "tunnel/ConnectionForwarder.h"
#include "tunnel/Log.h"
#include "tunnel/TcpBackend.h"
#include "tunnel/TcpServer.h"

#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <netinet/tcp.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace tx {
namespace {

using namespace tx::test;

std::string sha256(std::string const& bytes)
{
    auto result = hx::test::runTool(
        { cPython, "-c", "import sys,hashlib; sys.stdout.write(hashlib.sha256(sys.stdin.buffer.read()).hexdigest())" },
        { .input = bytes });
    return result.out;
}

// Listener, forwarder and a backend on a loop thread: the tunnel client without its options.
class Forwarding {
public:
    using MakeBackend = std::function<std::unique_ptr<ConnectionBackend>(Context&)>;

    explicit Forwarding(MakeBackend const& makeBackend)
        : backend(makeBackend(loop.context))
        , server(loop.context)
        , forwarder(loop.context)
    {
        forwarder.setBackend(backend.get());
        forwarder.connectErrorCallback = [this](ErrorMessage const& e) { connectErrors.push_back(e); };
        ErrorMessage listened = server.listen("127.0.0.1", 0, [this](ErrorMessage const& e) {
            if (!e.isError())
                forwarder.add(std::make_shared<AsioTcpSocketWrapper>(server.nextPendingConnection()));
        });
        EXPECT_FALSE(listened.isError()) << listened;
        port = server.port();
        loop.start();
    }
    ~Forwarding() { loop.join(); }

    // Connects a client that the tunnel closes again; the connect errors reported so far.
    std::vector<ErrorMessage> refusedConnectionErrors()
    {
        int client = connectTo(port);
        EXPECT_GE(client, 0);
        EXPECT_EQ(readToEnd(client), "");
        ::close(client);
        return loop.call([this] { return connectErrors; });
    }

    size_t connections()
    {
        return loop.call([this] { return forwarder.connectionCount(); });
    }

    LoopThread loop;
    std::unique_ptr<ConnectionBackend> backend;
    TcpServer server;
    ConnectionForwarder forwarder;
    std::vector<ErrorMessage> connectErrors; // loop thread only
    int port = 0;
};

Forwarding::MakeBackend tcpTo(std::string const& host, int port)
{
    return [host, port](Context& context) { return std::make_unique<TcpBackend>(context, host, port); };
}

TEST(TcpServer, ListenFailures)
{
    Context context;
    TcpServer server(context);
    ErrorMessage byName = server.listen("localhost", 0, [](ErrorMessage const&) {});
    EXPECT_EQ(byName.code, error::ListenError);
    EXPECT_EQ(byName.message, "Invalid argument");

    TcpServer first(context);
    ASSERT_FALSE(first.listen("127.0.0.1", 0, [](ErrorMessage const&) {}).isError());
    TcpServer second(context);
    second.setEnableReuse(false);
    ErrorMessage busy = second.listen("127.0.0.1", first.port(), [](ErrorMessage const&) {});
    EXPECT_EQ(busy.code, error::ListenError);
    EXPECT_EQ(busy.message.rfind("bind: ", 0), 0u) << busy.message;
    EXPECT_EQ(first.address(), "127.0.0.1");

    ErrorMessage never = second.close();
    EXPECT_EQ(never.code, error::AcceptError);
    EXPECT_EQ(never.message, "Had not accepted");
    EXPECT_FALSE(first.close().isError());
}

TEST(ForwarderTcp, HalfCloseFromClientStillCarriesTheAnswer)
{
    Destination dest("EXEC:" + cPython + " " + peerScript("count_then_reply.py"));
    ASSERT_TRUE(dest.ready);
    int destPort = dest.port;
    Forwarding tunnel(tcpTo("127.0.0.1", destPort));

    std::mt19937 rng(5);
    std::string data = hx::test::randomBytes(rng, 300000);
    int client = connectTo(tunnel.port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(sendAll(client, data));
    ::shutdown(client, SHUT_WR);
    // The destination answers only after it saw all data and then the end of file.
    std::string answer = readToEnd(client);
    ::close(client);
    EXPECT_EQ(answer, "got 300000 " + sha256(data) + "\n");
    EXPECT_TRUE(hx::test::eventually([&] { return tunnel.connections() == 0; }, 10000));
}

// 200 connections opened at once are all taken in promptly, not after their handshakes' retries,
// and a client after them gets its echo in its normal time.
TEST(ForwarderTcp, ABurstOfHeldConnectionsOpensAtOnceAndTheNextIsServed)
{
    Destination dest("EXEC:cat");
    ASSERT_TRUE(dest.ready);
    Forwarding tunnel(tcpTo("127.0.0.1", dest.port));
    auto const started = std::chrono::steady_clock::now();
    auto const elapsedMs = [&started] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    };
    sockaddr_in entry {};
    entry.sin_family = AF_INET;
    entry.sin_port = htons(uint16_t(tunnel.port));
    entry.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<pollfd> held;
    for (int i = 0; i < 200; ++i) {
        int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        int const connected = ::connect(fd, reinterpret_cast<sockaddr const*>(&entry), sizeof entry);
        ASSERT_TRUE(connected == 0 || errno == EINPROGRESS) << std::strerror(errno);
        held.push_back(pollfd { fd, POLLOUT, 0 });
    }
    size_t open = 0;
    while (open < held.size() && elapsedMs() < 20000) {
        ::poll(held.data(), held.size(), 100);
        open = size_t(std::count_if(held.begin(), held.end(), [](pollfd const& p) { return p.revents & POLLOUT; }));
    }
    int64_t const openedMs = elapsedMs();
    EXPECT_EQ(open, held.size());
    EXPECT_LT(openedMs, 5000) << "the connections opened after " << openedMs << " ms";
    int const client = connectTo(tunnel.port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(sendAll(client, "ping\n"));
    EXPECT_EQ(readSome(client, 5), "ping\n");
    EXPECT_LT(elapsedMs() - openedMs, 5000) << "the echo came after " << elapsedMs() - openedMs << " ms";
    ::close(client);
    for (pollfd const& p : held)
        ::close(p.fd);
    EXPECT_TRUE(hx::test::eventually([&] { return tunnel.connections() == 0; }, 20000));
}

TEST(ForwarderTcp, LargeEchoBothWaysAtOnce)
{
    Destination dest("PIPE");
    ASSERT_TRUE(dest.ready);
    int destPort = dest.port;
    // A name goes through the lookup too.
    Forwarding tunnel(tcpTo("localhost", destPort));

    std::mt19937 rng(9);
    std::string data = hx::test::randomBytes(rng, 2 * 1024 * 1024);
    int client = connectTo(tunnel.port);
    ASSERT_GE(client, 0);
    std::thread writer([&] { sendAll(client, data); });
    std::string echoed = readSome(client, data.size());
    writer.join();
    EXPECT_TRUE(echoed == data) << echoed.size();
    EXPECT_EQ(tunnel.connections(), 1u);
    ::close(client);
    EXPECT_TRUE(hx::test::eventually([&] { return tunnel.connections() == 0; }, 10000));
}

TEST(ForwarderTcp, RefusedDestinationClosesTheLocalConnection)
{
    // The level is process-wide: a test run earlier in the same process may have raised it.
    setMinLogLevel(Debug);
    hx::test::TempDir dir;
    std::string logPath = (dir.path() / "log").string();
    ASSERT_TRUE(setLogfile(logPath));
    Forwarding tunnel(tcpTo("127.0.0.1", freePort()));

    auto errors = tunnel.refusedConnectionErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, error::ConnectError);
    EXPECT_EQ(tunnel.connections(), 0u);
    setLogfile("");
    EXPECT_NE(hx::test::readFile(logPath).find("Connect to destination failed for 1 Err 9"), std::string::npos);
}

TEST(ForwarderTcp, UnknownHostIsALookupError)
{
    Forwarding tunnel(tcpTo("no-such-host.invalid", 22));
    auto errors = tunnel.refusedConnectionErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, error::DnsLookupError);
    EXPECT_EQ(errors[0].message, "");
}

// A backend that never answers, so a connection stays in its connecting state.
class SilentBackend : public ConnectionBackend {
public:
    void connect(ConnectCallback callback) override { pending.push_back(std::move(callback)); }
    std::vector<ConnectCallback> pending;
};

TEST(ForwarderTcp, ConnectionTableDump)
{
    // The level is process-wide: a test run earlier in the same process may have raised it.
    setMinLogLevel(Debug);
    hx::test::TempDir dir;
    std::string logPath = (dir.path() / "log").string();
    ASSERT_TRUE(setLogfile(logPath));
    Forwarding tunnel([](Context&) { return std::make_unique<SilentBackend>(); });
    tunnel.loop.call([&] { tunnel.forwarder.dump(Notice); });
    int client = connectTo(tunnel.port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(hx::test::eventually([&] { return tunnel.connections() == 1; }, 10000));
    tunnel.loop.call([&] { tunnel.forwarder.dump(7); });
    tunnel.loop.call([&] { tunnel.forwarder.shutdown(); });
    EXPECT_EQ(readToEnd(client), "");
    ::close(client);
    setLogfile("");

    std::string log = hx::test::readFile(logPath);
    EXPECT_NE(log.find("[Notice][ConnectionForwarder.cpp:"), std::string::npos);
    EXPECT_NE(log.find("] No forwarded connections\n"), std::string::npos);
    EXPECT_NE(log.find("] \n\tConnection Table\n\t1 fromEof: 0 destEof: 0\n\t  from: tcp (open=1)\n"
                       "\t  dest: no destination yet\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("[ Debug][ConnectionForwarder.cpp:"), std::string::npos) << "dump(7) logs at Debug";
    EXPECT_NE(log.find("Finished connection 1 caused by Err 5 Aborted by user"), std::string::npos);
}

TEST(AsioTcpSocketWrapper, EndOfFileAndDoubleClose)
{
    Destination dest("SYSTEM:echo hi");
    ASSERT_TRUE(dest.ready);
    int destPort = dest.port;
    Context context;
    TcpBackend backend(context, "127.0.0.1", destPort);
    SocketPtr socket;
    backend.connect([&](ErrorMessage const& e, SocketPtr const& s) {
        EXPECT_FALSE(e.isError()) << e;
        socket = s;
    });
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            context.run(20);
            return socket != nullptr;
        },
        10000));

    std::string received;
    ErrorMessage last;
    std::function<void()> readMore = [&] {
        socket->read(-1, [&](ErrorMessage const& e, ByteArrayPtr const& data) {
            last = e;
            received.append(data->begin(), data->end());
            if (!e.isError())
                readMore();
        });
    };
    readMore();
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            context.run(20);
            return last.isError();
        },
        10000));
    EXPECT_EQ(received, "hi\n");
    EXPECT_EQ(last.code, error::EndOfFile);
    EXPECT_EQ(last.message, "End of file");

    int closed = 0;
    socket->close([&](ErrorMessage const& e) { closed += e.isError() ? 100 : 1; });
    EXPECT_EQ(closed, 0) << "close answers later, never inline";
    socket->close([&](ErrorMessage const& e) { closed += e.isError() ? 100 : 1; });
    context.run(50);
    EXPECT_EQ(closed, 2);
    std::ostringstream text;
    socket->dumpDebug(text);
    EXPECT_EQ(text.str(), "tcp (open=0)");
}

// Both ends the tunnel client holds, the local client's and the backend's, carry mostly small
// interactive writes, which must not wait for the peer's delayed acknowledgement.
TEST(AsioTcpSocketWrapper, SmallWritesLeaveAtOnce)
{
    Context context;
    boost::asio::ip::tcp::acceptor acceptor(
        context.ioService(), boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    boost::asio::ip::tcp::socket connected(context.ioService());
    connected.connect(acceptor.local_endpoint());
    int const fd = connected.native_handle();
    int before = -1;
    socklen_t size = sizeof before;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &before, &size), 0);
    EXPECT_EQ(before, 0) << "a fresh socket waits";
    AsioTcpSocketWrapper wrapped(std::move(connected));
    int after = 0;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &after, &size), 0);
    EXPECT_NE(after, 0);
}

} // namespace
} // namespace tx
