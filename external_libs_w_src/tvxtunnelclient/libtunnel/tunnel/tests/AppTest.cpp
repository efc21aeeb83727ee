// The tunnel client application: its option table, its results, and whole runs against real
// peers (socat destinations, the python tunnel server, squid with Basic authentication).
#include "Peers.h"

#include "tunnel/HttpSettings.h"
#include "tunnel/Log.h"
#include "tunnel/TunnelClientApp.h"

#include "hx_test/Eventually.h"
#include "hx_test/MustRun.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <thread>

namespace tx {
namespace {

using namespace tx::test;
using Words = std::vector<std::string>;

Words base(Words extra)
{
    Words words = { "--dest", "dest.example:22", "--backend", "Tcp" };
    words.insert(words.end(), extra.begin(), extra.end());
    return words;
}

TEST(Options, Table)
{
    struct Case {
        Words words;
        bool ok;
        std::string logged; // part of the logged option error
        std::function<void(Configuration const&)> check;
    };
    auto none = [](Configuration const&) {};
    Case const cases[] = {
        { base({}), true, "",
            [](Configuration const& c) {
                EXPECT_EQ(c.listenAddress, "127.0.0.1");
                EXPECT_EQ(c.listenPort, 0);
                EXPECT_EQ(c.destAddress, "dest.example");
                EXPECT_EQ(c.destPort, 22);
                EXPECT_EQ(c.backendType, Configuration::BackendTcp);
                EXPECT_EQ(c.gatewayUrl, "http://localhost:80");
                EXPECT_TRUE(c.portReuse);
                EXPECT_EQ(c.minPollInterval, 10);
                EXPECT_EQ(c.maxPollInterval, 500);
                EXPECT_EQ(c.fastSendInterval, 50);
                EXPECT_EQ(c.httpSettings.httpTimeout, 10000);
                EXPECT_EQ(c.httpSettings.proxy.authType, ProxySettings::Auto);
                EXPECT_EQ(c.logLevel, 2);
                EXPECT_FALSE(c.exitOnTunnelConnectError || c.exitOnDestinationConnectError || c.curlDebug);
                EXPECT_TRUE(c.httpSettings.verifyPeer);
            } },
        { { "--help", "--bogus-free" }, false, "unrecognised", none },
        { { "--help", "--listen", "x" }, true, "", [](Configuration const& c) { EXPECT_TRUE(c.showHelp); } },
        { { "--dest", "h:1" }, false, "backend", none },
        { { "--backend", "Tcp" }, false, "dest", none },
        { { "--dest", "h:1", "--backend", "tcp" }, false, "Invalid backend", none },
        { { "--dest=h:1", "--backend=TvxPost" }, true, "",
            [](Configuration const& c) { EXPECT_EQ(c.backendType, Configuration::BackendTvxPost); } },
        { { "--dest", "h:1", "--back", "Tcp" }, true, "", none },
        { { "--dest", "h:1", "--backend", "Tcp", "--dtun" }, false, "ambiguous", none },
        { base({ "--listen", "127.0.0.1" }), false, "Bad listen", none },
        { { "--dest", "h:", "--backend", "Tcp" }, false, "Bad destination", none },
        { { "--dest", "::1:22", "--backend", "Tcp" }, false, "Bad destination", none },
        { { "--dest", "h:70000x", "--backend", "Tcp" }, false, "Bad destination", none },
        { { "--dest", "h:+22", "--backend", "Tcp", "--listen", "0.0.0.0:16000" }, true, "",
            [](Configuration const& c) {
                EXPECT_EQ(c.destPort, 22);
                EXPECT_EQ(c.listenAddress, "0.0.0.0");
                EXPECT_EQ(c.listenPort, 16000);
            } },
        { base({ "--gateway", "ftp://gw" }), false, "Invalid gateway", none },
        { base({ "--gateway", "HTTP://gw" }), false, "Invalid gateway", none },
        { base({ "--gateway", "https://gw/" }), true, "",
            [](Configuration const& c) { EXPECT_EQ(c.gatewayUrl, "https://gw"); } },
        { base({ "--gateway", "http://gw//" }), true, "",
            [](Configuration const& c) { EXPECT_EQ(c.gatewayUrl, "http://gw/"); } },
        { base({ "--minPoll", "100", "--maxPoll", "50" }), false,
            "Maximum pollinterval must be >= minimal polling interval", none },
        { base({ "--minPoll", "0" }), false, "Invalid polling interval", none },
        { base({ "--maxPoll", "-5" }), false, "Invalid polling interval", none },
        { base({ "--fastSend", "0" }), true, "", [](Configuration const& c) { EXPECT_EQ(c.fastSendInterval, 0); } },
        { base({ "--fastSend", "-1" }), false, "Invalid fast send interval", none },
        { base({ "--httpTimeout", "0" }), false, "Invalid http timeout", none },
        { base({ "--minPoll", "ten" }), false, "minPoll", none },
        { base({ "--pauth", "ntlm" }), false, "Invalid proxy auth type ntlm", none },
        { base({ "--pauth", "NtlmSSPI" }), true, "",
            [](Configuration const& c) { EXPECT_EQ(c.httpSettings.proxy.authType, ProxySettings::NtlmSSPI); } },
        { base({ "--proxy", "CORP\\bob:pw@proxy:3128" }), true, "",
            [](Configuration const& c) {
                EXPECT_EQ(c.httpSettings.proxy.server, "proxy");
                EXPECT_EQ(c.httpSettings.proxy.port, 3128);
                EXPECT_EQ(c.httpSettings.proxy.username, "bob");
                EXPECT_EQ(c.httpSettings.proxy.domain, "CORP");
                EXPECT_EQ(c.httpSettings.proxy.password, "pw");
            } },
        { base({ "--proxy", "a@b@c" }), false, "Invalid proxy", none },
        // An empty value, as the next word or joined by "=" (the form the host's line carries).
        { base({ "--userAgent=", "--caFile", "", "--logFile=" }), true, "",
            [](Configuration const& c) {
                EXPECT_EQ(c.httpSettings.userAgent, "");
                EXPECT_EQ(c.httpSettings.caFile, "");
                EXPECT_EQ(c.logFile, "");
            } },
        { base({ "--userAg=", "--gateway=http://gw/a=b=" }), true, "",
            [](Configuration const& c) {
                EXPECT_EQ(c.httpSettings.userAgent, "");
                EXPECT_EQ(c.gatewayUrl, "http://gw/a=b=");
            } },
        { base({ "--gateway=" }), false, "Invalid gateway", none },
        { base({ "--pauth=" }), false, "Invalid proxy auth type", none },
        { base({ "--proxy=" }), false, "Invalid proxy", none },
        // The option library reads an empty boolean as true.
        { base({ "--portReuse=" }), true, "", [](Configuration const& c) { EXPECT_TRUE(c.portReuse); } },
        { base({ "--dtuncon", "--dtundestcon", "--curlDebug", "--portReuse", "0", "--userAgent", "UA/1", "--logLevel",
              "4", "--httpTimeout", "2500", "--caFile", "/ca.pem", "--insecure" }),
            true, "",
            [](Configuration const& c) {
                EXPECT_TRUE(c.exitOnTunnelConnectError && c.exitOnDestinationConnectError && c.curlDebug);
                EXPECT_FALSE(c.portReuse);
                EXPECT_EQ(c.httpSettings.userAgent, "UA/1");
                EXPECT_EQ(c.logLevel, 4);
                EXPECT_EQ(c.httpSettings.httpTimeout, 2500);
                EXPECT_EQ(c.httpSettings.caFile, "/ca.pem");
                EXPECT_FALSE(c.httpSettings.verifyPeer);
            } },
    };
    hx::test::TempDir dir;
    for (auto const& c : cases) {
        std::string joined;
        for (auto const& w : c.words)
            joined += w + " ";
        std::string logPath = (dir.path() / "log").string();
        ASSERT_TRUE(setLogfile(logPath));
        TunnelClientApp app;
        ErrorMessage result = app.initConfiguration(c.words);
        setLogfile("");
        EXPECT_EQ(!result.isError(), c.ok) << joined;
        if (!c.ok) {
            EXPECT_EQ(result.code, error::InvalidConfiguration);
            EXPECT_EQ(result.message, "Invalid configuration");
            std::string log = hx::test::readFile(logPath);
            EXPECT_NE(log.find("[ Error]"), std::string::npos) << joined;
            EXPECT_NE(log.find(c.logged), std::string::npos) << joined << "\n" << log;
            // A configuration taken against expectation would run until stopped.
            if (result.isError()) {
                EXPECT_EQ(app.run(nullptr), TunnelClientApp::ExitConfigurationError);
            }
        }
        c.check(app.configuration());
    }
}

TEST(Options, HelpRunsNothing)
{
    TunnelClientApp app;
    ASSERT_FALSE(app.initConfiguration(Words { "--help" }).isError());
    bool started = false;
    EXPECT_EQ(app.run([&] { started = true; }), TunnelClientApp::ExitSuccess);
    EXPECT_FALSE(started);
}

TEST(Options, ProgramReadsTheFirstLineOfStandardInput)
{
    std::string program = HX_TUNNELCLIENT;
    // The command line's own options are ignored once --cstdin is there.
    auto help = hx::test::runTool({ program, "--cstdin", "--backend", "nope" }, { .input = "--help\n--bogus\n" });
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("tunnelclient Options:"), std::string::npos);
    EXPECT_NE(help.out.find("--dtundestcon"), std::string::npos);

    auto quoted = hx::test::runTool({ program, "--cstdin", "--dest", "h:1", "--backend", "Tcp" },
        { .input = "--dest h:1 --backend 'Tvx Post'\n", .errorsToOut = true });
    EXPECT_EQ(quoted.status, 1);
    EXPECT_NE(quoted.out.find("Invalid backend"), std::string::npos) << quoted.out;

    // An empty value joined to its option passes the parse; the line fails only at its last check.
    auto empty = hx::test::runTool({ program, "--cstdin" },
        { .input = "\"--dest\" \"h:1\" \"--backend\" \"Tcp\" \"--userAgent=\" \"--minPoll\" \"0\"\n",
            .errorsToOut = true });
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.out.find("Invalid polling interval"), std::string::npos) << empty.out;
}

TEST(Run, LogFileThatCannotBeOpenedIsAConfigurationError)
{
    TunnelClientApp app;
    ASSERT_FALSE(app.initConfiguration(base({ "--logFile", "/nonexistent-dir/log" })).isError());
    EXPECT_EQ(app.run(nullptr), TunnelClientApp::ExitConfigurationError);
    setLogfile("");
}

TEST(Run, BusyPortWithoutReuseIsAListenError)
{
    RunningApp first(base({}));
    ASSERT_TRUE(first.start());
    TunnelClientApp second;
    ASSERT_FALSE(
        second.initConfiguration(base({ "--portReuse", "0", "--listen", "127.0.0.1:" + std::to_string(first.port()) }))
            .isError());
    EXPECT_EQ(second.run(nullptr), TunnelClientApp::ExitListenError);
}

TEST(Run, FirstStopWins)
{
    RunningApp app(base({}));
    ASSERT_TRUE(app.start());
    app.stop(TunnelClientApp::ExitDestinationError);
    app.stop(TunnelClientApp::ExitDisconnectByUser);
    EXPECT_EQ(app.result(), TunnelClientApp::ExitDestinationError);
}

TEST(Run, TcpBackendHalfClose)
{
    Destination dest("EXEC:" + cPython + " " + peerScript("count_then_reply.py"));
    ASSERT_TRUE(dest.ready);
    int destPort = dest.port;
    RunningApp app({ "--dest", "127.0.0.1:" + std::to_string(destPort), "--backend", "Tcp" });
    ASSERT_TRUE(app.start());
    std::string data(70000, 'z');
    int client = connectTo(app.port());
    ASSERT_GE(client, 0);
    ASSERT_TRUE(sendAll(client, data));
    ::shutdown(client, SHUT_WR);
    std::string answer = readToEnd(client);
    ::close(client);
    EXPECT_EQ(answer.rfind("got 70000 ", 0), 0u) << answer;
    app.stop(TunnelClientApp::ExitDisconnectByUser);
    EXPECT_EQ(app.result(), TunnelClientApp::ExitDisconnectByUser);
}

// The program's open descriptors and the highest of their numbers, taken at the quietest of a few
// looks: a descriptor open for a moment (a thread starting, a file being read) must not count.
struct Descriptors {
    int open = 0;
    int highest = -1;
};
Descriptors quietestDescriptors(pid_t pid)
{
    Descriptors quietest { INT_MAX, -1 };
    for (int look = 0; look < 5; ++look) {
        Descriptors now;
        for (auto const& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
            ++now.open;
            now.highest = std::max(now.highest, std::stoi(entry.path().filename().string()));
        }
        if (now.open < quietest.open)
            quietest = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return quietest;
}

TEST(Run, AcceptErrorDoesNotEndTheService)
{
    Destination dest("PIPE");
    ASSERT_TRUE(dest.ready);
    hx::test::TempDir dir;
    std::string const log = (dir.path() / "tunnel.log").string();
    int const port = freePort();
    Peer tunnel({ HX_TUNNELCLIENT, "--dest", "127.0.0.1:" + std::to_string(dest.port), "--backend", "Tcp", "--listen",
        "127.0.0.1:" + std::to_string(port), "--logLevel", "0", "--logFile", log });
    auto logHas = [&log](std::string const& text, int ms = 10000) {
        return hx::test::eventually([&] { return hx::test::readFile(log).find(text) != std::string::npos; }, ms);
    };
    ASSERT_TRUE(logHas("Listening on"));

    // A connection made first and held until the program's table of connections, written every
    // 10 s, has listed it, then ended. A sanitized build checks the types of the table and the log
    // through a pipe the first time (UBSan reads a vtable so): that must happen while descriptors
    // are free, not in a table written while the test has used them up.
    int warmUp = connectTo(port);
    ASSERT_GE(warmUp, 0);
    ASSERT_TRUE(sendAll(warmUp, "warm"));
    EXPECT_EQ(readSome(warmUp, 4), "warm");
    ASSERT_TRUE(logHas("Connection Table", 30000));
    ::close(warmUp);
    ASSERT_TRUE(logHas("Finished connection 1"));

    // Room for exactly two forwarded connections (an accepted and a destination socket each) in the
    // running program itself: a third connection fails to be accepted.
    Descriptors const idle = quietestDescriptors(tunnel.pid());
    rlim_t const room = rlim_t(idle.open + 4);
    ASSERT_GT(room, rlim_t(idle.highest)) << "the descriptors leave more than four numbers free below the limit";
    rlimit const limit { room, room };
    ASSERT_EQ(::prlimit(tunnel.pid(), RLIMIT_NOFILE, &limit, nullptr), 0) << std::strerror(errno);

    int held[2];
    for (int& client : held) {
        client = connectTo(port);
        ASSERT_GE(client, 0);
        ASSERT_TRUE(sendAll(client, "held"));
        EXPECT_EQ(readSome(client, 4), "held");
    }
    int third = connectTo(port); // the kernel completes it; the program's accept fails
    ASSERT_GE(third, 0);
    bool failed = logHas("Error on new connection");
    ::close(held[0]);
    ::close(held[1]);
    ASSERT_TRUE(failed) << idle.open << " open, highest " << idle.highest << "\n" << hx::test::readFile(log);

    // The freed descriptors let the re-armed accept go on. It may take the waiting connection while
    // only one of a closed connection's two descriptors is free again; that connection then ends for
    // want of a destination socket. Either it is served, or a new one is.
    ASSERT_TRUE(logHas("Finished connection 2"));
    ASSERT_TRUE(logHas("Finished connection 3"));
    bool const thirdServed = sendAll(third, "third") && readSome(third, 5) == "third";
    ::close(third);
    if (!thirdServed) {
        int fourth = connectTo(port);
        ASSERT_GE(fourth, 0);
        ASSERT_TRUE(sendAll(fourth, "fourth"));
        EXPECT_EQ(readSome(fourth, 6), "fourth") << hx::test::readFile(log);
        ::close(fourth);
    }
}

class TunnelServer {
public:
    explicit TunnelServer(Words const& options = {})
        : mPeer(args(options), true)
    {
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(mPeer.port()); }

private:
    static Words args(Words const& options)
    {
        Words a = { cPython, peerScript("tunnel_server.py") };
        a.insert(a.end(), options.begin(), options.end());
        return a;
    }
    Peer mPeer;
};

// The words the gateway connection passes, for a destination port and a tunnel server URL.
Words hostWords(int destPort, std::string const& gateway, Words extra = {})
{
    Words words = { "--listen", "127.0.0.1:0", "--dest", "127.0.0.1:" + std::to_string(destPort), "--backend",
        "TvxPost", "--dtuncon", "--dtundestcon", "--portReuse", "0", "--gateway", gateway + "/", "--userAgent",
        "tunnel-test" };
    words.insert(words.end(), extra.begin(), extra.end());
    return words;
}

TEST(RunTvxPost, ThroughSquidWithBasicAuthentication)
{
    Squid squid;
    ASSERT_TRUE(squid.ready());
    TunnelServer server;
    Destination dest("PIPE");
    ASSERT_TRUE(dest.ready);
    int destPort = dest.port;
    hx::test::TempDir dir;
    std::string logPath = (dir.path() / "log").string();
    RunningApp app(hostWords(destPort, server.url(),
        { "--pauth", "Basic", "--proxy", squid.url("bob:secret"), "--logLevel", "0", "--logFile", logPath,
            "--curlDebug" }));
    ASSERT_TRUE(app.start());

    std::mt19937 rng(11);
    std::string data = hx::test::randomBytes(rng, 100000);
    int client = connectTo(app.port());
    ASSERT_GE(client, 0);
    std::thread writer([&] { sendAll(client, data); });
    std::string echoed = readSome(client, data.size());
    writer.join();
    ::close(client);
    EXPECT_TRUE(echoed == data) << echoed.size();
    app.stop(TunnelClientApp::ExitDisconnectByUser);
    EXPECT_EQ(app.result(), TunnelClientApp::ExitDisconnectByUser);

    EXPECT_NE(squid.accessLog().find("/transfer.cgi"), std::string::npos) << "the requests went through squid";
    std::string log = hx::test::readFile(logPath);
    EXPECT_NE(log.find("Proxy-Authorization: <removed>"), std::string::npos);
    EXPECT_EQ(log.find("Ym9iOnNlY3JldA=="), std::string::npos) << "base64 of bob:secret in the log";
    EXPECT_EQ(log.find("secret"), std::string::npos);
    EXPECT_NE(log.find("Proxy settings: bob:******@127.0.0.1"), std::string::npos);
}

TEST(RunTvxPost, ResultsOfFailedTunnelConnects)
{
    Squid squid;
    ASSERT_TRUE(squid.ready());
    TunnelServer server;
    TunnelServer failing({ "--fail-connect", "refused" });
    Destination dest("PIPE");
    ASSERT_TRUE(dest.ready);
    int destPort = dest.port;

    struct Case {
        std::string name;
        Words words;
        int result;
    };
    Case const cases[] = {
        { "wrong proxy credentials", hostWords(destPort, server.url(), { "--proxy", squid.url("bob:wrong") }),
            TunnelClientApp::ExitProxyAuthError },
        { "FAILED answer", hostWords(destPort, failing.url()), TunnelClientApp::ExitDestinationError },
        { "unreachable tunnel server", hostWords(destPort, "http://127.0.0.1:" + std::to_string(freePort())),
            TunnelClientApp::ExitTunnelConnectError },
    };
    for (auto const& c : cases) {
        RunningApp app(c.words);
        ASSERT_TRUE(app.start()) << c.name;
        int client = connectTo(app.port());
        ASSERT_GE(client, 0) << c.name;
        EXPECT_EQ(app.result(), c.result) << c.name;
        ::close(client);
    }
}

TEST(RunTvxPost, ConnectErrorsWithoutSwitchesKeepServing)
{
    TunnelServer failing({ "--fail-connect", "refused" });
    RunningApp app({ "--dest", "127.0.0.1:1", "--backend", "TvxPost", "--gateway", failing.url() });
    ASSERT_TRUE(app.start());
    for (int i = 0; i < 2; ++i) {
        int client = connectTo(app.port());
        ASSERT_GE(client, 0);
        EXPECT_EQ(readToEnd(client), "") << "closed after the failed connect";
        ::close(client);
    }
    app.stop(TunnelClientApp::ExitDisconnectByUser);
    EXPECT_EQ(app.result(), TunnelClientApp::ExitDisconnectByUser);
}

// A proxy that takes the tunnel's request and then misbehaves, in front of the plain POST (http
// gateway) and of the CONNECT (https gateway): each run ends with the tunnel connect result within
// the HTTP time-out, and closes the connection that waited.
TEST(RunTvxPost, AMisbehavingProxyEndsTheRunWithinTheHttpTimeOut)
{
    Destination dest("PIPE");
    ASSERT_TRUE(dest.ready);
    int const gatewayPort = freePort();
    hx::test::TempDir dir;
    struct Run {
        std::string name;
        std::unique_ptr<Peer> proxy;
        std::unique_ptr<RunningApp> app;
        int client = -1;
    };
    std::vector<Run> runs;
    for (std::string const mode : { "silent", "half-status", "garbage", "endless-header", "close-mid", "trickle" }) {
        for (std::string const scheme : { "http", "https" }) {
            Run run;
            run.name = mode + " before " + scheme;
            run.proxy = std::make_unique<Peer>(
                Words { cPython, peerScript("hostile_proxy.py"), mode, (dir.path() / run.name).string() }, true);
            ASSERT_GT(run.proxy->port(), 0) << run.name;
            run.app = std::make_unique<RunningApp>(
                hostWords(dest.port, scheme + "://127.0.0.1:" + std::to_string(gatewayPort),
                    { "--proxy", "127.0.0.1:" + std::to_string(run.proxy->port()) }));
            runs.push_back(std::move(run));
        }
    }
    // All at once: each may take the whole time-out.
    for (Run& run : runs) {
        ASSERT_TRUE(run.app->start()) << run.name;
        run.client = connectTo(run.app->port());
        ASSERT_GE(run.client, 0) << run.name;
    }
    auto const started = std::chrono::steady_clock::now();
    int64_t const limit = HttpSettings().httpTimeout + 5000;
    for (Run& run : runs) {
        auto const left = limit
            - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(run.app->result(int(std::max<int64_t>(left, 0))), TunnelClientApp::ExitTunnelConnectError)
            << run.name;
        EXPECT_EQ(readToEnd(run.client), "") << run.name;
        ::close(run.client);
    }
}

// A proxy connection that swallows the tunnel's request holds up only the local connection whose
// request it was: one beside it is carried meanwhile, and the stalled one ends with the HTTP
// time-out while the run serves on.
TEST(RunTvxPost, AConnectionBesideAStalledProxyConnectionIsCarried)
{
    Squid squid;
    ASSERT_TRUE(squid.ready());
    TunnelServer server;
    Destination dest("PIPE");
    ASSERT_TRUE(dest.ready);
    hx::test::TempDir dir;
    std::string const events = (dir.path() / "events").string();
    Peer proxy({ cPython, peerScript("hostile_proxy.py"), "silent", events, "--hostile", "1", "--upstream",
                   std::to_string(squid.port()) },
        true);
    ASSERT_GT(proxy.port(), 0);
    RunningApp app({ "--listen", "127.0.0.1:0", "--dest", "127.0.0.1:" + std::to_string(dest.port), "--backend",
        "TvxPost", "--gateway", server.url() + "/", "--pauth", "Basic", "--proxy",
        "bob:secret@127.0.0.1:" + std::to_string(proxy.port()) });
    ASSERT_TRUE(app.start());

    auto const stalledAt = std::chrono::steady_clock::now();
    int const stalled = connectTo(app.port());
    ASSERT_GE(stalled, 0);
    ASSERT_TRUE(
        hx::test::eventually([&] { return hx::test::readFile(events).find("request 1") != std::string::npos; }, 10000));

    int64_t const timeOut = HttpSettings().httpTimeout;
    auto const besideAt = std::chrono::steady_clock::now();
    int const beside = connectTo(app.port());
    ASSERT_GE(beside, 0);
    ASSERT_TRUE(sendAll(beside, "beside"));
    EXPECT_EQ(readSome(beside, 6), "beside");
    EXPECT_LT(std::chrono::steady_clock::now() - besideAt, std::chrono::milliseconds(timeOut / 2))
        << "carried while the other waits, not after its time-out";
    EXPECT_EQ(hx::test::readFile(events).find("gone 1"), std::string::npos) << "the stalled request still waits";

    // Closed by the run: readable, and then an end of file.
    pollfd closing { stalled, POLLIN, 0 };
    EXPECT_EQ(::poll(&closing, 1, int(timeOut) + 5000), 1);
    char byte = 0;
    EXPECT_EQ(::recv(stalled, &byte, 1, MSG_DONTWAIT), 0);
    auto const waited = std::chrono::steady_clock::now() - stalledAt;
    EXPECT_GE(waited, std::chrono::milliseconds(timeOut - 1000));
    EXPECT_LT(waited, std::chrono::milliseconds(timeOut + 5000));
    ::close(stalled);
    ASSERT_TRUE(sendAll(beside, "still"));
    EXPECT_EQ(readSome(beside, 5), "still");
    ::close(beside);

    int const next = connectTo(app.port());
    ASSERT_GE(next, 0);
    ASSERT_TRUE(sendAll(next, "next"));
    EXPECT_EQ(readSome(next, 4), "next");
    ::close(next);
    app.stop(TunnelClientApp::ExitDisconnectByUser);
    EXPECT_EQ(app.result(), TunnelClientApp::ExitDisconnectByUser);
}

// A local client that ends its sending side and then waits for the answer gets it, though the
// destination answers only after a while, and then the end of file.
TEST(RunTvxPost, AHalfClosedClientStillGetsTheAnswer)
{
    TunnelServer server;
    Destination dest("SYSTEM:read line; sleep 2; echo late-$line");
    ASSERT_TRUE(dest.ready);
    RunningApp app(hostWords(dest.port, server.url()));
    ASSERT_TRUE(app.start());
    int const client = connectTo(app.port());
    ASSERT_GE(client, 0);
    ASSERT_TRUE(sendAll(client, "q\n"));
    ASSERT_EQ(::shutdown(client, SHUT_WR), 0);
    EXPECT_EQ(readToEnd(client), "late-q\n");
    ::close(client);
    app.stop(TunnelClientApp::ExitDisconnectByUser);
    EXPECT_EQ(app.result(), TunnelClientApp::ExitDisconnectByUser);
}

// Any local user can reach the loopback entry, and what it carries goes out with our proxy login.
// Another user's connection is closed before the tunnel server hears of it, and logged; ours is
// carried as before. The program runs as we do.
TEST(RunTvxPost, EntryCarriesOnlyOurOwnUsersConnections)
{
    HX_CASE_NEEDS(::geteuid() == 0, "needs root to connect as another user");
    TunnelServer server;
    Peer web({ cPython, peerScript("header_echo.py") }, true);
    ASSERT_GT(web.port(), 0);
    hx::test::TempDir dir;
    std::string const log = (dir.path() / "tunnel.log").string();
    int const entry = freePort();
    Peer tunnel({ HX_TUNNELCLIENT, "--listen", "127.0.0.1:" + std::to_string(entry), "--dest",
        "127.0.0.1:" + std::to_string(web.port()), "--backend", "TvxPost", "--gateway", server.url() + "/", "--logFile",
        log });
    ASSERT_TRUE(
        hx::test::eventually([&] { return hx::test::readFile(log).find("Listening on") != std::string::npos; }, 10000));
    // The tunnel server's counts of connect, transfer and close requests.
    auto requests = [&server] { return hx::test::curlAs("", { "--noproxy", "*", server.url() + "/stats" }).out; };
    auto const refusals = [&log] {
        return hx::test::occurrences(hx::test::readFile(log), "Refused a connection of another user from 127.0.0.1:");
    };

    struct Case {
        std::string user; // empty: ours
        bool carried;
    };
    Case const cases[] = { { "nobody", false }, { "4242", false }, { "", true } };
    size_t refused = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.user.empty() ? "ours" : c.user);
        std::string const before = requests();
        ASSERT_FALSE(before.empty());
        hx::test::ToolResult const got
            = hx::test::curlAs(c.user, { "--noproxy", "*", "http://127.0.0.1:" + std::to_string(entry) + "/entry" });
        EXPECT_FALSE(got.timedOut);
        EXPECT_EQ(got.out.rfind("GET /entry\n", 0) == 0, c.carried) << got.out;
        if (c.carried) {
            EXPECT_EQ(got.status, 0) << got.out;
            EXPECT_NE(requests(), before);
        } else {
            ++refused;
            EXPECT_NE(got.status, 0) << got.out;
            EXPECT_EQ(requests(), before) << "no request went out for it";
        }
        EXPECT_EQ(refusals(), refused) << hx::test::readFile(log);
    }
    EXPECT_EQ(::kill(tunnel.pid(), 0), 0) << "the program serves on after refusals";
}

} // namespace
} // namespace tx
