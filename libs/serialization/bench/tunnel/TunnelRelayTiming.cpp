// What the tunnel's own relay (sl::OwnUserRelay, behind SSH_Tunnel's SOCKS port and its local
// forwardings) costs a person, beside ssh's own -D and -L on the same master in the same run:
//   first answer: a new connection's SOCKS5 CONNECT and one JSON-RPC ask of the stand-in answered;
//   round trip: one byte echoed on an established connection;
//   bulk: MB/s each way through a SOCKS connection and a local forwarding;
//   slow reader: how much the road holds for a reader that takes 3.2 MB/s of a sender that could
//     send far more, after 1 s and after 3 s (equal when the buffering is bounded).
// The echo, sink and source target is a server of this program on loopback, reached from the
// stand-in's gateway. HX_BENCH_REPEATS (3 unless set) repeats everything, the two roads taking
// turns; latencies are pooled over the repeats. Run by bench/tunnel_relay.sh.
#include "SSHGateway.h"
#include "TunnelOnOwner.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"

#include "transport/detection/ProxyProperty.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using sl::SSH_Tunnel;

double msSince(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

bool writeAll(int fd, void const* data, size_t size)
{
    auto const* bytes = static_cast<char const*>(data);
    for (size_t at = 0; at < size;) {
        ssize_t const count = ::send(fd, bytes + at, size - at, MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        at += size_t(count);
    }
    return true;
}

bool readAll(int fd, void* data, size_t size)
{
    auto* bytes = static_cast<char*>(data);
    for (size_t at = 0; at < size;) {
        ssize_t const count = ::read(fd, bytes + at, size - at);
        if (count <= 0)
            return false;
        at += size_t(count);
    }
    return true;
}

// The far end of every road: the first byte of a connection picks what it does. 'e' echoes every
// byte; 'u' reads to the end of file and answers the count (8 bytes); 'd' reads a count (8 bytes)
// and sends that many bytes, as fast as the road takes them, counting them in sent().
class TimingTarget {
public:
    TimingTarget()
    {
        mListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(mListener, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::listen(mListener, 64), 0);
        EXPECT_EQ(::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        mPort = ntohs(address.sin_port);
        mAcceptor = std::thread([this] { accept(); });
    }
    ~TimingTarget()
    {
        mStop = true;
        mAcceptor.join();
        for (std::thread& connection : mConnections)
            connection.join();
        ::close(mListener);
    }
    int port() const { return mPort; }
    uint64_t sent() const { return mSent; }
    // Sources still sending (to a reader that has gone, until the road tells them).
    int sources() const { return mSources; }

private:
    void accept()
    {
        while (!mStop) {
            pollfd waiting { mListener, POLLIN, 0 };
            if (::poll(&waiting, 1, 50) != 1)
                continue;
            int const connection = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            int const on = 1;
            ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            mConnections.emplace_back([this, connection] {
                serve(connection);
                ::close(connection);
            });
        }
    }
    void serve(int connection)
    {
        char mode = 0;
        if (!readAll(connection, &mode, 1))
            return;
        std::vector<char> chunk(64 * 1024);
        if (mode == 'e') {
            for (ssize_t count; (count = ::read(connection, chunk.data(), chunk.size())) > 0;) {
                if (!writeAll(connection, chunk.data(), size_t(count)))
                    return;
            }
        } else if (mode == 'u') {
            uint64_t total = 0;
            for (ssize_t count; (count = ::read(connection, chunk.data(), chunk.size())) > 0;)
                total += uint64_t(count);
            writeAll(connection, &total, sizeof total);
        } else if (mode == 'd') {
            uint64_t total = 0;
            if (!readAll(connection, &total, sizeof total))
                return;
            ++mSources;
            mSent = 0;
            for (uint64_t left = total; left > 0;) {
                size_t const size = size_t(std::min<uint64_t>(left, chunk.size()));
                if (!writeAll(connection, chunk.data(), size))
                    break;
                left -= size;
                mSent += size;
            }
            --mSources;
        }
    }

    int mListener = -1;
    int mPort = 0;
    std::atomic<bool> mStop { false };
    std::atomic<uint64_t> mSent { 0 };
    std::atomic<int> mSources { 0 };
    std::thread mAcceptor;
    std::vector<std::thread> mConnections;
};

// A loopback connection without Nagle's delay, as curl's and the transport's are; -1 on failure.
int openLoopback(int port)
{
    int const connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int const on = 1;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(connection);
        return -1;
    }
    return connection;
}

// A connection through the SOCKS5 port `socks` to 127.0.0.1:`target` as the gateway sees it; -1
// when the exchange failed.
int openThroughSocks(int socks, int target)
{
    int const connection = openLoopback(socks);
    if (connection < 0)
        return -1;
    uint8_t const greeting[] = { 5, 1, 0 };
    uint8_t const request[] = { 5, 1, 0, 1, 127, 0, 0, 1, uint8_t(target >> 8), uint8_t(target) };
    uint8_t choice[2] = {};
    uint8_t reply[10] = {};
    if (!writeAll(connection, greeting, sizeof greeting) || !readAll(connection, choice, sizeof choice)
        || choice[1] != 0 || !writeAll(connection, request, sizeof request) || !readAll(connection, reply, sizeof reply)
        || reply[1] != 0) {
        ::close(connection);
        return -1;
    }
    return connection;
}

// One road to the far end: a new connection to `target` (as the gateway sees it) through a SOCKS5
// port, or to the one target of a local forwarding.
struct Road {
    int port = 0;
    bool socks = false;

    int open(int target) const { return socks ? openThroughSocks(port, target) : openLoopback(port); }
};

// The JSON-RPC ask of the stand-in's server through the SOCKS port; its answer's line, empty when
// none came. `connectedMs` gets the ms until the SOCKS reply.
std::string askThroughSocks(int socks, std::string const& rpc, double* connectedMs)
{
    Clock::time_point const start = Clock::now();
    sockaddr_in server {};
    size_t const colon = rpc.rfind(':');
    if (::inet_pton(AF_INET, rpc.substr(0, colon).c_str(), &server.sin_addr) != 1)
        return {};
    int const port = std::stoi(rpc.substr(colon + 1));
    int const connection = openLoopback(socks);
    if (connection < 0)
        return {};
    uint8_t const greeting[] = { 5, 1, 0 };
    std::vector<uint8_t> request = { 5, 1, 0, 1 };
    auto const* address = reinterpret_cast<uint8_t const*>(&server.sin_addr);
    request.insert(request.end(), address, address + 4);
    request.insert(request.end(), { uint8_t(port >> 8), uint8_t(port) });
    std::string const ask = R"({"method":"server/kvs::get","params":["Bench~none"],"id":["bench",1]})"
                            "\n";
    uint8_t answer[10] = {};
    std::string line;
    if (writeAll(connection, greeting, sizeof greeting) && readAll(connection, answer, 2) && answer[1] == 0
        && writeAll(connection, request.data(), request.size()) && readAll(connection, answer, sizeof answer)
        && answer[1] == 0 && (*connectedMs = msSince(start), writeAll(connection, ask.data(), ask.size()))) {
        char chunk[4096];
        for (ssize_t count;
             line.find('\n') == std::string::npos && (count = ::read(connection, chunk, sizeof chunk)) > 0;)
            line.append(chunk, size_t(count));
    }
    ::close(connection);
    return line.substr(0, line.find('\n'));
}

// Median, 90th percentile and most of a sample, in its unit.
std::string spread(std::vector<double> values)
{
    if (values.empty())
        return "          -        -        -";
    std::sort(values.begin(), values.end());
    size_t const n = values.size();
    double const median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    char text[64];
    std::snprintf(text, sizeof text, " %9.3f %8.3f %8.3f", median, values[std::min(n - 1, n * 9 / 10)], values.back());
    return text;
}

struct TunnelRelay : ::testing::Test {
    // The tunnel takes its local ports from fixed starts, as the tunnel's tests do.
    hx::test::CrossProcessLock ports { "ssh-tunnel-ports" };
    hx::test::TempDir runtime { "/tmp" };
    hx::test::ScopedEnv runtimeDir { "XDG_RUNTIME_DIR", runtime.path().c_str() };
    hx::test::Gateway gateway;
    // What the tunnel's callbacks told (1 connected, -1 failed) and the forwarded ports.
    std::atomic<int> connected { 0 };
    std::atomic<int> socksPort { 0 };
    std::atomic<int> localPort { 0 };
    std::atomic<int> forwardingFailures { 0 };
    hx::test::TunnelOnOwner owned;

    void SetUp() override { ASSERT_TRUE(gateway.server.started()) << gateway.server.startOutput(); }

    // The tunnel's master with its SOCKS port and a local forwarding to `target`.
    void connectTunnel(int target)
    {
        owned.onOwner([&](SSH_Tunnel& tunnel) {
            tunnel.setPrivateKeyFile(gateway.keyFile());
            tunnel.connect(
                gateway.address(), {}, [this] { connected = 1; },
                [this](hx::ErrorID) {
                    if (connected == 0)
                        connected = -1;
                },
                60000);
        });
        ASSERT_TRUE(hx::test::eventually([&] { return connected != 0; }, 60000));
        ASSERT_EQ(connected, 1) << "the tunnel did not connect";
        owned.onOwner([&](SSH_Tunnel& tunnel) {
            auto failed = [this](hx::ErrorID) { ++forwardingFailures; };
            tunnel.addDynamicPortForwarding([this](sl::Url const& at) { socksPort = at.getPortAsInt(); }, failed);
            tunnel.addLocalPortForwarding(
                hx::test::loopback(target), [this](sl::Url const& at) { localPort = at.getPortAsInt(); }, failed);
        });
        ASSERT_TRUE(hx::test::eventually([&] { return socksPort && localPort; }, 60000)) << forwardingFailures;
    }

    // ssh's own -D and -L to `target` on the tunnel's master: free ports of their own.
    std::pair<int, int> referenceForwardings(int target)
    {
        std::filesystem::path const folder = std::filesystem::directory_iterator(runtime.path())->path();
        std::string const socket = (folder / "vorna_SSH_Socket").string();
        int const socks = hx::test::freePort();
        int const local = hx::test::freePort();
        hx::test::ToolResult const forwarded = hx::test::runTool(
            { "ssh", "-S", socket, "-O", "forward", "-D", "127.0.0.1:" + std::to_string(socks), "-L",
                "127.0.0.1:" + std::to_string(local) + ":127.0.0.1:" + std::to_string(target), gateway.host() },
            { .errorsToOut = true });
        EXPECT_EQ(forwarded.status, 0) << forwarded.out;
        return { socks, local };
    }
};

// Samples of one figure for either road, in the order first added.
class TimingTable {
public:
    void add(std::string const& figure, bool ours, double value)
    {
        if (!mSamples.count(figure))
            mOrder.push_back(figure);
        (ours ? mSamples[figure].first : mSamples[figure].second).push_back(value);
    }
    std::string text() const
    {
        // "ours" and "reference" head their medians.
        char head[128];
        std::snprintf(head, sizeof head, "%-40s %9s %8s %8s  %9s %8s %8s\n", "figure", "ours", "p90", "max",
            "reference", "p90", "max");
        std::string table = head;
        for (std::string const& figure : mOrder) {
            char name[48];
            std::snprintf(name, sizeof name, "%-40s", figure.c_str());
            table += name + spread(mSamples.at(figure).first) + "  " + spread(mSamples.at(figure).second) + "\n";
        }
        return table;
    }

private:
    std::vector<std::string> mOrder;
    std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> mSamples;
};

constexpr int cFirstAnswers = 100;
constexpr int cRoundTrips = 500;
constexpr uint64_t cBulkBytes = 64ull << 20;
constexpr size_t cSlowChunk = 64 * 1024;
constexpr int cSlowPauseMs = 20;

// Round trips of one byte on one established connection, in ms.
void measureRoundTrips(TimingTable& table, std::string const& figure, bool ours, Road const& road, int target)
{
    int const connection = road.open(target);
    ASSERT_GE(connection, 0);
    char byte = 'e';
    ASSERT_TRUE(writeAll(connection, &byte, 1));
    for (int round = 0; round <= cRoundTrips; ++round) {
        Clock::time_point const start = Clock::now();
        byte = char('a' + round % 26);
        char echoed = 0;
        ASSERT_TRUE(writeAll(connection, &byte, 1) && readAll(connection, &echoed, 1));
        ASSERT_EQ(echoed, byte);
        // The first waits for the far end's connection too.
        if (round > 0)
            table.add(figure, ours, msSince(start));
    }
    ::close(connection);
}

// One bulk transfer each way, in MB/s.
void measureBulk(TimingTable& table, std::string const& figure, bool ours, Road const& road, int target)
{
    std::vector<char> chunk(256 * 1024, 'x');
    int connection = road.open(target);
    ASSERT_GE(connection, 0);
    char mode = 'd';
    uint64_t total = cBulkBytes;
    Clock::time_point start = Clock::now();
    ASSERT_TRUE(writeAll(connection, &mode, 1) && writeAll(connection, &total, sizeof total));
    uint64_t got = 0;
    for (ssize_t count; (count = ::read(connection, chunk.data(), chunk.size())) > 0;)
        got += uint64_t(count);
    ASSERT_EQ(got, cBulkBytes);
    table.add(figure + ", to us (MB/s)", ours, double(got) / (1 << 20) / (msSince(start) / 1000));
    ::close(connection);

    connection = road.open(target);
    ASSERT_GE(connection, 0);
    mode = 'u';
    start = Clock::now();
    ASSERT_TRUE(writeAll(connection, &mode, 1));
    for (uint64_t left = cBulkBytes; left > 0; left -= chunk.size())
        ASSERT_TRUE(writeAll(connection, chunk.data(), chunk.size()));
    ::shutdown(connection, SHUT_WR);
    uint64_t counted = 0;
    ASSERT_TRUE(readAll(connection, &counted, sizeof counted));
    ASSERT_EQ(counted, cBulkBytes);
    table.add(figure + ", from us (MB/s)", ours, double(counted) / (1 << 20) / (msSince(start) / 1000));
    ::close(connection);
}

// A reader of 3.2 MB/s: what the road holds between the sender and it after 1 s and 3 s, in MB.
void measureSlowReader(
    TimingTable& table, std::string const& figure, bool ours, Road const& road, TimingTarget const& target)
{
    ASSERT_TRUE(hx::test::eventually([&] { return target.sources() == 0; }, 20000)) << "an earlier sender goes on";
    int const connection = road.open(target.port());
    ASSERT_GE(connection, 0);
    char const mode = 'd';
    uint64_t const total = 1ull << 40;
    ASSERT_TRUE(writeAll(connection, &mode, 1) && writeAll(connection, &total, sizeof total));
    std::vector<char> chunk(cSlowChunk);
    uint64_t read = 0;
    Clock::time_point const start = Clock::now();
    for (int second : { 1, 3 }) {
        while (msSince(start) < 1000.0 * second) {
            ASSERT_TRUE(readAll(connection, chunk.data(), chunk.size()));
            read += chunk.size();
            std::this_thread::sleep_for(std::chrono::milliseconds(cSlowPauseMs));
        }
        table.add(
            figure + " after " + std::to_string(second) + " s (MB)", ours, double(target.sent() - read) / (1 << 20));
    }
    ::close(connection);
}

} // namespace

TEST_F(TunnelRelay, BesideSshsOwnForwarding)
{
    TimingTarget target;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(target.port()));
    auto const [referenceSocks, referenceLocal] = referenceForwardings(target.port());
    ASSERT_FALSE(HasFailure());
    std::string const rpc = gateway.server["RPC"];
    char const* repeatsSet = std::getenv("HX_BENCH_REPEATS");
    int const repeats = repeatsSet ? std::max(1, std::atoi(repeatsSet)) : 3;
    std::printf("ours: SOCKS port %d, local forwarding %d; reference: ssh -D %d, -L %d; target 127.0.0.1:%d\n",
        socksPort.load(), localPort.load(), referenceSocks, referenceLocal, target.port());

    TimingTable table;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        // The two roads take turns, so that the machine's load falls on both alike.
        for (int ask = 0; ask < cFirstAnswers; ++ask) {
            for (bool ours : { ask % 2 == 0, ask % 2 != 0 }) {
                Clock::time_point const start = Clock::now();
                double connectedMs = 0;
                std::string const answer = askThroughSocks(ours ? socksPort.load() : referenceSocks, rpc, &connectedMs);
                double const ms = msSince(start);
                ASSERT_NE(answer.find("\"id\""), std::string::npos) << answer;
                table.add("new connection: SOCKS5 reply (ms)", ours, connectedMs);
                table.add("new connection: JSON-RPC answer (ms)", ours, ms);
            }
        }
        for (bool ours : { repeat % 2 == 0, repeat % 2 != 0 }) {
            Road const socks { ours ? socksPort.load() : referenceSocks, true };
            Road const local { ours ? localPort.load() : referenceLocal, false };
            measureRoundTrips(table, "round trip, SOCKS connection (ms)", ours, socks, target.port());
            measureRoundTrips(table, "round trip, local forwarding (ms)", ours, local, target.port());
            measureBulk(table, "bulk, SOCKS connection", ours, socks, target.port());
            measureBulk(table, "bulk, local forwarding", ours, local, target.port());
            measureSlowReader(table, "slow reader, SOCKS: held", ours, socks, target);
        }
    }
    std::printf("%d repeats, load average at the end: %s\n%s", repeats, hx::test::readFile("/proc/loadavg").c_str(),
        table.text().c_str());
}
