// What the HTTP tunnel host hands the tunnel client: its option words for a start, the line they
// travel in on the client's standard input (read back with the client's own line reader), the
// configuration the client makes of that line, and the client's exit codes as errors.
#include "transport/HTTP_Tunnel.h"
#include "transport/private/unix/TunnelClientProcess.h"

#include "tunnel/Split.h"
#include "tunnel/TunnelClientApp.h"

#include "FullLog.h"
#include "LogContainer.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using sl::HTTP_Tunnel;
using Words = std::vector<std::string>;

namespace {

HTTP_Tunnel::TunnelProperties properties(std::function<void(sl::ProxyProperty&)> const& proxy)
{
    HTTP_Tunnel::TunnelProperties p;
    p.gatewayUrl = sl::Url("https://gw.example:443");
    p.destinationUrl = sl::Url::createFromServerAndPort("127.0.0.1", 443);
    p.proxyProperty.mUserAgent = "agent/1";
    proxy(p.proxyProperty);
    return p;
}

TEST(HttpTunnelWords, ArgumentsForAStart)
{
    Words const plain = { "--listen", "127.0.0.1:16000", "--dest", "127.0.0.1:443", "--backend", "TvxPost", "--dtuncon",
        "--dtundestcon", "--portReuse", "0", "--gateway", "https://gw.example:443/", "--userAgent", "agent/1" };
    auto withProxy = [&](Words extra) {
        Words all = plain;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    auto proxyAt = [](sl::PROXY_PROPERTIES behaviour, sl::AUTH_TYPE type, std::string const& domain) {
        return [=](sl::ProxyProperty& proxy) {
            proxy.mAddress.mData = { "10.0.0.8", "3128" };
            proxy.mLogin.mData = sl::ProxyLogin("bob", domain, "secret");
            proxy.mBehaviour = behaviour;
            proxy.mAuthType = type;
        };
    };
    struct Case {
        char const* name;
        std::function<void(sl::ProxyProperty&)> proxy;
        Words expected;
    };
    Case const cases[] = {
        { "no proxy", [](sl::ProxyProperty&) {}, plain },
        { "basic", proxyAt(sl::HAS_PROXY, sl::AUTH_BASIC, ""),
            withProxy({ "--pauth", "Basic", "--proxy", "http://bob:secret@10.0.0.8:3128/" }) },
        { "ntlm with a domain", proxyAt(sl::PROXY_PROPERTIES(sl::HAS_PROXY | sl::VALIDATES_SSL), sl::AUTH_NTLM, "CORP"),
            withProxy({ "--pauth", "Ntlm", "--proxy", "http://CORP\\bob:secret@10.0.0.8:3128/" }) },
        { "ntlm with a domain of reserved characters", proxyAt(sl::HAS_PROXY, sl::AUTH_NTLM, "C@RP:x\\y"),
            withProxy({ "--pauth", "Ntlm", "--proxy", "http://C%40RP%3Ax%5Cy\\bob:secret@10.0.0.8:3128/" }) },
        { "type not known", proxyAt(sl::HAS_PROXY, sl::AUTH_UNKNOWN, ""),
            withProxy({ "--pauth", "Auto", "--proxy", "http://bob:secret@10.0.0.8:3128/" }) },
        { "proxy situation unknown",
            proxyAt(sl::PROXY_PROPERTIES(sl::HAS_PROXY | sl::UNKNOWN_PROPERTIES), sl::AUTH_BASIC, ""), plain },
        { "no proxy bit", proxyAt(sl::NO_PROXY, sl::AUTH_BASIC, ""), plain },
    };
    for (Case const& c : cases)
        EXPECT_EQ(HTTP_Tunnel::getTunnelStartParams(properties(c.proxy)), c.expected) << c.name;

    // A CA bundle of our own follows the plain words, before the proxy's.
    HTTP_Tunnel::TunnelProperties withCA = properties(proxyAt(sl::HAS_PROXY, sl::AUTH_BASIC, ""));
    withCA.caFile = "/etc/vorna/ca.pem";
    Words expected = plain;
    expected.insert(expected.end(),
        { "--caFile", "/etc/vorna/ca.pem", "--pauth", "Basic", "--proxy", "http://bob:secret@10.0.0.8:3128/" });
    EXPECT_EQ(HTTP_Tunnel::getTunnelStartParams(withCA), expected);
}

// While our log goes to a file, the client logs everything beside it and shows curl's exchanges.
TEST(HttpTunnelWords, LoggingToAFileAddsTheClientsLogFile)
{
    hx::test::TempDir dir;
    hx::FullLog::gLogDirectory = dir.path().string();
    hx::FullLog::gLogFile = "client.log";
    hx::FullLog::installWriter(new hx::LogContainer(hx::ToFile, LogVerbose, (dir.path() / "client.log").c_str()));
    hx::FullLog::gInitialized.store(true);
    ASSERT_TRUE(hx::FullLog::IsToFile());
    Words words = HTTP_Tunnel::getTunnelStartParams(properties([](sl::ProxyProperty&) {}));
    hx::FullLog::LogExit();
    Words const tail(words.end() - 5, words.end());
    EXPECT_EQ(
        tail, (Words { "--logLevel", "0", "--logFile", dir.path().string() + "/tunnel_client.log", "--curlDebug" }));
    EXPECT_EQ(words[words.size() - 6], "agent/1");
}

TEST(HttpTunnelWords, TheOptionLineReadsBackWordForWord)
{
    Words const cases[] = {
        { "--listen", "127.0.0.1:16000", "--userAgent", "Mozilla/5.0 (X11; Linux) \"quoted\" it's" },
        { "--proxy", "CORP\\bob:p a\"s's\\w\\nord@proxy:3128/", "--pauth", "Basic" },
        { "--proxy", "line\nfeed@proxy:1" },
    };
    for (Words const& words : cases)
        EXPECT_EQ(tx::splitUnix(sl::TunnelClientProcess::optionLine(words)), words);

    // The reader drops empty words: an empty value stays with its option.
    EXPECT_EQ(tx::splitUnix(sl::TunnelClientProcess::optionLine({ "--gateway", "http://gw/", "--userAgent", "" })),
        (Words { "--gateway", "http://gw/", "--userAgent=" }));
    EXPECT_EQ(sl::TunnelClientProcess::optionLine({ "--userAgent", "" }).find('\n'), std::string::npos);
}

// The client configured as the program is: "--cstdin" on its command line, the line on its input.
struct ClientOfLine {
    explicit ClientOfLine(std::string const& line)
    {
        std::istringstream input(line + "\n");
        std::streambuf* saved = std::cin.rdbuf(input.rdbuf());
        char program[] = "tunnelclient";
        char fromInput[] = "--cstdin";
        char* argv[] = { program, fromInput, nullptr };
        error = app.initConfiguration(2, argv);
        std::cin.rdbuf(saved);
    }
    tx::TunnelClientApp app;
    tx::ErrorMessage error;
};

// Every option the host writes, empty values among them, reaches the client's configuration as
// the host meant it: the proxy login and password byte for byte.
TEST(HttpTunnelWords, TheClientTakesEveryOptionAsTheHostMeantIt)
{
    struct Case {
        char const* name;
        std::string userAgent;
        std::string caFile;
        sl::PROXY_PROPERTIES behaviour;
        sl::AUTH_TYPE type;
        sl::ProxyLogin login;
        int32_t clientType;
        bool toFile;
    };
    std::string const reserved = "50% a:b/c\\d@e\"f'g\th J\xC3\xBCrgen";
    Case const cases[] = {
        { "empty user agent, no proxy", "", "", sl::NO_PROXY, sl::AUTH_BASIC, {}, tx::ProxySettings::Auto, false },
        { "user agent with blanks and quotes", "Mozilla/5.0 (X11; Linux) \"q\" it's \\", "/etc/ssl/my certs/ca.pem",
            sl::NO_PROXY, sl::AUTH_BASIC, {}, tx::ProxySettings::Auto, false },
        { "basic, reserved characters", "", "", sl::HAS_PROXY, sl::AUTH_BASIC,
            sl::ProxyLogin("j.doe@corp.example", "", reserved), tx::ProxySettings::Basic, false },
        { "ntlm with a domain, no password", "agent", "", sl::HAS_PROXY, sl::AUTH_NTLM,
            sl::ProxyLogin("x/y", "CORP", ""), tx::ProxySettings::Ntlm, true },
        { "digest, login of reserved characters", "agent", "/ca.pem", sl::HAS_PROXY, sl::AUTH_DIGEST,
            sl::ProxyLogin(reserved, "", "pw"), tx::ProxySettings::Digest, false },
        { "ntlm sspi without a login", "", "", sl::HAS_PROXY, sl::AUTH_NTLM_SSPI, {}, tx::ProxySettings::NtlmSSPI,
            true },
        { "none", "", "", sl::HAS_PROXY, sl::AUTH_NONE, sl::ProxyLogin("u", "", "p"), tx::ProxySettings::None, false },
        { "type not known", "", "", sl::HAS_PROXY, sl::AUTH_UNKNOWN, sl::ProxyLogin("%41", "", "%"),
            tx::ProxySettings::Auto, false },
        // Each of these in a domain written as it is would move the split of the proxy text.
        { "domain with an at sign", "", "", sl::HAS_PROXY, sl::AUTH_NTLM, sl::ProxyLogin("bob", "a@b", "pw"),
            tx::ProxySettings::Ntlm, false },
        { "domain with a colon, no password", "", "", sl::HAS_PROXY, sl::AUTH_NTLM, sl::ProxyLogin("bob", "c:d", ""),
            tx::ProxySettings::Ntlm, false },
        { "domain with a backslash", "", "", sl::HAS_PROXY, sl::AUTH_NTLM, sl::ProxyLogin("bob", "e\\f", "pw"),
            tx::ProxySettings::Ntlm, false },
        { "domain of reserved characters", "", "", sl::HAS_PROXY, sl::AUTH_BASIC, sl::ProxyLogin("bob", reserved, "pw"),
            tx::ProxySettings::Basic, false },
        { "domain with escapes of its own", "", "", sl::HAS_PROXY, sl::AUTH_BASIC, sl::ProxyLogin("bob", "D%41", "pw"),
            tx::ProxySettings::Basic, false },
    };
    hx::test::TempDir dir;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        HTTP_Tunnel::TunnelProperties p = properties([&](sl::ProxyProperty& proxy) {
            proxy.mUserAgent = c.userAgent;
            proxy.mAddress.mData = { "10.0.0.8", "3128" };
            proxy.mLogin.mData = c.login;
            proxy.mBehaviour = c.behaviour;
            proxy.mAuthType = c.type;
        });
        p.entryUrl.setPort(16003);
        p.caFile = c.caFile;
        if (c.toFile) {
            hx::FullLog::gLogDirectory = dir.path().string();
            hx::FullLog::gLogFile = "host.log";
            hx::FullLog::installWriter(new hx::LogContainer(hx::ToFile, LogVerbose, (dir.path() / "host.log").c_str()));
            hx::FullLog::gInitialized.store(true);
        }
        std::string line = sl::TunnelClientProcess::optionLine(HTTP_Tunnel::getTunnelStartParams(p));
        if (c.toFile)
            hx::FullLog::LogExit();

        ClientOfLine client(line);
        ASSERT_FALSE(client.error.isError()) << line;
        tx::Configuration const& got = client.app.configuration();
        EXPECT_EQ(got.listenAddress, "127.0.0.1");
        EXPECT_EQ(got.listenPort, 16003);
        EXPECT_EQ(got.destAddress, "127.0.0.1");
        EXPECT_EQ(got.destPort, 443);
        EXPECT_EQ(got.backendType, tx::Configuration::BackendTvxPost);
        EXPECT_TRUE(got.exitOnTunnelConnectError);
        EXPECT_TRUE(got.exitOnDestinationConnectError);
        EXPECT_FALSE(got.portReuse);
        EXPECT_EQ(got.gatewayUrl, "https://gw.example:443");
        EXPECT_EQ(got.httpSettings.userAgent, c.userAgent);
        EXPECT_EQ(got.httpSettings.caFile, c.caFile);
        EXPECT_EQ(got.logFile, c.toFile ? dir.path().string() + "/tunnel_host.log" : "");
        EXPECT_EQ(got.logLevel, c.toFile ? 0 : 2);
        EXPECT_EQ(got.curlDebug, c.toFile);
        tx::ProxySettings const& proxy = got.httpSettings.proxy;
        bool const hasProxy = c.behaviour == sl::HAS_PROXY;
        EXPECT_EQ(proxy.server, hasProxy ? "10.0.0.8" : "");
        EXPECT_EQ(proxy.port, hasProxy ? 3128 : 0);
        EXPECT_EQ(proxy.authType, c.clientType);
        EXPECT_EQ(proxy.username, c.login.mLogin);
        EXPECT_EQ(proxy.password, c.login.mPassword);
        EXPECT_EQ(proxy.domain, c.login.mDomain);
    }
}

TEST(HttpTunnelWords, ClientResultsAsErrors)
{
    struct Case {
        int32_t result;
        hx::ErrorID error;
    };
    Case const cases[] = {
        { 0, hx::NoError },
        { 1, hx::hx_WrongParameter },
        { 2, hx::sl_AddrInUse },
        { 3, hx::sl_HTTP_TunnelConnectError },
        { 4, hx::sl_WrongProxyCredentials },
        { 8, hx::sl_ServerNotFound },
        { 16, hx::sl_DisconnectByUser },
        { 5, hx::hx_UnknownLibError },
        { 127, hx::hx_UnknownLibError },
        { -1, hx::hx_UnknownLibError },
    };
    for (Case const& c : cases)
        EXPECT_EQ(HTTP_Tunnel::getVornaErrorId(c.result), c.error) << c.result;
    EXPECT_TRUE(HTTP_Tunnel::shallTryRestartTunnel(hx::sl_AddrInUse));
    EXPECT_FALSE(HTTP_Tunnel::shallTryRestartTunnel(hx::sl_HTTP_TunnelConnectError));
}

} // namespace
