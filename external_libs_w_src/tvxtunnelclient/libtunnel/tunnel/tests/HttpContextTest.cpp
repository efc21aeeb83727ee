// The HTTP transfer context and the proxy settings, against a small python HTTP(S) server.
#include "Peers.h"

#include "tunnel/HttpContext.h"
#include "tunnel/HttpSettings.h"

#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tx {
namespace {

using namespace tx::test;

TEST(ProxySettings, ParsesTheOptionText)
{
    struct Case {
        std::string text;
        bool ok;
        std::string server;
        int port;
        std::string user;
        std::string password;
        std::string domain;
    };
    Case const cases[] = {
        { "http://proxy.example:8080", true, "proxy.example", 8080, "", "old", "" },
        { "bob:pw@host:3128/path", true, "host", 3128, "bob", "pw", "" },
        { "CORP\\bob:pw@host", true, "host", 0, "bob", "pw", "CORP" },
        { "bob@host", true, "host", 0, "bob", "old", "" },
        { "host:-5", true, "host", -5, "", "old", "" },
        { "a@b@c", false, "", 0, "", "old", "" },
        { "::1", false, "", 0, "", "old", "" },
        { "host:port", false, "host", 0, "", "old", "" },
        { "a:b:c@host", false, "", 0, "", "old", "" },
        { "d\\e\\f:pw@host", false, "", 0, "", "pw", "" },
    };
    for (auto const& c : cases) {
        ProxySettings proxy;
        proxy.password = "old";
        EXPECT_EQ(proxy.setLoginAndServerString(c.text), c.ok) << c.text;
        EXPECT_EQ(proxy.server, c.server) << c.text;
        EXPECT_EQ(proxy.port, c.port) << c.text;
        EXPECT_EQ(proxy.username, c.user) << c.text;
        EXPECT_EQ(proxy.password, c.password) << c.text;
        EXPECT_EQ(proxy.domain, c.domain) << c.text;
    }
}

// The host percent-encodes domain, user and password; the proxy needs the bytes they stand for.
TEST(ProxySettings, DomainUserAndPasswordArePercentDecoded)
{
    struct Case {
        std::string text;
        std::string user;
        std::string password;
        std::string domain;
    };
    Case const cases[] = {
        { "http://j.doe%40corp.example:s%3Acret%2F%25@proxy:3128/", "j.doe@corp.example", "s:cret/%", "" },
        { "with%20space:J%C3%BCrgen@proxy", "with space", "J\xC3\xBCrgen", "" },
        { "CORP\\a%5Cb:%3a%2f%40@proxy", "a\\b", ":/@", "CORP" },
        { "%41%4:%zz%@proxy", "A%4", "%zz%", "" },
        { "50%25:%7e%7E@proxy", "50%", "~~", "" },
        { "D%41\\bob:pw@proxy", "bob", "pw", "DA" },
        { "a%40b%3Ac%5Cd%2F%25\\bob:pw@proxy", "bob", "pw", "a@b:c\\d/%" },
    };
    for (auto const& c : cases) {
        ProxySettings proxy;
        ASSERT_TRUE(proxy.setLoginAndServerString(c.text)) << c.text;
        EXPECT_EQ(proxy.server, "proxy") << c.text;
        EXPECT_EQ(proxy.username, c.user) << c.text;
        EXPECT_EQ(proxy.password, c.password) << c.text;
        EXPECT_EQ(proxy.domain, c.domain) << c.text;
    }
}

TEST(ProxySettings, LoginAndLogForms)
{
    ProxySettings proxy;
    EXPECT_EQ(proxy.toLogString(), "[no proxy set]");
    ASSERT_TRUE(proxy.setLoginAndServerString("bob:secret@proxy:3128"));
    EXPECT_EQ(proxy.toLogString(), "bob:******@proxy:3128");
    EXPECT_EQ(proxy.loginString(), "bob:secret");
    proxy.domain = "CORP";
    proxy.port = 0;
    EXPECT_EQ(proxy.toLogString(), "CORP\\bob:******@proxy");
    EXPECT_EQ(proxy.loginAndDomainString(), "CORP\\bob");
    proxy.password = "s:cret/%";
    EXPECT_EQ(proxy.curlLoginString(), "CORP%5Cbob:s%3Acret%2F%25");
}

TEST(ProxySettings, CurlAuthenticationMasks)
{
    struct Case {
        int32_t type;
        long mask;
    };
    Case const cases[] = {
        { ProxySettings::Auto, long(CURLAUTH_ANY) },
        { ProxySettings::Basic, 1 },
        { ProxySettings::Ntlm, 8 },
        { ProxySettings::NtlmSSPI, 8 },
        { ProxySettings::Digest, 2 },
        { ProxySettings::None, 0 },
        { 9, long(CURLAUTH_ANY) },
    };
    for (auto const& c : cases) {
        ProxySettings proxy;
        proxy.authType = c.type;
        EXPECT_EQ(proxy.curlAuthType(), c.mask) << c.type;
    }
}

TEST(CurlDebugText, AuthorisationValuesNeverReachTheLog)
{
    std::string out = "POST http://gw/transfer.cgi HTTP/1.1\r\nHost: gw\r\n"
                      "Proxy-Authorization: Basic Ym9iOnNlY3JldA==\r\nauthorization: Bearer t0ken\r\n"
                      "Content-Type: application/octet-stream\r\n\r\n";
    std::string shown = curlDebugText(CURLINFO_HEADER_OUT, out.data(), out.size());
    EXPECT_EQ(shown.find("Ym9iOnNlY3JldA=="), std::string::npos);
    EXPECT_EQ(shown.find("t0ken"), std::string::npos);
    EXPECT_NE(shown.find("Proxy-Authorization: <removed>\r\n"), std::string::npos);
    EXPECT_NE(shown.find("Host: gw\r\nProxy-Authorization"), std::string::npos);
    EXPECT_NE(shown.find("Content-Type: application/octet-stream\r\n"), std::string::npos);

    std::string text = "Connected to gw";
    EXPECT_EQ(curlDebugText(CURLINFO_TEXT, text.data(), text.size()), text);
}

// A certificate for 127.0.0.1 that signs itself, with its key, in a folder of its own.
struct SelfSignedCertificate {
    SelfSignedCertificate()
    {
        made = hx::test::runTool(
                   { "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                       "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert })
                   .status
            == 0;
    }
    hx::test::TempDir dir;
    std::string cert = (dir.path() / "cert.pem").string();
    std::string key = (dir.path() / "key.pem").string();
    bool made = false;
};

// The python server of peers/header_echo.py, plain or with TLS.
class EchoServer {
public:
    explicit EchoServer(std::vector<std::string> const& tls = {})
        : mPeer(args(tls), true)
    {
    }
    std::string url(std::string const& scheme = "http", std::string const& host = "127.0.0.1") const
    {
        return scheme + "://" + host + ":" + std::to_string(mPeer.port());
    }
    int port() const { return mPeer.port(); }

private:
    static std::vector<std::string> args(std::vector<std::string> const& tls)
    {
        std::vector<std::string> a = { cPython, peerScript("header_echo.py") };
        a.insert(a.end(), tls.begin(), tls.end());
        return a;
    }
    Peer mPeer;
};

std::string bodyText(HttpContext::Response const& response)
{
    return std::string(response.body->begin(), response.body->end());
}

TEST(HttpContext, PostHeadersBodyAndAnswerFromTheUpdateTimer)
{
    EchoServer server;
    ASSERT_GT(server.port(), 0);
    Context context;
    HttpContext http(context);
    HttpSettings settings;
    settings.userAgent = "tunnel-test/1";
    http.setSettings(settings);

    HttpContext::Request request(server.url() + "/connect.cgi");
    request.method = 1;
    request.headers["Content-Type"] = "application/octet-stream";
    request.headers["Expect"] = "";
    request.body = std::make_shared<ByteArray>(std::string("\x01host:22\x00", 9));
    std::optional<HttpContext::Response> answer;
    http.request(request, [&](HttpContext::Response const& r) { answer = r; });
    EXPECT_FALSE(answer) << "never answered inside request()";
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            context.run(20);
            return answer.has_value();
        },
        10000));

    EXPECT_FALSE(answer->error.isError()) << answer->error;
    EXPECT_EQ(answer->statusCode, 200);
    std::string echoed = bodyText(*answer);
    EXPECT_EQ(echoed.rfind("POST /connect.cgi\n", 0), 0u) << echoed;
    EXPECT_NE(echoed.find("Content-Type: application/octet-stream\n"), std::string::npos) << echoed;
    EXPECT_NE(echoed.find("User-Agent: tunnel-test/1\n"), std::string::npos) << echoed;
    EXPECT_EQ(echoed.find("Expect"), std::string::npos) << echoed;
    EXPECT_EQ(echoed.substr(echoed.size() - 9), std::string("\x01host:22\x00", 9));
    EXPECT_EQ(http.transferCount(), 0u);
}

// The proxy gets user and password as they are in the settings, whatever libcurl decodes.
TEST(HttpContext, ProxyLoginReachesTheProxyAsItIs)
{
    EchoServer proxy; // answers a proxy request with its headers too
    ASSERT_GT(proxy.port(), 0);
    struct Case {
        std::string user;
        std::string domain;
        std::string password;
    };
    Case const cases[] = {
        { "j.doe@corp.example", "", "a:b" },
        { "%41", "", "50%25 %zz%" },
        { "with space", "CORP", "J\xC3\xBCrgen/\\\"'" },
        { "bob", "a@b:c\\d%41", "pw" },
    };
    for (auto const& c : cases) {
        std::string const login = (c.domain.empty() ? "" : c.domain + "\\") + c.user + ":" + c.password;
        Context context;
        HttpContext http(context);
        HttpSettings settings;
        settings.proxy.authType = ProxySettings::Basic;
        settings.proxy.server = "127.0.0.1";
        settings.proxy.port = proxy.port();
        settings.proxy.username = c.user;
        settings.proxy.domain = c.domain;
        settings.proxy.password = c.password;
        http.setSettings(settings);
        std::optional<HttpContext::Response> answer;
        http.request(HttpContext::Request("http://gw.example/transfer.cgi"),
            [&](HttpContext::Response const& r) { answer = r; });
        ASSERT_TRUE(hx::test::eventually(
            [&] {
                context.run(20);
                return answer.has_value();
            },
            10000))
            << login;
        std::string echoed = bodyText(*answer);
        std::string const field = "Proxy-Authorization: Basic ";
        size_t at = echoed.find(field);
        ASSERT_NE(at, std::string::npos) << echoed;
        std::string encoded = echoed.substr(at + field.size(), echoed.find('\n', at) - at - field.size());
        auto decoded = hx::test::runTool({ "base64", "-d" }, { .input = encoded });
        EXPECT_EQ(decoded.status, 0) << encoded;
        EXPECT_EQ(decoded.out, login);
    }
}

// The transfer goes where the settings say, whatever proxy variables the environment holds: the
// echo of the request line tells a proxy's absolute form from a direct request.
TEST(HttpContext, TakesTheProxyOfItsSettingsNeverOneOfTheEnvironment)
{
    EchoServer target;
    EchoServer configured;
    EchoServer fromEnvironment;
    ASSERT_GT(target.port(), 0);
    ASSERT_GT(configured.port(), 0);
    ASSERT_GT(fromEnvironment.port(), 0);
    std::string const environmentProxy = fromEnvironment.url();
    struct Case {
        char const* what;
        bool withProxy;
        char const* noProxy;
    };
    for (Case const& c : { Case { "no proxy set, one in the environment", false, nullptr },
             Case { "a proxy set, NO_PROXY='*'", true, "*" }, Case { "no proxy set, NO_PROXY='*'", false, "*" } }) {
        SCOPED_TRACE(c.what);
        hx::test::ScopedEnv lowerHttp { "http_proxy", environmentProxy.c_str() };
        hx::test::ScopedEnv upperHttp { "HTTP_PROXY", environmentProxy.c_str() };
        hx::test::ScopedEnv all { "ALL_PROXY", environmentProxy.c_str() };
        hx::test::ScopedEnv noProxy { "NO_PROXY", c.noProxy };
        hx::test::ScopedEnv lowerNoProxy { "no_proxy", c.noProxy };
        Context context;
        HttpContext http(context);
        HttpSettings settings;
        if (c.withProxy) {
            settings.proxy.authType = ProxySettings::Basic;
            settings.proxy.server = "127.0.0.1";
            settings.proxy.port = configured.port();
        }
        http.setSettings(settings);
        std::string const url = target.url() + "/transfer.cgi";
        std::optional<HttpContext::Response> answer;
        http.request(HttpContext::Request(url), [&](HttpContext::Response const& r) { answer = r; });
        ASSERT_TRUE(hx::test::eventually(
            [&] {
                context.run(20);
                return answer.has_value();
            },
            10000));
        ASSERT_FALSE(answer->error.isError()) << answer->error;
        std::string const echoed = bodyText(*answer);
        // Through a proxy the request line names the whole URL; directly, only the path.
        std::string const expected = c.withProxy ? "GET " + url + "\n" : "GET /transfer.cgi\n";
        EXPECT_EQ(echoed.rfind(expected, 0), 0u) << echoed;
    }
}

TEST(HttpContext, TimeOutOfTheRequestOrTheSettings)
{
    // A listener that never answers: the connection is made by the kernel, no reply ever comes.
    Context context;
    boost::asio::ip::tcp::acceptor silent(context.ioService(), { boost::asio::ip::make_address("127.0.0.1"), 0 });
    std::string url = "http://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/";
    HttpContext http(context);
    HttpSettings settings;
    settings.httpTimeout = 300;
    http.setSettings(settings);

    struct Case {
        int64_t timeout;
        int minMs;
        int maxMs;
    };
    Case const cases[] = { { 0, 250, 3000 }, { 800, 750, 4000 } };
    for (auto const& c : cases) {
        HttpContext::Request request(url);
        request.timeout = c.timeout;
        auto begin = std::chrono::steady_clock::now();
        HttpContext::Response response = http.requestSync(request);
        auto ms
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
        EXPECT_EQ(response.error.code, error::HttpTransferError) << c.timeout;
        EXPECT_EQ(response.statusCode, 0);
        EXPECT_GE(ms, c.minMs) << c.timeout;
        EXPECT_LE(ms, c.maxMs) << c.timeout;
    }
}

TEST(HttpContext, ResponseBodyIsBounded)
{
    EchoServer server;
    Context context;
    HttpContext http(context);
    HttpContext::Response small = http.requestSync(HttpContext::Request(server.url() + "/big/1000"));
    EXPECT_EQ(small.statusCode, 200);
    EXPECT_EQ(small.body->size(), 1000u);
    HttpContext::Response big = http.requestSync(
        HttpContext::Request(server.url() + "/big/" + std::to_string(HttpContext::cMaxResponseBytes + 1)));
    EXPECT_EQ(big.error.code, error::HttpTransferError);
    EXPECT_LE(big.body->size(), HttpContext::cMaxResponseBytes);
}

TEST(HttpContext, ResponseBodyArrivesWholeWithOrWithoutALength)
{
    struct Case {
        std::string path;
        size_t sent;
        bool complete;
    };
    // Larger than one libcurl write callback, so the body is put together from pieces.
    Case const cases[] = {
        { "/pattern/300000", 300000, true },
        { "/unannounced/300000", 300000, true },
        { "/short/300000", 150000, false },
        { "/pattern/0", 0, true },
    };
    EchoServer server;
    Context context;
    HttpContext http(context);
    for (auto const& c : cases) {
        std::string expected;
        for (size_t i = 0; i < c.sent; ++i)
            expected.push_back(char(i % 251));
        HttpContext::Response response = http.requestSync(HttpContext::Request(server.url() + c.path));
        EXPECT_EQ(response.error.code, c.complete ? error::NoError : error::HttpTransferError) << c.path;
        EXPECT_TRUE(bodyText(response) == expected) << c.path << " got " << response.body->size();
    }
}

// Answers larger than what libcurl reads at one update tick, plain and through TLS (where bytes
// wait inside the TLS layer, not on the socket), arrive whole beside a small one, long before the
// transfers' time-out.
TEST(HttpContext, LargeAnswersArriveWholeThroughTheUpdateTicks)
{
    SelfSignedCertificate certificate;
    ASSERT_TRUE(certificate.made);
    EchoServer plain;
    EchoServer tls({ certificate.cert, certificate.key });
    ASSERT_GT(plain.port(), 0);
    ASSERT_GT(tls.port(), 0);
    Context context;
    HttpContext http(context);
    HttpSettings settings;
    settings.caFile = certificate.cert;
    http.setSettings(settings);
    std::string expected;
    for (size_t i = 0; i < 3000000; ++i)
        expected.push_back(char(i % 251));
    for (std::string const& base : { plain.url("http"), tls.url("https") }) {
        SCOPED_TRACE(base);
        std::optional<HttpContext::Response> large;
        std::optional<HttpContext::Response> small;
        http.request(
            HttpContext::Request(base + "/pattern/3000000"), [&](HttpContext::Response const& r) { large = r; });
        http.request(HttpContext::Request(base + "/pattern/100"), [&](HttpContext::Response const& r) { small = r; });
        ASSERT_TRUE(hx::test::eventually(
            [&] {
                context.run(20);
                return large.has_value() && small.has_value();
            },
            30000));
        EXPECT_FALSE(large->error.isError()) << large->error;
        EXPECT_TRUE(bodyText(*large) == expected) << "got " << large->body->size();
        EXPECT_EQ(bodyText(*small), expected.substr(0, 100));
    }
}

TEST(HttpContext, HttpsGatewayIsVerified)
{
    SelfSignedCertificate certificate;
    ASSERT_TRUE(certificate.made);
    std::string const& cert = certificate.cert;
    std::string const& key = certificate.key;
    EchoServer server({ cert, key });
    ASSERT_GT(server.port(), 0);
    Context context;
    HttpContext http(context);

    struct Case {
        std::string name;
        std::string host;
        std::string caFile;
        bool verify;
        bool works;
    };
    Case const cases[] = {
        { "system CAs do not know the test CA", "127.0.0.1", "", true, false },
        { "the named CA", "127.0.0.1", cert, true, true },
        { "the named CA but another host name", "localhost", cert, true, false },
        { "checks switched off", "localhost", "", false, true },
    };
    for (auto const& c : cases) {
        HttpSettings settings;
        settings.caFile = c.caFile;
        settings.verifyPeer = c.verify;
        http.setSettings(settings);
        HttpContext::Response response = http.requestSync(HttpContext::Request(server.url("https", c.host) + "/x"));
        EXPECT_EQ(response.statusCode == 200, c.works) << c.name << ": " << response.error;
        EXPECT_EQ(response.error.code == error::HttpTransferError, !c.works) << c.name;
    }
}

// libcurl is told not to guard SIGPIPE: a peer that drops an upload must still give an error,
// plain and through TLS, and never the signal that would end the process.
TEST(HttpContext, PeerDroppingAnUploadIsAnErrorNotASignal)
{
    SelfSignedCertificate certificate;
    ASSERT_TRUE(certificate.made);
    std::string const& cert = certificate.cert;
    std::string const& key = certificate.key;
    EchoServer plain;
    EchoServer tls({ cert, key });
    auto previous = ::signal(SIGPIPE, SIG_DFL);
    Context context;
    HttpContext http(context);
    HttpSettings settings;
    settings.caFile = cert;
    http.setSettings(settings);
    for (std::string const& url : { plain.url() + "/drop", tls.url("https") + "/drop" }) {
        HttpContext::Request request(url);
        request.method = 1;
        request.body = std::make_shared<ByteArray>(size_t(8) << 20, 'u');
        std::optional<HttpContext::Response> answer;
        http.request(request, [&](HttpContext::Response const& r) { answer = r; });
        ASSERT_TRUE(hx::test::eventually(
            [&] {
                context.run(20);
                return answer.has_value();
            },
            10000))
            << url;
        EXPECT_EQ(answer->error.code, error::HttpTransferError) << url;
    }
    ::signal(SIGPIPE, previous);
}

TEST(HttpContext, DestroyedWhileTransfersRunAnswersNobody)
{
    EchoServer server;
    Context context;
    bool called = false;
    {
        HttpContext http(context);
        http.request(HttpContext::Request(server.url() + "/a"), [&](HttpContext::Response const&) { called = true; });
        http.request(HttpContext::Request(server.url() + "/b"), [&](HttpContext::Response const&) { called = true; });
    }
    // No HTTP context is left registered: the update timer finds nothing and the loop runs dry.
    hx::test::returnsWithin(5000, "the loop after the HTTP context went", [&] { context.run(); });
    EXPECT_FALSE(called);
}

} // namespace
} // namespace tx
