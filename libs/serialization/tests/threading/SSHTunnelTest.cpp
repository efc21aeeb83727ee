#include "SSHGateway.h"
#include "TunnelOnOwner.h"

#include "transport/detection/ProxyProperty.h"
#include "transport/private/unix/OwnUserRelay.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/MustRun.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

using hx::test::eventually;
using sl::SSH_Tunnel;
using sl::Url;

namespace {

// What one operation's callbacks received, and whether each ran on the owner thread.
class Reply {
public:
    explicit Reply(pthread_t owner = pthread_self())
        : mOwner(owner)
    {
    }
    SSH_Tunnel::Done done()
    {
        return [this] { record([this] { ++mSuccesses; }); };
    }
    SSH_Tunnel::Forwarded forwarded()
    {
        return [this](Url const& address) { record([this, address] { mAddresses.push_back(address); }); };
    }
    SSH_Tunnel::Failed failed()
    {
        return [this](hx::ErrorID error) { record([this, error] { mErrors.push_back(error); }); };
    }
    // The tunnel's init reports success as an error of 0.
    SSH_Tunnel::Failed result() { return failed(); }

    bool decided(int ms = 60000)
    {
        return eventually([this] { return successes() + addresses().size() + errors().size() > 0; }, ms);
    }
    int successes()
    {
        std::lock_guard guard(mMutex);
        return mSuccesses;
    }
    std::vector<Url> addresses()
    {
        std::lock_guard guard(mMutex);
        return mAddresses;
    }
    std::vector<hx::ErrorID> errors()
    {
        std::lock_guard guard(mMutex);
        return mErrors;
    }
    int port()
    {
        std::vector<Url> got = addresses();
        return got.size() == 1 ? got[0].getPortAsInt() : 0;
    }
    bool allOnOwner()
    {
        std::lock_guard guard(mMutex);
        return mAllOnOwner;
    }

private:
    template <class F> void record(F change)
    {
        std::lock_guard guard(mMutex);
        mAllOnOwner = mAllOnOwner && pthread_equal(pthread_self(), mOwner);
        change();
    }

    pthread_t mOwner;
    std::mutex mMutex;
    int mSuccesses = 0;
    std::vector<Url> mAddresses;
    std::vector<hx::ErrorID> mErrors;
    bool mAllOnOwner = true;
};

// A tunnel on its owner thread, towards the stand-in's gateway; its private folders go below a
// folder of the test, the watcher is found where the program is built. The cases share one
// gateway: none changes it, and each start of the stand-in costs seconds.
struct SSHTunnel : ::testing::Test {
    static void SetUpTestSuite() { sGateway = std::make_unique<hx::test::Gateway>(); }
    static void TearDownTestSuite() { sGateway.reset(); }
    static inline std::unique_ptr<hx::test::Gateway> sGateway;

    // The tunnel takes its local ports from fixed starts: one test at a time on this machine.
    hx::test::CrossProcessLock ports { "ssh-tunnel-ports" };
    // Below /tmp whatever TMPDIR holds: the master's words are compared as they stand (paths that
    // ssh reads otherwise are the SSH child's test).
    hx::test::TempDir runtime { "/tmp" };
    hx::test::ScopedEnv runtimeDir { "XDG_RUNTIME_DIR", runtime.path().c_str() };
    hx::test::Gateway& gateway = *sGateway;
    hx::test::TunnelOnOwner owned;

    void SetUp() override { ASSERT_TRUE(gateway.server.started()) << gateway.server.startOutput(); }

    pthread_t ownerId() const { return owned.ownerId(); }
    void onOwner(std::function<void(SSH_Tunnel&)> const& body) { owned.onOwner(body); }
    void connect(Reply& reply, sl::Url_w_SSH_Auth const& address, sl::ProxyProperty const& proxy = {})
    {
        onOwner([&](SSH_Tunnel& t) { t.connect(address, proxy, reply.done(), reply.failed(), 60000); });
    }
    // Connects with the gateway's client key from its file; false when it did not connect.
    bool connectWithGatewayKey(Reply& reply)
    {
        onOwner([&](SSH_Tunnel& t) { t.setPrivateKeyFile(gateway.keyFile()); });
        connect(reply, gateway.address());
        return reply.decided() && reply.successes() == 1;
    }
    uint32_t state()
    {
        uint32_t value = 0;
        onOwner([&](SSH_Tunnel& t) { value = t.state(); });
        return value;
    }
    hx::ErrorID lastError()
    {
        hx::ErrorID value = hx::NoError;
        onOwner([&](SSH_Tunnel& t) { value = t.lastError(); });
        return value;
    }
    // The ssh processes of ours that run: the watchers' children.
    std::vector<long> sshProcesses()
    {
        std::vector<long> found;
        for (auto const& [watcher, state] : hx::test::childProcesses(getpid())) {
            for (auto const& [child, childState] : hx::test::childProcesses(watcher)) {
                if (childState != 'Z')
                    found.push_back(child);
            }
        }
        return found;
    }
    // The gateway side's web server.
    Url webServer() const
    {
        std::string const web = gateway.server["WEB"];
        return Url::createFromServerAndPort("127.0.0.1", unsigned(std::stoi(web.substr(web.find(':') + 1))));
    }
    // Adds the dynamic forwarding, or a local one to the web server; whether one address came.
    bool addForwarding(Reply& reply, bool dynamic)
    {
        onOwner([&](SSH_Tunnel& t) {
            if (dynamic)
                t.addDynamicPortForwarding(reply.forwarded(), reply.failed());
            else
                t.addLocalPortForwarding(webServer(), reply.forwarded(), reply.failed());
        });
        return reply.decided() && reply.errors().empty() && reply.addresses().size() == 1;
    }
    std::string get(std::string const& url)
    {
        return hx::test::runTool({ "curl", "-sS", "--noproxy", "*", "--max-time", "20", url },
            { .errorsToOut = true, .deadline = std::chrono::milliseconds(30000) })
            .out;
    }
};

} // namespace

TEST_F(SSHTunnel, InitFindsTheSshClient)
{
    Reply init(ownerId());
    onOwner([&](SSH_Tunnel& t) { t.init(init.result()); });
    ASSERT_TRUE(init.decided());
    EXPECT_EQ(init.errors(), std::vector<hx::ErrorID> { hx::NoError });
    EXPECT_TRUE(init.allOnOwner());
}

TEST_F(SSHTunnel, ForwardingsCarryTrafficAndEndWithTheTunnel)
{
    Reply connection(ownerId());
    ASSERT_TRUE(connectWithGatewayKey(connection)) << lastError();
    EXPECT_EQ(state(), SSH_Tunnel::Connected);

    Reply socks(ownerId());
    onOwner([&](SSH_Tunnel& t) { t.addDynamicPortForwarding(socks.forwarded(), socks.failed()); });
    ASSERT_TRUE(socks.decided());
    ASSERT_EQ(socks.errors(), std::vector<hx::ErrorID> {});
    EXPECT_EQ(socks.addresses()[0].server(), "127.0.0.1");
    EXPECT_GE(socks.port(), SSH_Tunnel::cDefaultLocalSocksPort);
    EXPECT_EQ(gateway.aliveThroughSocks(socks.port()), "[\"ok\",[]]");

    // A local port that leads to the gateway side's web server.
    Url const webTarget = webServer();
    Reply local(ownerId());
    onOwner([&](SSH_Tunnel& t) { t.addLocalPortForwarding(webTarget, local.forwarded(), local.failed()); });
    ASSERT_TRUE(local.decided());
    ASSERT_EQ(local.errors(), std::vector<hx::ErrorID> {});
    EXPECT_GE(local.port(), SSH_Tunnel::cDefaultLocalListenPort);
    EXPECT_EQ(get("http://127.0.0.1:" + std::to_string(local.port()) + "/alive/check.json"), "[\"ok\",[]]");

    // The next search starts after the port just given and passes a busy one.
    hx::test::BusyPort busy(local.port() + 1);
    Reply nextLocal(ownerId());
    onOwner([&](SSH_Tunnel& t) { t.addLocalPortForwarding(webTarget, nextLocal.forwarded(), nextLocal.failed()); });
    ASSERT_TRUE(nextLocal.decided());
    EXPECT_GT(nextLocal.port(), busy.port() == 0 ? local.port() : busy.port());

    // A port on the gateway side that leads back to a local target (here the same web server).
    Reply remote(ownerId());
    onOwner([&](SSH_Tunnel& t) {
        t.addRemotePortForwarding(webTarget, "127.0.0.1", remote.forwarded(), remote.failed(), 50);
    });
    ASSERT_TRUE(remote.decided());
    ASSERT_EQ(remote.errors(), std::vector<hx::ErrorID> {});
    EXPECT_EQ(remote.addresses()[0].server(), "127.0.0.1");
    EXPECT_EQ(get("http://127.0.0.1:" + std::to_string(remote.port()) + "/alive/check.json"), "[\"ok\",[]]");
    // The same target again is given the port the gateway granted before.
    Reply remoteAgain(ownerId());
    onOwner([&](SSH_Tunnel& t) {
        t.addRemotePortForwarding(webTarget, "127.0.0.1", remoteAgain.forwarded(), remoteAgain.failed(), 50);
    });
    ASSERT_TRUE(remoteAgain.decided());
    EXPECT_EQ(remoteAgain.port(), remote.port());

    Reply exited(ownerId());
    onOwner([&](SSH_Tunnel& t) { t.exit(exited.done()); });
    ASSERT_TRUE(exited.decided());
    // The stored failure callbacks hear of the end.
    EXPECT_TRUE(eventually([&] { return connection.errors().size() == 1; }));
    EXPECT_EQ(connection.errors(), std::vector<hx::ErrorID> { hx::sl_DisconnectByUser });
    EXPECT_EQ(remoteAgain.errors(), std::vector<hx::ErrorID> { hx::sl_DisconnectByUser });
    EXPECT_EQ(connection.successes(), 1);
    for (Reply* reply : { &connection, &socks, &local, &nextLocal, &remote, &remoteAgain, &exited })
        EXPECT_TRUE(reply->allOnOwner());
    EXPECT_EQ(state(), SSH_Tunnel::NotConnected);
    EXPECT_FALSE(hx::test::portAccepts(socks.port()));
    EXPECT_FALSE(hx::test::portAccepts(local.port()));
    EXPECT_TRUE(eventually([&] { return sshProcesses().empty(); }, 10000));
    EXPECT_TRUE(std::filesystem::is_empty(runtime.path())) << "no key, known host or socket is left";
}

TEST_F(SSHTunnel, ForwardingsServeOnlyOurOwnUser)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to connect as another user");
    Reply connection(ownerId());
    ASSERT_TRUE(connectWithGatewayKey(connection)) << lastError();
    Reply socks(ownerId());
    ASSERT_TRUE(addForwarding(socks, true)) << socks.errors().size();
    Reply local(ownerId());
    ASSERT_TRUE(addForwarding(local, false)) << local.errors().size();

    std::string const socksAddress = "127.0.0.1:" + std::to_string(socks.port());
    std::string const localUrl = "http://127.0.0.1:" + std::to_string(local.port()) + "/alive/check.json";
    using hx::test::curlAs;
    for (std::string const user : { "nobody", "" }) {
        bool const ours = user.empty();
        hx::test::ToolResult const throughSocks
            = curlAs(user, { "--socks5-hostname", socksAddress, gateway.aliveUrl() });
        hx::test::ToolResult const throughLocal = curlAs(user, { "--noproxy", "*", localUrl });
        EXPECT_EQ(throughSocks.out == "[\"ok\",[]]", ours) << user << ": " << throughSocks.out;
        EXPECT_EQ(throughLocal.out == "[\"ok\",[]]", ours) << user << ": " << throughLocal.out;
        EXPECT_FALSE(throughSocks.timedOut || throughLocal.timedOut) << user << " is answered at once";
    }
    // A target the gateway cannot reach is a SOCKS refusal, not a hang.
    hx::test::ToolResult const unreachable = curlAs(
        "", { "--socks5-hostname", socksAddress, "http://127.0.0.1:" + std::to_string(hx::test::freePort()) + "/" });
    EXPECT_NE(unreachable.status, 0);
    EXPECT_FALSE(unreachable.timedOut);
    EXPECT_EQ(gateway.aliveThroughSocks(socks.port()), "[\"ok\",[]]") << "the forwarding serves on after a refusal";
}

// Clients of the SOCKS5 port that stop inside their greeting or request hold their socket no
// longer than the handshake time; past the number of places the oldest of them gives way at once,
// and a client beside them is served.
TEST_F(SSHTunnel, StalledSocksClientsGiveWayAndTimeOut)
{
    using sl::OwnUserRelay;
    Reply connection(ownerId());
    ASSERT_TRUE(connectWithGatewayKey(connection)) << lastError();
    Reply socks(ownerId());
    ASSERT_TRUE(addForwarding(socks, true)) << socks.errors().size();

    // What a stalled client sends before it falls silent: nothing, half a greeting, a greeting,
    // a greeting and half a request (a name of 16 bytes, two of them sent).
    std::string const stalls[] = { "", std::string("\x05", 1), std::string("\x05\x01\x00", 3),
        std::string("\x05\x01\x00\x05\x01\x00\x03\x10"
                    "ab",
            10) };
    size_t const pushedOut = 16;
    std::vector<int> clients;
    auto const opened = std::chrono::steady_clock::now();
    for (size_t at = 0; at < OwnUserRelay::cSocksHandshakes + pushedOut; ++at) {
        int const client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in const address = hx::test::loopbackAddress(uint16_t(socks.port()));
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
        clients.push_back(client);
        std::string const& stall = stalls[at % std::size(stalls)];
        ASSERT_EQ(::send(client, stall.data(), stall.size(), MSG_NOSIGNAL), ssize_t(stall.size()));
    }
    // Closed by the relay: an end of file (after the method choice a greeting gets) or a reset.
    auto closedAmong = [&clients](size_t from, size_t to) {
        size_t count = 0;
        for (size_t at = from; at < to; ++at) {
            char bytes[16];
            ssize_t got;
            while ((got = ::recv(clients[at], bytes, sizeof bytes, MSG_DONTWAIT)) > 0) { }
            count += got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) ? 1 : 0;
        }
        return count;
    };
    auto const sinceOpened = [&opened] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - opened).count();
    };
    EXPECT_TRUE(eventually([&] { return closedAmong(0, pushedOut) == pushedOut; }, 3000))
        << closedAmong(0, pushedOut) << " of the oldest gave way";
    EXPECT_EQ(closedAmong(pushedOut, clients.size()), 0u) << "none of the others yet, " << sinceOpened() << " ms in";

    auto const asked = std::chrono::steady_clock::now();
    EXPECT_EQ(gateway.aliveThroughSocks(socks.port()), "[\"ok\",[]]");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(OwnUserRelay::cSocksHandshakeMs))
        << "served beside them, not after their time";

    EXPECT_TRUE(eventually([&] { return closedAmong(pushedOut, clients.size()) == clients.size() - pushedOut; },
        int(OwnUserRelay::cSocksHandshakeMs) + 10000))
        << closedAmong(pushedOut, clients.size()) << " of " << clients.size() - pushedOut << " timed out";
    EXPECT_GE(sinceOpened(), int64_t(OwnUserRelay::cSocksHandshakeMs)) << "none before its time";
    for (int client : clients)
        ::close(client);
    EXPECT_EQ(gateway.aliveThroughSocks(socks.port()), "[\"ok\",[]]") << "the forwarding serves on";
}

namespace {

// The gateway's processes that serve a logged-in session: the last of each connection's line of
// processes below the listening sshd ("sshd: user@notty", for root "sshd: root" itself).
std::vector<long> gatewaySessions(hx::test::Gateway const& gateway)
{
    std::vector<long> found;
    std::vector<long> below { std::stol(gateway.server["SSHD_PID"]) };
    while (!below.empty()) {
        long const parent = below.back();
        below.pop_back();
        for (auto const& [child, state] : hx::test::childProcesses(parent)) {
            if (state == 'Z')
                continue;
            below.push_back(child);
            if (hx::test::childProcesses(child).empty())
                found.push_back(child);
        }
    }
    return found;
}

// Stops a process for its own lifetime.
struct Stopped {
    explicit Stopped(long process)
        : pid(pid_t(process))
        , stopped(::kill(pid, SIGSTOP) == 0)
    {
    }
    ~Stopped() { ::kill(pid, SIGCONT); }
    pid_t pid;
    bool stopped;
};

} // namespace

// A gateway that does not answer the opening of a target leaves the SOCKS5 client waiting no
// longer than the open time: it gets the general failure reply, then an end of file. The gateway
// is stopped for less than ssh's keep-alives allow, so the master outlives it and serves on.
TEST_F(SSHTunnel, ASocksTargetTheGatewayDoesNotOpenFailsInItsTime)
{
    using sl::OwnUserRelay;
    Reply connection(ownerId());
    ASSERT_TRUE(connectWithGatewayKey(connection)) << lastError();
    Reply socks(ownerId());
    ASSERT_TRUE(addForwarding(socks, true)) << socks.errors().size();
    ASSERT_EQ(gateway.aliveThroughSocks(socks.port()), "[\"ok\",[]]");
    // One earlier case's session may still be ending.
    std::vector<long> sessions;
    ASSERT_TRUE(eventually([&] { return (sessions = gatewaySessions(gateway)).size() == 1; }, 10000))
        << sessions.size() << " sessions on the gateway";

    int const client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in const address = hx::test::loopbackAddress(uint16_t(socks.port()));
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
    timeval const wait { long(OwnUserRelay::cSocksOpenMs / 1000 + 10), 0 };
    ASSERT_EQ(::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait), 0);
    std::string const web = gateway.server["WEB"];
    std::string const host = web.substr(0, web.find(':'));
    uint16_t const port = uint16_t(std::stoi(web.substr(web.find(':') + 1)));
    std::string const greeting("\x05\x01\x00", 3);
    std::string request = std::string("\x05\x01\x00\x03", 4) + char(host.size()) + host;
    request += { char(port >> 8), char(port & 0xFF) };
    ASSERT_EQ(::send(client, greeting.data(), greeting.size(), MSG_NOSIGNAL), ssize_t(greeting.size()));
    char choice[2] = {};
    ASSERT_EQ(::recv(client, choice, sizeof choice, MSG_WAITALL), 2);
    EXPECT_EQ(choice[1], 0x00);

    char reply[10] = {};
    ssize_t got = 0;
    ssize_t end = -1;
    int64_t waitedMs = 0;
    {
        Stopped const silent(sessions[0]);
        ASSERT_TRUE(silent.stopped);
        auto const asked = std::chrono::steady_clock::now();
        ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
        got = ::recv(client, reply, sizeof reply, MSG_WAITALL);
        waitedMs
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
        char after = 0;
        end = ::recv(client, &after, 1, 0);
    }
    ::close(client);

    ASSERT_EQ(got, 10) << "a whole reply, after " << waitedMs << " ms";
    EXPECT_EQ(reply[0], 0x05);
    EXPECT_EQ(reply[1], 0x01) << "general failure";
    EXPECT_EQ(end, 0) << "then the end of the client's socket";
    EXPECT_GE(waitedMs, int64_t(OwnUserRelay::cSocksOpenMs)) << "not before its time";
    EXPECT_LT(waitedMs, int64_t(OwnUserRelay::cSocksOpenMs) + 5000) << "nor long after it";
    EXPECT_EQ(gateway.aliveThroughSocks(socks.port()), "[\"ok\",[]]") << "the forwarding serves on";
    EXPECT_TRUE(connection.errors().empty()) << "the master outlived the pause";
}

TEST_F(SSHTunnel, KillingTheMasterIsReportedWithinItsCheckPeriod)
{
    Reply connection(ownerId());
    ASSERT_TRUE(connectWithGatewayKey(connection));
    Url const target = Url::createFromServerAndPort("127.0.0.1", unsigned(hx::test::freePort()));
    Reply remote(ownerId());
    onOwner(
        [&](SSH_Tunnel& t) { t.addRemotePortForwarding(target, "127.0.0.1", remote.forwarded(), remote.failed(), 5); });
    ASSERT_TRUE(remote.decided());
    ASSERT_EQ(remote.addresses().size(), 1u);

    std::vector<long> masters = sshProcesses();
    ASSERT_EQ(masters.size(), 1u) << "only the master stays";
    // The master runs with the words the tunnel gives it; its files lie in one private folder.
    std::filesystem::path const folder = std::filesystem::directory_iterator(runtime.path())->path();
    std::string key, knownHost;
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename();
        (name.rfind("vorna_Key_", 0) == 0                ? key
                : name.rfind("vorna_KnownHost_", 0) == 0 ? knownHost
                                                         : name)
            = entry.path().string();
    }
    std::vector<std::string> const golden = { "/usr/bin/ssh", "-i", key, "-o", "BatchMode=yes", "-o",
        "PasswordAuthentication=no", "-oUser=" + gateway.user(), "-N", "-p", std::to_string(gateway.port()), "-M", "-o",
        "ClearAllForwardings=yes", "-o", "ServerAliveInterval=7", "-S", (folder / "vorna_SSH_Socket").string(), "-o",
        "UserKnownHostsFile=" + knownHost, "-o", "CheckHostIP=no", gateway.host() };
    EXPECT_EQ(hx::test::commandLineOf(masters[0]), golden);
    EXPECT_EQ(hx::test::readFile(key), hx::test::readFile(gateway.keyFile()));
    EXPECT_EQ(hx::test::readFile(knownHost), gateway.knownHosts());

    auto const killed = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid_t(masters[0]), SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return !connection.errors().empty(); }, 10000));
    auto const reportedMs
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed).count();
    std::printf("master end reported after %lld ms\n", static_cast<long long>(reportedMs));
    // Checked every 200 ms; the rest is room for a loaded machine, still far below the 7 s after
    // which ssh's own keep-alive would first notice anything.
    EXPECT_LT(reportedMs, 4000);
    EXPECT_EQ(connection.errors(), std::vector<hx::ErrorID> { hx::hx_UnknownOsNetworkError });
    EXPECT_TRUE(eventually([&] { return remote.errors().size() == 1; }));
    EXPECT_EQ(remote.errors(), std::vector<hx::ErrorID> { hx::hx_UnknownOsNetworkError });
    EXPECT_EQ(lastError(), hx::hx_UnknownOsNetworkError);
    EXPECT_EQ(state(), SSH_Tunnel::NotConnected);
    // The killed master left its socket; the tunnel removed it with the folder.
    EXPECT_TRUE(std::filesystem::is_empty(runtime.path()));
    hx::test::sleepMs(300);
    EXPECT_EQ(connection.errors().size(), 1u) << "reported once";
}

TEST_F(SSHTunnel, LoginNeedsAClientKeyOfOurOwnAndTheGatewaysKey)
{
    hx::test::TempDir keys;
    std::string const strangerKey = (keys.path() / "stranger").string();
    ASSERT_EQ(hx::test::runTool({ "ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", strangerKey }).status, 0);
    std::string const openKey = (keys.path() / "open").string();
    hx::test::writeFile(openKey, hx::test::readFile(gateway.keyFile()));
    chmod(openKey.c_str(), 0644);
    std::string const linkedKey = (keys.path() / "linked").string();
    std::filesystem::create_symlink(gateway.keyFile(), linkedKey);
    sl::Url_w_SSH_Auth unknownGateway = gateway.address();
    unknownGateway.mServerHostKey.clear();

    struct Case {
        char const* name;
        std::string keyFile;
        sl::Url_w_SSH_Auth address;
        hx::ErrorID expected;
    };
    Case const cases[] = {
        { "no key set", "", gateway.address(), hx::sl_WrongSSHTunnelCredentials },
        { "key file others may read", openKey, gateway.address(), hx::sl_WrongSSHTunnelCredentials },
        { "key file through a link", linkedKey, gateway.address(), hx::sl_WrongSSHTunnelCredentials },
        { "key file missing", (keys.path() / "none").string(), gateway.address(), hx::sl_WrongSSHTunnelCredentials },
        { "key the gateway refuses", strangerKey, gateway.address(), hx::sl_WrongSSHTunnelCredentials },
        { "no gateway key known", gateway.keyFile(), unknownGateway, hx::sl_ServerCertificateCorrupted },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        onOwner([&](SSH_Tunnel& t) { t.setPrivateKeyFile(c.keyFile); });
        Reply connection(ownerId());
        connect(connection, c.address);
        ASSERT_TRUE(connection.decided());
        EXPECT_EQ(connection.errors(), std::vector<hx::ErrorID> { c.expected });
        EXPECT_EQ(connection.successes(), 0);
        EXPECT_EQ(lastError(), c.expected);
        EXPECT_EQ(state(), SSH_Tunnel::NotConnected);
        EXPECT_TRUE(std::filesystem::is_empty(runtime.path()));
        EXPECT_TRUE(sshProcesses().empty());
    }
}

// A runtime folder that refuses our key files (a kernel folder here, as a full disk would): no ssh
// starts, the connect fails with the file's error, and so does the next one instead of finding a
// connection "already there".
TEST_F(SSHTunnel, KeyFilesThatCannotBeWrittenFailEveryConnectAlike)
{
    hx::test::ScopedEnv refusing("XDG_RUNTIME_DIR", "/sys");
    onOwner([&](SSH_Tunnel& t) { t.setPrivateKeyFile(gateway.keyFile()); });
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        Reply connection(ownerId());
        connect(connection, gateway.address());
        ASSERT_TRUE(connection.decided());
        EXPECT_EQ(connection.errors(), std::vector<hx::ErrorID> { hx::hx_CouldNotCreateFile });
        EXPECT_EQ(state(), SSH_Tunnel::NotConnected);
        EXPECT_TRUE(sshProcesses().empty());
    }
}

TEST_F(SSHTunnel, RefusalsBeforeAnySshStarts)
{
    Reply connection(ownerId());
    ASSERT_TRUE(connectWithGatewayKey(connection));
    Reply second(ownerId());
    connect(second, gateway.address());
    ASSERT_TRUE(second.decided());
    EXPECT_EQ(second.errors(), std::vector<hx::ErrorID> { hx::sl_WrongState });
    EXPECT_EQ(lastError(), hx::sl_WrongState);
    EXPECT_EQ(state(), SSH_Tunnel::Connected) << "the first connection stays";
    onOwner([&](SSH_Tunnel& t) { t.disconnect(); });
    ASSERT_TRUE(eventually([&] { return connection.errors().size() == 1; }));
    EXPECT_EQ(connection.errors(), std::vector<hx::ErrorID> { hx::sl_DisconnectByUser });

    // Forwardings are refused while not connected; an empty failure callback is allowed.
    Reply dynamic(ownerId());
    onOwner([&](SSH_Tunnel& t) {
        t.addDynamicPortForwarding(dynamic.forwarded(), dynamic.failed());
        t.addLocalPortForwarding(hx::test::loopback(80), nullptr, nullptr);
    });
    ASSERT_TRUE(dynamic.decided());
    EXPECT_EQ(dynamic.errors(), std::vector<hx::ErrorID> { hx::sl_WrongState });

    // A proxy on the road (HAS_PROXY without UNKNOWN_PROPERTIES) is not for ssh.
    for (int behaviour : { 4, 12, 20 }) {
        SCOPED_TRACE(behaviour);
        sl::ProxyProperty proxy;
        proxy.mBehaviour = sl::PROXY_PROPERTIES(behaviour);
        Reply viaProxy(ownerId());
        connect(viaProxy, gateway.address(), proxy);
        ASSERT_TRUE(viaProxy.decided());
        EXPECT_EQ(viaProxy.errors(), std::vector<hx::ErrorID> { hx::sl_UnsupportedProxyAuthType });
        EXPECT_TRUE(sshProcesses().empty());
    }
}

// A connect given up while its master was starting must leave the next connection alone.
TEST_F(SSHTunnel, AnAbandonedSocketWaitDoesNotActOnANewerMaster)
{
    onOwner([&](SSH_Tunnel& t) { t.setPrivateKeyFile(gateway.keyFile()); });
    Reply first(ownerId());
    Reply second(ownerId());
    onOwner([&](SSH_Tunnel& t) {
        t.connect(gateway.address(), {}, first.done(), first.failed(), 60000);
        EXPECT_EQ(t.state(), SSH_Tunnel::Connecting);
        t.disconnect();
        t.connect(gateway.address(), {}, second.done(), second.failed(), 60000);
    });
    ASSERT_TRUE(second.decided());
    EXPECT_EQ(second.successes(), 1);
    EXPECT_EQ(second.errors(), std::vector<hx::ErrorID> {});
    hx::test::sleepMs(300);
    EXPECT_EQ(first.successes(), 0);
    EXPECT_EQ(first.errors(), std::vector<hx::ErrorID> { hx::sl_DisconnectByUser });
    EXPECT_EQ(state(), SSH_Tunnel::Connected);
    EXPECT_EQ(second.errors(), std::vector<hx::ErrorID> {});
}

TEST_F(SSHTunnel, ARemoteForwardingTheGatewayRefusesIsTriedOnFreshPortsThenFails)
{
    Reply connection(ownerId());
    ASSERT_TRUE(connectWithGatewayKey(connection));
    Reply remote(ownerId());
    hx::test::LogCapture capture;
    std::string log = hx::test::LogCapture::loggedBy([&] {
        // The gateway lets forwardings listen on loopback only.
        onOwner([&](SSH_Tunnel& t) {
            t.addRemotePortForwarding(hx::test::loopback(9), "10.11.12.13", remote.forwarded(), remote.failed(), 3);
        });
        ASSERT_TRUE(remote.decided(120000));
    });
    EXPECT_EQ(remote.addresses().size(), 0u);
    ASSERT_EQ(remote.errors().size(), 1u);
    EXPECT_NE(remote.errors()[0], hx::NoError);
    EXPECT_NE(log.find("trying again, attempts=3"), std::string::npos) << log;
    EXPECT_NE(log.find("trying again, attempts=2"), std::string::npos) << log;
    EXPECT_EQ(log.find("trying again, attempts=1"), std::string::npos) << log;
    EXPECT_NE(log.find("too often, will fail now"), std::string::npos) << log;
    EXPECT_EQ(state(), SSH_Tunnel::Connected) << "a refused forwarding leaves the connection";
}

// A JSON-RPC answer through the SOCKS port while the same master carries bulk both ways on two
// local forwardings (the screen to the supporter, a file from him): it comes in its normal time,
// not behind the bulk. socat plays the bulk's ends; the stand-in answers the calls.
TEST_F(SSHTunnel, AJsonRpcAnswerKeepsItsTimeBesideBulkBothWays)
{
    Reply connection(ownerId());
    ASSERT_TRUE(connectWithGatewayKey(connection)) << lastError();
    // The far ends fork for each connection: the readiness probes take one each.
    int const sourcePort = hx::test::freePort();
    hx::test::Peer source({ "socat", "-u", "OPEN:/dev/zero",
        "TCP-LISTEN:" + std::to_string(sourcePort) + ",bind=127.0.0.1,reuseaddr,fork" });
    int const sinkPort = hx::test::freePort();
    hx::test::Peer sink({ "socat", "-u", "TCP-LISTEN:" + std::to_string(sinkPort) + ",bind=127.0.0.1,reuseaddr,fork",
        "OPEN:/dev/null" });
    ASSERT_TRUE(hx::test::waitForPort(sourcePort) && hx::test::waitForPort(sinkPort));
    Reply socks(ownerId());
    Reply toUs(ownerId());
    Reply fromUs(ownerId());
    onOwner([&](SSH_Tunnel& t) {
        t.addDynamicPortForwarding(socks.forwarded(), socks.failed());
        t.addLocalPortForwarding(hx::test::loopback(sourcePort), toUs.forwarded(), toUs.failed());
        t.addLocalPortForwarding(hx::test::loopback(sinkPort), fromUs.forwarded(), fromUs.failed());
    });
    for (Reply* forwarding : { &socks, &toUs, &fromUs })
        ASSERT_TRUE(forwarding->decided() && forwarding->port() != 0);
    std::string const rpc = gateway.server["RPC"];
    // 30 calls one at a time on one connection, then 30 more, 50 ms apart, while socat pulls from
    // the one forwarding and pushes into the other; ms of each answer and MB/s of each bulk.
    hx::test::ToolResult const measured = hx::test::runTool(
        { hx::test::cPython, "-c", R"(
import json, socket, struct, subprocess, sys, time
socks, host, port, to_us, from_us = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
def exactly(f, n):
    data = f.read(n)
    assert len(data) == n, data
    return data
s = socket.create_connection(('127.0.0.1', socks))
s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
f = s.makefile('rb')
s.sendall(b'\x05\x01\x00')
assert exactly(f, 2) == b'\x05\x00'
s.sendall(b'\x05\x01\x00\x01' + socket.inet_aton(host) + struct.pack('>H', port))
assert exactly(f, 10)[1] == 0
def rounds(tag, pause):
    took = []
    for i in range(30):
        start = time.monotonic()
        s.sendall((json.dumps({'method': 'server/loopback::echo', 'params': [tag, i], 'id': ['t', i]}) + '\n').encode())
        line = f.readline()
        took.append((time.monotonic() - start) * 1000)
        assert b'"result"' in line, line
        time.sleep(pause)
    return took
def written(p):
    for line in open('/proc/%d/io' % p.pid):
        if line.startswith('wchar:'):
            return int(line.split()[1])
quiet = rounds('quiet', 0)
bulk = [subprocess.Popen(['socat', '-u', 'TCP:127.0.0.1:' + to_us, 'OPEN:/dev/null']),
        subprocess.Popen(['socat', '-u', 'OPEN:/dev/zero', 'TCP:127.0.0.1:' + from_us])]
time.sleep(0.5)
before, start = [written(p) for p in bulk], time.monotonic()
busy = rounds('busy', 0.05)
rates = [(written(p) - b) / (time.monotonic() - start) / 2**20 for p, b in zip(bulk, before)]
for p in bulk:
    p.kill()
print(json.dumps({'quiet': quiet, 'busy': busy, 'rates': rates}))
)",
            std::to_string(socks.port()), rpc.substr(0, rpc.rfind(':')), rpc.substr(rpc.rfind(':') + 1),
            std::to_string(toUs.port()), std::to_string(fromUs.port()) },
        { .errorsToOut = true, .deadline = std::chrono::milliseconds(120000) });
    ASSERT_EQ(measured.status, 0) << measured.out;
    std::string const& out = measured.out;
    auto numbers = [&out](std::string const& key) {
        std::vector<double> values;
        size_t at = out.find("\"" + key + "\": [");
        if (at == std::string::npos)
            return values;
        std::istringstream list(out.substr(at + key.size() + 5, out.find(']', at) - at - key.size() - 5));
        for (std::string value; std::getline(list, value, ',');)
            values.push_back(std::stod(value));
        return values;
    };
    std::vector<double> const quiet = numbers("quiet");
    std::vector<double> busy = numbers("busy");
    std::vector<double> const rates = numbers("rates");
    ASSERT_EQ(quiet.size(), 30u) << out;
    ASSERT_EQ(busy.size(), 30u) << out;
    ASSERT_EQ(rates.size(), 2u) << out;
    // The road was loaded both ways meanwhile: far below what it carries on any machine.
    EXPECT_GT(rates[0], 4.0) << out;
    EXPECT_GT(rates[1], 4.0) << out;
    std::sort(busy.begin(), busy.end());
    EXPECT_LT(busy.back(), 1000.0) << out;
    std::printf("JSON-RPC answer, ms: quiet most %.2f; beside bulk median %.2f, most %.2f; bulk MB/s to us %.0f, "
                "from us %.0f\n",
        *std::max_element(quiet.begin(), quiet.end()), busy[busy.size() / 2], busy.back(), rates[0], rates[1]);
}
