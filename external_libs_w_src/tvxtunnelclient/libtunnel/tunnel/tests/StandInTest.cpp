// An ssh login to the local stand-in's gateway carried by the tunnelclient program through the
// stand-in's HTTP tunnel service, as the gateway connection uses it: over HTTP, over HTTPS with the
// stand-in's test CA verified, and through squid with Basic authentication. ssh checks the
// gateway's host key, so the bytes arrive unchanged at the real sshd.
#include "Peers.h"

#include "hx_test/DevServer.h"
#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tx {
namespace {

using namespace tx::test;
using Words = std::vector<std::string>;

// ssh through the local entry, the gateway's host key checked under its own name and port.
hx::test::ToolResult sshThrough(hx::test::DevServer const& server, int entryPort)
{
    return hx::test::runTool({ "ssh", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes", "-o",
                                 "UserKnownHostsFile=" + server["KNOWN_HOSTS"], "-o",
                                 "HostKeyAlias=[" + server["HOST"] + "]:" + server["SSH_PORT"], "-o",
                                 "ConnectTimeout=20", "-i", server["SSH_KEY"], "-p", std::to_string(entryPort),
                                 server["SSH_USER"] + "@127.0.0.1", "echo", "through-the-tunnel" },
        { .errorsToOut = true, .deadline = std::chrono::milliseconds(60000) });
}

TEST(StandIn, SshLoginThroughTheTunnelService)
{
    hx::test::DevServer server;
    ASSERT_TRUE(server.started()) << server.startOutput();
    Squid squid;
    ASSERT_TRUE(squid.ready());
    std::string const http = "http://" + server["HOST"] + ":" + server["HTTP_PORT"];
    std::string const https = "https://" + server["HOST"] + ":" + server["HTTPS_PORT"];
    struct Case {
        std::string name;
        Words extra;
    };
    Case const cases[] = {
        { "http", { "--gateway", http + "/" } },
        { "https", { "--gateway", https + "/", "--caFile", server["CA"] } },
        { "https through squid",
            { "--gateway", https + "/", "--caFile", server["CA"], "--pauth", "Basic", "--proxy",
                squid.url("bob:secret") } },
        { "http through squid", { "--gateway", http + "/", "--pauth", "Basic", "--proxy", squid.url("bob:secret") } },
    };
    hx::test::TempDir dir;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        int entry = freePort();
        std::string log = (dir.path() / ("tunnel" + std::to_string(entry) + ".log")).string();
        // The words the gateway connection passes: the tunnel service connects on to its own ssh.
        Words words = { HX_TUNNELCLIENT, "--listen", "127.0.0.1:" + std::to_string(entry), "--dest", "127.0.0.1:443",
            "--backend", "TvxPost", "--dtuncon", "--dtundestcon", "--portReuse", "0", "--userAgent", "tunnel-test",
            "--logLevel", "0", "--logFile", log };
        words.insert(words.end(), c.extra.begin(), c.extra.end());
        Peer tunnel(words);
        // Told by its log, not by a probe connection, which would open a tunnel of its own.
        ASSERT_TRUE(hx::test::eventually(
            [&] { return hx::test::readFile(log).find("Listening on") != std::string::npos; }, 10000));
        hx::test::ToolResult login = sshThrough(server, entry);
        EXPECT_EQ(login.status, 0) << login.out;
        EXPECT_NE(login.out.find("through-the-tunnel"), std::string::npos) << login.out;
    }
    EXPECT_NE(squid.accessLog().find("CONNECT " + server["HOST"]), std::string::npos) << squid.accessLog();
    EXPECT_NE(squid.accessLog().find("/transfer.cgi"), std::string::npos) << squid.accessLog();
}

// One byte at a time to an echo through ssh's local forwarding, the session carried by the
// tunnel over HTTP. A round trip waits for the socket's next poll and the update ticks (10 ms
// each), not for a held answer or a delayed acknowledgement; the bound is far above that.
TEST(StandIn, OneByteRoundTripsWaitOnlyForThePollAndTheTicks)
{
    hx::test::DevServer server;
    ASSERT_TRUE(server.started()) << server.startOutput();
    Destination echo("PIPE");
    ASSERT_TRUE(echo.ready);
    RunningApp app({ "--listen", "127.0.0.1:0", "--dest", "127.0.0.1:443", "--backend", "TvxPost", "--gateway",
        "http://" + server["HOST"] + ":" + server["HTTP_PORT"] + "/" });
    ASSERT_TRUE(app.start());
    int forwarded = freePort();
    Peer ssh({ "ssh", "-N", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes", "-o",
        "UserKnownHostsFile=" + server["KNOWN_HOSTS"], "-o",
        "HostKeyAlias=[" + server["HOST"] + "]:" + server["SSH_PORT"], "-o", "ExitOnForwardFailure=yes", "-i",
        server["SSH_KEY"], "-L", "127.0.0.1:" + std::to_string(forwarded) + ":127.0.0.1:" + std::to_string(echo.port),
        "-p", std::to_string(app.port()), server["SSH_USER"] + "@127.0.0.1" });
    ASSERT_TRUE(waitForPort(forwarded, 60000));
    int fd = connectTo(forwarded);
    ASSERT_GE(fd, 0);
    // The first round also opens the forwarded channel: not counted.
    std::vector<double> ms;
    for (int round = 0; round <= 20; ++round) {
        auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(sendAll(fd, "x"));
        ASSERT_EQ(readSome(fd, 1), "x") << "round " << round;
        if (round > 0)
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    ::close(fd);
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    EXPECT_LT(ms[ms.size() / 2], 50.0);
}

// Without the test CA the stand-in's certificate is not trusted: no byte reaches the gateway and
// the client ends with its tunnel connect result.
TEST(StandIn, UntrustedHttpsGatewayEndsTheClient)
{
    hx::test::DevServer server;
    ASSERT_TRUE(server.started()) << server.startOutput();
    RunningApp app({ "--listen", "127.0.0.1:0", "--dest", "127.0.0.1:443", "--backend", "TvxPost", "--dtuncon",
        "--dtundestcon", "--gateway", "https://" + server["HOST"] + ":" + server["HTTPS_PORT"] + "/" });
    ASSERT_TRUE(app.start());
    hx::test::ToolResult login = sshThrough(server, app.port());
    EXPECT_NE(login.status, 0) << login.out;
    EXPECT_EQ(app.result(), TunnelClientApp::ExitTunnelConnectError);
}

// The words the gateway connection passes ("--dtuncon --dtundestcon"): the first connection's
// failure ends the client with its result.
TEST(StandIn, FailedTunnelConnectsEndWithTheirResults)
{
    hx::test::DevServer server;
    ASSERT_TRUE(server.started()) << server.startOutput();
    Squid squid;
    ASSERT_TRUE(squid.ready());
    std::string const http = "http://" + server["HOST"] + ":" + server["HTTP_PORT"] + "/";
    auto words = [](std::string const& dest, std::string const& gateway, Words extra) {
        Words all = { "--listen", "127.0.0.1:0", "--dest", dest, "--backend", "TvxPost", "--dtuncon", "--dtundestcon",
            "--portReuse", "0", "--gateway", gateway };
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    struct Case {
        char const* name;
        Words words;
        int result;
    };
    Case const cases[] = {
        { "wrong proxy credentials",
            words("127.0.0.1:443", http, { "--pauth", "Basic", "--proxy", squid.url("bob:wrong") }),
            TunnelClientApp::ExitProxyAuthError },
        { "a destination the service refuses (FAILED)", words("127.0.0.1:1", http, {}),
            TunnelClientApp::ExitDestinationError },
        { "unreachable tunnel service", words("127.0.0.1:443", "http://127.0.0.1:" + std::to_string(freePort()), {}),
            TunnelClientApp::ExitTunnelConnectError },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RunningApp app(c.words);
        ASSERT_TRUE(app.start());
        int client = connectTo(app.port());
        ASSERT_GE(client, 0);
        EXPECT_EQ(app.result(), c.result);
        ::close(client);
    }
}

} // namespace
} // namespace tx
