// The HTTP POST tunnel backend and socket: the request forms, the connect answer, and whole
// connections through the python tunnel server of peers/tunnel_server.py to socat destinations.
#include "Peers.h"

#include "tunnel/HttpContext.h"
#include "tunnel/TvxTunnelPostBackend.h"
#include "tunnel/TvxTunnelPostSocket.h"

#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

namespace tx {
namespace {

using namespace tx::test;

std::string bytes(ByteArrayPtr const& body)
{
    return std::string(body->begin(), body->end());
}

TEST(TvxPostRequests, WireForms)
{
    HttpContext::Request connect;
    TvxTunnelPostBackend::formatConnectRequest("http://gw/", "dest.example", 22, connect);
    EXPECT_EQ(connect.url, "http://gw//connect.cgi");
    EXPECT_EQ(connect.method, 1);
    EXPECT_TRUE(connect.freshConnect);
    EXPECT_EQ(connect.timeout, 0);
    EXPECT_EQ(bytes(connect.body),
        std::string("\x01"
                    "dest.example:22\x00",
            17));
    EXPECT_EQ(connect.headers,
        (std::map<std::string, std::string> { { "Content-Type", "application/octet-stream" }, { "Expect", "" } }));

    HttpContext::Request negative;
    TvxTunnelPostBackend::formatConnectRequest("http://gw", "h", -1, negative);
    EXPECT_EQ(bytes(negative.body), std::string("\x01h:-1\x00", 6));

    HttpContext::Request transfer;
    TvxTunnelPostBackend::formatTransferRequest("https://gw:443", 7, transfer);
    EXPECT_EQ(transfer.url, "https://gw:443/transfer.cgi");
    EXPECT_FALSE(transfer.freshConnect);
    EXPECT_EQ(bytes(transfer.body), std::string("\x01\x07\x00\x00\x00\x00", 6));
    EXPECT_EQ(transfer.headers.at("Expect"), "");

    HttpContext::Request close;
    TvxTunnelPostBackend::formatCloseRequest("http://gw", 0xFFFFFFFEu, close);
    EXPECT_EQ(close.url, "http://gw/close.cgi");
    EXPECT_EQ(bytes(close.body), std::string("\x01\xfe\xff\xff\xff\x00", 6));
    EXPECT_EQ(close.headers,
        (std::map<std::string, std::string> {
            { "Connection", "Close" }, { "Content-Type", "application/octet-stream" } }));
}

TEST(TvxPostRequests, ConnectAnswers)
{
    struct Case {
        std::string body;
        error::Error code;
        std::string message;
        uint32_t handle;
    };
    Case const cases[] = {
        { "OK 7", error::NoError, "", 7 },
        { "OK 12\r\n", error::NoError, "", 12 },
        { "OK 4294967295", error::NoError, "", 4294967295u },
        { "OK +5", error::NoError, "", 5 },
        { "OK -1", error::NoError, "", 4294967295u },
        { "OK 9 extra words", error::NoError, "", 9 },
        { "OK 4294967296", error::TunnelProtocolError, "Bad tunnel handle", 0 },
        { "OK seven", error::TunnelProtocolError, "Bad tunnel handle", 0 },
        { "OK  7", error::TunnelProtocolError, "Bad tunnel handle", 0 },
        { "OK ", error::TunnelProtocolError, "", 0 },
        { "OK", error::TunnelProtocolError, "", 0 },
        { "", error::TunnelProtocolError, "", 0 },
        { " OK 7", error::TunnelProtocolError, "", 0 },
        { "HELLO 7", error::TunnelProtocolError, "", 0 },
        { "FAILED", error::TunnelConnectFailed, "", 0 },
        { "FAILED refused later words", error::TunnelConnectFailed, "refused", 0 },
        { "FAILED\r\n", error::TunnelConnectFailed, "", 0 },
    };
    for (auto const& c : cases) {
        uint32_t handle = 0;
        ErrorMessage answer = TvxTunnelPostBackend::parseConnectAnswer(ByteArray(c.body), &handle);
        EXPECT_EQ(answer.code, c.code) << c.body;
        EXPECT_EQ(answer.message, c.message) << c.body;
        if (c.code == error::NoError) {
            EXPECT_EQ(handle, c.handle) << c.body;
        }
    }
    EXPECT_EQ(toErrorCode(407, error::TunnelHttpError), error::ProxyAuthenticationRequired);
    EXPECT_EQ(toErrorCode(200, error::TunnelHttpError), error::NoError);
    EXPECT_EQ(toErrorCode(502, error::TunnelHttpError), error::TunnelHttpError);
}

// A tunnel server, a backend on a context driven from the test thread, and a destination.
class Tunnel {
public:
    explicit Tunnel(std::vector<std::string> const& serverOptions = {})
        : mServer(serverArgs(serverOptions), true)
        , http(context)
        , backend(context, http)
    {
        backend.setTunnelServer("http://127.0.0.1:" + std::to_string(mServer.port()));
    }

    // Runs the loop until the condition holds; false after ms.
    bool runUntil(std::function<bool()> const& condition, int ms = 10000)
    {
        return hx::test::eventually(
            [&] {
                context.run(5);
                return condition();
            },
            ms);
    }

    // The connect result for destination port destPort.
    std::pair<ErrorMessage, std::shared_ptr<TvxTunnelPostSocket>> connect(int destPort)
    {
        backend.setDestination("127.0.0.1", destPort);
        std::optional<std::pair<ErrorMessage, SocketPtr>> result;
        backend.connect([&](ErrorMessage const& e, SocketPtr const& s) { result.emplace(e, s); });
        runUntil([&] { return result.has_value(); });
        if (!result)
            return { ErrorMessage(error::AbortedByUser, "no answer"), nullptr };
        return { result->first, std::dynamic_pointer_cast<TvxTunnelPostSocket>(result->second) };
    }

    // Connect, transfer and close requests the server has seen.
    std::vector<int> stats()
    {
        Context other;
        HttpContext client(other);
        auto response
            = client.requestSync(HttpContext::Request("http://127.0.0.1:" + std::to_string(mServer.port()) + "/stats"));
        std::istringstream in(std::string(response.body->begin(), response.body->end()));
        std::vector<int> counts(3, -1);
        in >> counts[0] >> counts[1] >> counts[2];
        return counts;
    }

    int serverPort() const { return mServer.port(); }

private:
    static std::vector<std::string> serverArgs(std::vector<std::string> const& options)
    {
        std::vector<std::string> args = { cPython, peerScript("tunnel_server.py") };
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }

    Peer mServer;

public:
    Context context;
    HttpContext http;
    TvxTunnelPostBackend backend;
};

std::string dumped(Socket const& socket)
{
    std::ostringstream out;
    socket.dumpDebug(out);
    return out.str();
}

TEST(TvxPostSocket, EchoBothWaysAndAClose)
{
    Destination dest("PIPE");
    ASSERT_TRUE(dest.ready);
    int destPort = dest.port;
    Tunnel tunnel;
    // Named apart: lambdas below capture the socket, which clang 14 refuses for structured bindings.
    auto [error, connected] = tunnel.connect(destPort);
    std::shared_ptr<TvxTunnelPostSocket> const socket = connected;
    ASSERT_FALSE(error.isError()) << error;
    ASSERT_TRUE(socket);
    EXPECT_EQ(dumped(*socket), "tvxpost (state=1 bufsize rx=0 tx=0 eof=0 tbc=0 ival=10 tvxid=7)");

    std::mt19937 rng(3);
    std::string data = hx::test::randomBytes(rng, 200000);
    std::string echoed;
    size_t written = 0;
    bool writing = false;
    bool reading = false;
    bool closing = false;
    auto step = [&] {
        if (!writing && written < data.size()) {
            writing = true;
            auto chunk = std::make_shared<ByteArray>(data.substr(written, 30000));
            socket->write(chunk, [&, n = chunk->size()](ErrorMessage const& e, size_t count) {
                EXPECT_FALSE(e.isError()) << e;
                EXPECT_EQ(count, n);
                written += count;
                writing = false;
            });
        }
        if (!reading) {
            reading = true;
            socket->read(-1, [&](ErrorMessage const& e, ByteArrayPtr const& got) {
                // The read left pending at the end is answered by the close.
                EXPECT_TRUE(!e.isError() || (closing && e.code == error::TunnelClosed)) << e;
                if (got)
                    echoed.append(got->begin(), got->end());
                reading = false;
            });
        }
        return echoed.size() >= data.size();
    };
    ASSERT_TRUE(tunnel.runUntil(step, 20000)) << echoed.size();
    EXPECT_TRUE(echoed == data);

    std::optional<ErrorMessage> closed;
    closing = true;
    socket->close([&](ErrorMessage const& e) { closed = e; });
    EXPECT_FALSE(closed) << "close answers later, never inline";
    ASSERT_TRUE(tunnel.runUntil([&] { return closed.has_value(); }));
    EXPECT_FALSE(closed->isError());
    EXPECT_EQ(socket->state(), TvxTunnelPostSocket::Closed);
    // The client may repeat a close whose reused connection the server had dropped.
    EXPECT_GE(tunnel.stats()[2], 1);
}

TEST(TvxPostSocket, DestinationEndAnswersReadsAndWrites)
{
    Destination dest("SYSTEM:echo bye");
    ASSERT_TRUE(dest.ready);
    int destPort = dest.port;
    Tunnel tunnel;
    auto [error, connected] = tunnel.connect(destPort);
    std::shared_ptr<TvxTunnelPostSocket> const socket = connected;
    ASSERT_TRUE(socket) << error;

    std::vector<std::pair<ErrorMessage, std::string>> reads;
    std::function<void()> readMore = [&] {
        socket->read(-1, [&](ErrorMessage const& e, ByteArrayPtr const& got) {
            reads.emplace_back(e, got ? std::string(got->begin(), got->end()) : std::string());
            if (!e.isError())
                readMore();
        });
    };
    readMore();
    ASSERT_TRUE(tunnel.runUntil([&] { return !reads.empty() && reads.back().first.isError(); }));
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads.front().second, "bye\n");
    EXPECT_EQ(reads.back().first.code, error::TunnelClosed);
    EXPECT_EQ(reads.back().first.message, "Socket closed");
    EXPECT_EQ(socket->state(), TvxTunnelPostSocket::Closed);

    // After the final state a read is still answered, and a write gets the stored reason.
    std::optional<ErrorMessage> lateRead;
    socket->read(-1, [&](ErrorMessage const& e, ByteArrayPtr const&) { lateRead = e; });
    std::optional<ErrorMessage> lateWrite;
    socket->write(std::make_shared<ByteArray>("x"), [&](ErrorMessage const& e, size_t n) {
        lateWrite = e;
        EXPECT_EQ(n, 0u);
    });
    ASSERT_TRUE(tunnel.runUntil([&] { return lateRead && lateWrite; }, 2000));
    EXPECT_EQ(lateRead->code, error::TunnelClosed);
    EXPECT_EQ(lateWrite->code, error::TunnelClosed);
    EXPECT_EQ(lateWrite->message, "Tunnel closed connection");
}

// The server takes no half-close: after our end of file what was written still goes out and the
// destination's answer still arrives, however late, up to the destination's end; a destination that
// stays quiet after our end (an echo with nothing left to say) is closed after the quiet time, which
// is the HTTP time-out set (here shorter than its default).
TEST(TvxPostSocket, AfterOurEndTheAnswerStillArrivesAndQuietIsBounded)
{
    Destination late("SYSTEM:read line; sleep 2; echo late-$line");
    Destination quiet("PIPE");
    ASSERT_TRUE(late.ready && quiet.ready);
    Tunnel tunnel;
    HttpSettings settings;
    settings.httpTimeout = 5000;
    tunnel.http.setSettings(settings);
    struct Case {
        char const* name;
        int port;
        std::string expected;
        std::shared_ptr<TvxTunnelPostSocket> socket;
        std::string got;
        std::optional<ErrorMessage> ended;
        std::chrono::steady_clock::time_point endedAt;
    };
    Case cases[] = { { "late answer", late.port, "late-q\n", nullptr, "", {}, {} },
        { "quiet echo", quiet.port, "q\n", nullptr, "", {}, {} } };
    for (Case& c : cases) {
        auto [error, connected] = tunnel.connect(c.port);
        ASSERT_TRUE(connected) << c.name << ": " << error;
        c.socket = connected;
    }
    auto const wroteEof = std::chrono::steady_clock::now();
    for (Case& c : cases) {
        Case* one = &c;
        c.socket->write(std::make_shared<ByteArray>("q\n"), [](ErrorMessage const&, size_t) {});
        c.socket->writeEof();
        auto reader = std::make_shared<std::function<void()>>();
        *reader = [one, reader] {
            one->socket->read(-1, [one, reader](ErrorMessage const& e, ByteArrayPtr const& data) {
                if (e.isError()) {
                    one->ended = e;
                    one->endedAt = std::chrono::steady_clock::now();
                    *reader = nullptr;
                    return;
                }
                one->got.append(data->begin(), data->end());
                (*reader)();
            });
        };
        (*reader)();
    }
    auto const quietMs = settings.httpTimeout;
    ASSERT_TRUE(tunnel.runUntil([&] { return cases[0].ended && cases[1].ended; }, int(quietMs) + 10000));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
        EXPECT_EQ(c.ended->code, error::TunnelClosed) << *c.ended;
        EXPECT_EQ(c.socket->state(), TvxTunnelPostSocket::Closed);
    }
    auto const quietFor = cases[1].endedAt - wroteEof;
    EXPECT_GE(quietFor, std::chrono::milliseconds(quietMs));
    EXPECT_LT(quietFor, std::chrono::milliseconds(quietMs + 4000));
    EXPECT_LT(cases[0].endedAt - wroteEof, std::chrono::milliseconds(quietMs))
        << "the late one ended with its destination";
    EXPECT_GE(tunnel.stats()[2], 1) << "the quiet one was closed at the server";
}

TEST(TvxPostSocket, FullReceiveBufferStopsPollingUntilARead)
{
    Destination dest("SYSTEM:head -c 6000000 /dev/zero");
    ASSERT_TRUE(dest.ready);
    int destPort = dest.port;
    Tunnel tunnel({ "--answer-cap", "65536" });
    auto [error, connected] = tunnel.connect(destPort);
    std::shared_ptr<TvxTunnelPostSocket> const socket = connected;
    ASSERT_TRUE(socket) << error;

    ASSERT_TRUE(tunnel.runUntil([&] { return socket->bufferedBytes() >= TvxTunnelPostSocket::cRxBufferLimit; }));
    int before = tunnel.stats()[1];
    tunnel.runUntil([] { return false; }, 400);
    EXPECT_EQ(tunnel.stats()[1], before) << "no request while the buffer is full";
    EXPECT_LT(socket->bufferedBytes(), TvxTunnelPostSocket::cRxBufferLimit + 65536);

    size_t got = 0;
    bool answered = false;
    socket->read(-1, [&](ErrorMessage const& e, ByteArrayPtr const& data) {
        EXPECT_FALSE(e.isError()) << e;
        got = data->size();
        answered = true;
    });
    ASSERT_TRUE(tunnel.runUntil([&] { return answered; }, 2000)) << "buffered bytes are answered at once";
    EXPECT_GE(got, TvxTunnelPostSocket::cRxBufferLimit);
    EXPECT_TRUE(tunnel.runUntil([&] { return tunnel.stats()[1] > before; }, 5000)) << "polling resumed";
}

TEST(TvxPostSocket, IdleWriteLeavesAtOnce)
{
    Destination dest("PIPE");
    ASSERT_TRUE(dest.ready);
    int destPort = dest.port;
    Tunnel tunnel;
    auto [error, connected] = tunnel.connect(destPort);
    std::shared_ptr<TvxTunnelPostSocket> const socket = connected;
    ASSERT_TRUE(socket) << error;
    // Idle polls back off 10, 20, 40, ... up to the maximal interval.
    ASSERT_TRUE(tunnel.runUntil([&] { return socket->pollInterval() == 500; }));
    tunnel.runUntil([] { return false; }, 20);

    auto begin = std::chrono::steady_clock::now();
    std::optional<size_t> written;
    socket->write(std::make_shared<ByteArray>("ping"), [&](ErrorMessage const&, size_t n) { written = n; });
    ASSERT_TRUE(tunnel.runUntil([&] { return written.has_value(); }));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(*written, 4u);
    EXPECT_LT(ms, 400) << "the write did not wait for the next poll";
    EXPECT_EQ(socket->pollInterval(), 125) << "traffic brings the interval down to a quarter";

    std::optional<size_t> empty;
    socket->write(std::make_shared<ByteArray>(), [&](ErrorMessage const& e, size_t n) {
        EXPECT_FALSE(e.isError());
        empty = n;
    });
    ASSERT_TRUE(tunnel.runUntil([&] { return empty.has_value(); }, 1000));
    EXPECT_EQ(*empty, 0u);
}

// The test speaks for the destination itself, so bytes come in while the socket writes nothing.
TEST(TvxPostSocket, ReceivedBytesAloneAreTraffic)
{
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    Tunnel tunnel;
    auto [error, connected] = tunnel.connect(ntohs(addr.sin_port));
    std::shared_ptr<TvxTunnelPostSocket> const socket = connected;
    int peer = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    ASSERT_TRUE(socket) << error;
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(tunnel.runUntil([&] { return socket->pollInterval() == 500; }));

    // The read is answered from the very answer that brought the bytes, before any later poll.
    std::optional<std::pair<std::string, int>> first;
    socket->read(-1, [&](ErrorMessage const& e, ByteArrayPtr const& got) {
        EXPECT_FALSE(e.isError()) << e;
        first.emplace(std::string(got->begin(), got->end()), socket->pollInterval());
    });
    ASSERT_TRUE(sendAll(peer, "late\n"));
    ASSERT_TRUE(tunnel.runUntil([&] { return first.has_value(); }));
    EXPECT_EQ(first->first, "late\n");
    EXPECT_EQ(first->second, 125) << "an answer with bytes brings the interval down to a quarter";

    // Without a reader, later answers queue behind the bytes already held, in order.
    ASSERT_TRUE(sendAll(peer, "more\n"));
    ASSERT_TRUE(tunnel.runUntil([&] { return socket->bufferedBytes() == 5; }));
    ASSERT_TRUE(sendAll(peer, "again\n"));
    ASSERT_TRUE(tunnel.runUntil([&] { return socket->bufferedBytes() == 11; }));
    std::optional<std::string> queued;
    socket->read(-1, [&](ErrorMessage const&, ByteArrayPtr const& got) { queued.emplace(got->begin(), got->end()); });
    ASSERT_TRUE(tunnel.runUntil([&] { return queued.has_value(); }));
    EXPECT_EQ(*queued, "more\nagain\n");
    ::close(peer);
}

TEST(TvxPostBackend, ConnectFailures)
{
    Tunnel failing({ "--fail-connect", "refused" });
    auto [failed, none] = failing.connect(22);
    EXPECT_EQ(failed.code, error::TunnelConnectFailed);
    EXPECT_EQ(failed.message, "refused");
    EXPECT_FALSE(none);

    Tunnel unreachable;
    unreachable.backend.setTunnelServer("http://127.0.0.1:" + std::to_string(freePort()));
    auto [lost, nothing] = unreachable.connect(22);
    EXPECT_EQ(lost.code, error::TunnelHttpError);
    EXPECT_EQ(lost.message, "Http Could not connect to tunnel");
    EXPECT_EQ(lost.history.rfind("Was: Err 2 ", 0), 0u) << lost.history;

    Tunnel wrongPath;
    wrongPath.backend.setTunnelServer("http://127.0.0.1:" + std::to_string(wrongPath.serverPort()) + "/nothing");
    auto [status, missing] = wrongPath.connect(22);
    EXPECT_EQ(status.code, error::TunnelHttpError);
    EXPECT_EQ(status.message, "Got bad http result code 404");
}

} // namespace
} // namespace tx
