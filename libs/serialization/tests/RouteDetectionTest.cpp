// Route detection against real servers on loopback: the stand-in's relay for the direct probe,
// nginx with a test CA for the HTTPS and HTTP probes, squid with Basic authentication as the
// configured proxy. Also the creator stacks that curlInit fills and the socket wrapper.
#include "NetworkPeers.h"

#include "hx_test/DevServer.h"
#include "hx_test/FakeSocketInterface.h"
#include "hx_test/LogCapture.h"
#include "hx_test/MustRun.h"
#include "hx_test/ProxyVariables.h"
#include "hx_test/TestSupport.h"
#include "transport/CACertStore.h"
#include "transport/CurlInterface.h"
#include "transport/DetectionInterface.h"
#include "transport/detection/DetectInternetSettings.h"
#include "transport/detection/SocketInterface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/socket.h>
#include <thread>

namespace {

using hx::test::LogCapture;
using sl::DetectInternetSettings;
using sl::ProxyProperty;
using sl::Route;

void installCreators()
{
    static bool installed = (sl::curlInit(), true);
    (void)installed;
}

SmartPtr<DetectInternetSettings> newDetector()
{
    installCreators();
    SmartPtr<sl::DetectionInterface> made = sl::DetectionInterface::createDetection();
    return SmartPtr<DetectInternetSettings>(dynamic_cast<DetectInternetSettings*>(made.get()));
}

Route requested(std::string const& url, int32_t modes, ProxyProperty const& proxy = ProxyProperty())
{
    Route route;
    route.mUrl = sl::Url(url);
    route.mMode = static_cast<sl::CONNECTION_MODI>(modes);
    route.mProxy = proxy;
    return route;
}

class FakeDetector : public sl::DetectionInterface {
public:
    Route detect(Route const& route) override { return route; }
    void cancel() override { }
    void checkRoute(Route&) override { }
    static SmartPtr<sl::DetectionInterface> create() { return new FakeDetector(); }
};

TEST(DetectionCreators, CurlInitInstallsEveryProductionCreator)
{
    installCreators();
    SmartPtr<sl::DetectionInterface> first = sl::DetectionInterface::createDetection();
    SmartPtr<sl::DetectionInterface> second = sl::DetectionInterface::createDetection();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(dynamic_cast<DetectInternetSettings*>(first.get()), nullptr);
    SmartPtr<sl::SocketInterface> socket = sl::SocketInterface::createSocketWrapper();
    EXPECT_NE(dynamic_cast<sl::SocketWrapper*>(socket.get()), nullptr);
    EXPECT_TRUE(sl::OsSpecificDetectInternetSettingsInterface::createOsSpecificWrapper());
    for (int type = 1; type <= 4; ++type) {
        SmartPtr<sl::CurlInterface> curl
            = sl::CurlInterface::createCurlWrapper(static_cast<sl::CurlInterface::CurlInterfaceType>(type));
        EXPECT_NE(dynamic_cast<sl::CurlWrapper*>(curl.get()), nullptr) << type;
    }

    sl::DetectionInterface::pushCreateDetectionMethod(&FakeDetector::create);
    EXPECT_NE(dynamic_cast<FakeDetector*>(sl::DetectionInterface::createDetection().get()), nullptr);
    sl::DetectionInterface::popCreateDetectionMethod();
    EXPECT_NE(dynamic_cast<DetectInternetSettings*>(sl::DetectionInterface::createDetection().get()), nullptr);
}

TEST(SocketWrapper, SelectPassesTheTimeoutAndTreatsEmptySetsAsNone)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    sl::SocketWrapper wrapper;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(pair[0], &readable);
    timeval wait { 0, 800000 };
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wrapper.select(pair[0] + 1, &readable, nullptr, nullptr, &wait), 0);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited.count(), 750);
    EXPECT_LT(waited.count(), 3000);
    EXPECT_EQ(wait.tv_usec, 800000) << "the caller's time value is left as it was";

    ASSERT_EQ(wrapper.send(pair[1], "x", 1, 0), 1);
    FD_ZERO(&readable);
    FD_SET(pair[0], &readable);
    fd_set empty;
    FD_ZERO(&empty);
    EXPECT_EQ(wrapper.select(pair[0] + 1, &readable, nullptr, &empty, nullptr), 1);
    char byte = 0;
    EXPECT_EQ(wrapper.recv(pair[0], &byte, 1, 0), 1);
    EXPECT_EQ(byte, 'x');
    std::string address;
    EXPECT_TRUE(wrapper.resolveDNSName("127.0.0.1", address));
    EXPECT_EQ(address, "127.0.0.1");
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(RouteDetection, FinalMappingOfFailedDetections)
{
    struct Case {
        hx::ErrorID previous, current, expected;
    };
    Case const cases[] = {
        { hx::sl_WrongProxyCredentials, hx::NoError, hx::sl_WrongProxyCredentials },
        { hx::NoError, hx::sl_InvalidServerCertificate, hx::sl_UnknownNetworkProperties },
        { hx::NoError, hx::sl_DisconnectByUser, hx::sl_DisconnectByUser },
        { hx::NoError, hx::sl_NotConnectedToInternet, hx::sl_NotConnectedToInternet },
        { hx::NoError, hx::sl_WrongProxyCredentials, hx::sl_WrongProxyCredentials },
        { hx::NoError, hx::hx_UserCanceldAction, hx::hx_UserCanceldAction },
        { hx::NoError, hx::NoError, hx::NoError },
        { hx::NoError, hx::sl_UnsupportedProxyAuthType, hx::sl_UnknownNetworkProperties },
        { hx::NoError, hx::sl_ConnectionRefused, hx::sl_UnknownNetworkProperties },
    };
    for (Case const& c : cases)
        EXPECT_EQ(sl::evualateError(c.previous, c.current), c.expected) << c.previous << " " << c.current;
}

// A requested route that already failed is never answered as usable.
TEST(RouteDetection, RequestedRouteWithAnErrorKeepsItsError)
{
    SmartPtr<DetectInternetSettings> detector = newDetector();
    Route failed = requested("https://127.0.0.1:443", sl::MODI_FOR_HTTPS);
    failed.mLastError = hx::sl_ConnectionRefused;
    EXPECT_EQ(detector->detect(failed).mLastError, hx::sl_ConnectionRefused);
}

SmartPtr<sl::SocketInterface> gScriptedSocket;

SmartPtr<sl::SocketInterface> scriptedSocket()
{
    return gScriptedSocket;
}

// The direct probe against scripted relay answers: whole, in two pieces, without the token while
// the connection stays open (it gives up at the fifth silent wait), a close without answer, the
// token split between two reads, and the answer after 200 KiB of talk (read 999 bytes at a time).
TEST(RouteDetection, RelayAnswersInEveryShape)
{
    using Fake = hx::test::FakeSocketInterface;
    struct Case {
        char const* name;
        std::vector<Fake::Step> script;
        bool found;
        int readWaits;
    };
    std::vector<Fake::Step> silent(7, Fake::Step { Fake::Silence, "" });
    std::vector<Fake::Step> okThenSilence { { Fake::Data, "OK" } };
    okThenSilence.insert(okThenSilence.end(), silent.begin(), silent.end());
    std::vector<Case> const cases = {
        { "whole answer", { { Fake::Data, "OK 51372\r\n" } }, true, 1 },
        { "two pieces", { { Fake::Data, "OK" }, { Fake::Silence, "" }, { Fake::Data, " 51372" } }, true, 3 },
        { "no token, open", okThenSilence, false, 6 },
        { "closed at once", { { Fake::Close, "" } }, false, 1 },
        { "token only", { { Fake::Data, "51372" }, { Fake::Close, "" } }, false, 2 },
        { "token split between reads", { { Fake::Data, "OK 51" }, { Fake::Data, "372" } }, true, 2 },
        { "answer after 200 KiB", { { Fake::Data, std::string(200 * 1024, 'z') }, { Fake::Data, "OK 51372" } }, true,
            static_cast<int>((200 * 1024 + 998) / 999) + 1 },
        { "200 KiB without the token", { { Fake::Data, std::string(200 * 1024, 'z') + "OK" } }, false,
            static_cast<int>((200 * 1024 + 2 + 998) / 999) + 1 },
    };
    installCreators();
    for (Case const& c : cases) {
        auto* fake = new Fake(c.script);
        gScriptedSocket = fake;
        sl::SocketInterface::pushCreateSocketWrapperMethod(&scriptedSocket);
        SmartPtr<DetectInternetSettings> detector(new DetectInternetSettings());
        sl::SocketInterface::popCreateSocketWrapperMethod();
        std::string address;
        EXPECT_EQ(
            detector->checkForDirectConnection(requested("urp://192.0.2.1:16501", sl::MODI_FOR_URP), address), c.found)
            << c.name;
        EXPECT_EQ(fake->mReadWaits, c.readWaits) << c.name;
        EXPECT_EQ(fake->mSent, "DETECT RELAY\r\n\r\n") << c.name;
        EXPECT_EQ(address, "192.0.2.1") << c.name;
        gScriptedSocket = nullptr;
    }
}

// The HTTP probe's answer may be long: the expected text counts wherever it comes in the body. A
// plain web server (python3's) serves the probe page at port 80 of a loopback address of its own.
TEST(RouteDetection, ProbeAnswerCountsAfterALongBody)
{
    HX_CASE_NEEDS(::geteuid() == 0, "the probe port 80 needs root");
    struct Case {
        char const* name;
        std::string body;
        hx::ErrorID result;
    };
    std::string const filler(200 * 1024, 'z');
    Case const cases[] = {
        { "short", "OK", hx::NoError },
        { "after 200 KiB", filler + "OK", hx::NoError },
        { "between long parts", filler + "OK" + filler, hx::NoError },
        { "missing", filler + "O" + filler + "K", hx::sl_DataContentError },
    };
    SmartPtr<DetectInternetSettings> detector = newDetector();
    for (Case const& c : cases) {
        hx::test::TempDir pages;
        hx::test::writeFile(pages.path() / "detect.cgi", c.body);
        std::string const host = hx::test::randomLoopbackHost();
        hx::test::Peer web(
            { hx::test::cPython, "-m", "http.server", "--bind", host, "--directory", pages.path().string(), "80" });
        ASSERT_TRUE(hx::test::eventually([&] { return hx::test::hostPortAccepts(host, 80); }, 20000)) << c.name;
        ProxyProperty direct;
        direct.mBehaviour = sl::NO_PROXY;
        sl::CONNECTION_MODI modes = sl::HTTP_GET;
        EXPECT_EQ(detector->checkForHTTPConnection(sl::Url("http://" + host), direct, modes), c.result) << c.name;
    }
}

TEST(RouteDetection, RelayAnswerGivesTheDirectRoute)
{
    std::string host = hx::test::randomLoopbackHost();
    hx::test::DevServer server({ { "DEVSERVER_HOST", host } });
    ASSERT_TRUE(server.started()) << server.startOutput();
    std::string port = server.settings["DEVSERVER_RELAY_PORT"];
    ASSERT_FALSE(port.empty());
    SmartPtr<DetectInternetSettings> detector = newDetector();
    Route found = detector->detect(requested("urp://" + host + ":" + port + "/some/path", sl::MODI_FOR_URP));
    EXPECT_EQ(found.mLastError, hx::NoError);
    EXPECT_EQ(found.mMode, sl::DIRECT_CONNECTION);
    EXPECT_EQ(found.mUrl.server(), host);
    EXPECT_EQ(found.mUrl.port(), port);
    EXPECT_EQ(found.mUrl.path().find("some"), std::string::npos) << "the path is not carried over";
    EXPECT_EQ(found.mProxy.mBehaviour, sl::NO_PROXY);
}

TEST(RouteDetection, HttpsProbeAgainstNginxWithTheTestCA)
{
    hx::test::Nginx nginx;
    ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    hx::test::TrustedOperatorCA trusted(nginx.caPem());
    SmartPtr<DetectInternetSettings> detector = newDetector();
    Route found = detector->detect(requested("https://" + nginx.host(), sl::DIRECT_SSL | sl::HTTP_GET));
    EXPECT_EQ(found.mLastError, hx::NoError);
    EXPECT_EQ(found.mMode, sl::DIRECT_SSL);
    EXPECT_EQ(found.mUrl.server(), nginx.host());
    EXPECT_TRUE(hx::test::eventually(
        [&] { return nginx.accessLog().find("\"GET /detect.cgi HTTP/1.0\" 200") != std::string::npos; }, 5000))
        << nginx.accessLog();
}

// Without the server's CA among the trusted ones the HTTPS probe fails; only the explicit setting
// turns the check off, and that is logged.
TEST(RouteDetection, UnknownCertificateFailsTheProbeUnlessTheSettingIgnoresIt)
{
    hx::test::Nginx nginx;
    ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    SmartPtr<DetectInternetSettings> detector = newDetector();
    ProxyProperty direct;
    direct.mBehaviour = sl::NO_PROXY;
    sl::CONNECTION_MODI modes = sl::DIRECT_SSL;
    EXPECT_EQ(detector->checkForHTTPConnection(sl::Url("https://" + nginx.host()), direct, modes),
        hx::sl_InvalidServerCertificate);
    EXPECT_TRUE(direct.mBehaviour & sl::VALIDATES_SSL);
    EXPECT_EQ(detector->detect(requested("https://" + nginx.host(), sl::DIRECT_SSL)).mLastError,
        hx::sl_UnknownNetworkProperties);

    ProxyProperty ignoring;
    ignoring.mIgnoreSSLServerCert = true;
    Route found;
    LogCapture capture;
    std::string log = LogCapture::loggedBy(
        [&] { found = detector->detect(requested("https://" + nginx.host(), sl::DIRECT_SSL, ignoring)); });
    EXPECT_EQ(found.mLastError, hx::NoError);
    EXPECT_EQ(found.mMode, sl::DIRECT_SSL);
    EXPECT_NE(log.find("certificate checks are switched off"), std::string::npos) << log;
}

TEST(RouteDetection, AuthenticatingSquidAsTheConfiguredProxy)
{
    hx::test::Nginx nginx;
    hx::test::Squid squid;
    ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    ASSERT_TRUE(squid.ready());
    hx::test::TrustedOperatorCA trusted(nginx.caPem());
    ProxyProperty configured(sl::ProxyAddress { "127.0.0.1", std::to_string(squid.port()) }, sl::ProxyLogin());
    ASSERT_EQ(configured.mBehaviour, sl::HAS_PROXY);
    SmartPtr<DetectInternetSettings> detector = newDetector();
    int32_t const modes = sl::PROXY_SSL | sl::HTTP_POST | sl::HTTP_GET;

    Route refused = detector->detect(requested("https://" + nginx.host(), modes, configured));
    EXPECT_EQ(refused.mLastError, hx::sl_WrongProxyCredentials);
    EXPECT_EQ(refused.mProxy.mAuthType, sl::AUTH_BASIC);
    // With the HTTPS modes alone the proxy asks for its login in the answer to CONNECT.
    Route tunnelRefused = detector->detect(requested("https://" + nginx.host(), sl::MODI_FOR_HTTPS, configured));
    EXPECT_EQ(tunnelRefused.mLastError, hx::sl_WrongProxyCredentials);
    EXPECT_EQ(tunnelRefused.mProxy.mAuthType, sl::AUTH_BASIC);

    configured.mLogin.mData = sl::ProxyLogin("bob", "", "secret");
    Route found;
    LogCapture capture;
    std::string log = LogCapture::loggedBy(
        [&] { found = detector->detect(requested("https://" + nginx.host(), modes, configured)); });
    EXPECT_EQ(found.mLastError, hx::NoError);
    EXPECT_EQ(found.mMode, sl::PROXY_SSL);
    EXPECT_EQ(found.mProxy.mLogin.mData.mLogin, "bob");
    EXPECT_EQ(found.mProxy.mAddress.mData.mProxyPort, std::to_string(squid.port()));
    EXPECT_TRUE(hx::test::eventually(
        [&] { return squid.accessLog().find("CONNECT " + nginx.host() + ":443") != std::string::npos; }, 5000))
        << squid.accessLog();
    EXPECT_EQ(log.find("secret"), std::string::npos) << "the proxy password never reaches the log";
}

// The server's name resolves only through the proxy, so the direct steps fail and the detection
// finds the system's proxy (http_proxy with its login) and goes through it.
TEST(RouteDetection, SystemProxyFromTheEnvironmentWhenDirectStepsFail)
{
    hx::test::Nginx nginx;
    hx::test::Squid squid(nginx.host() + " " + hx::test::cProbeName + "\n");
    ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    ASSERT_TRUE(squid.ready());
    hx::test::TrustedOperatorCA trusted(nginx.caPem());
    std::string const proxy = "http://bob:secret@127.0.0.1:" + std::to_string(squid.port());
    hx::test::ScopedEnv lower("http_proxy", proxy.c_str());
    hx::test::ScopedEnv upper("HTTP_PROXY", "");
    SmartPtr<DetectInternetSettings> detector = newDetector();
    Route found = detector->detect(requested(std::string("https://") + hx::test::cProbeName, sl::MODI_FOR_HTTPS));
    EXPECT_EQ(found.mLastError, hx::NoError);
    EXPECT_EQ(found.mMode, sl::PROXY_SSL);
    EXPECT_EQ(found.mProxy.mBehaviour, sl::HAS_PROXY);
    EXPECT_EQ(found.mProxy.mAddress.mData.mProxyPort, std::to_string(squid.port()));
    EXPECT_EQ(found.mProxy.mLogin.mData.mLogin, "bob");
    EXPECT_EQ(found.mUrl.server(), hx::test::cProbeName) << "a route through a proxy keeps the name";
    std::string const connect = std::string("CONNECT ") + hx::test::cProbeName + ":443";
    EXPECT_TRUE(hx::test::eventually([&] { return squid.accessLog().find(connect) != std::string::npos; }, 5000))
        << squid.accessLog();
}

// As above, the server's name resolves only through squid. The tunnel is a connection to an https
// target and takes https_proxy where set, the HTTP modes take http_proxy, and a server that
// no_proxy names gets no proxy: its detection has to go direct, which fails here.
TEST(RouteDetection, SystemProxyForEachTargetFromTheEnvironment)
{
    hx::test::Nginx nginx;
    hx::test::Squid squid(nginx.host() + " " + hx::test::cProbeName + "\n");
    ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    ASSERT_TRUE(squid.ready());
    hx::test::TrustedOperatorCA trusted(nginx.caPem());
    std::string const proxy = "http://bob:secret@127.0.0.1:" + std::to_string(squid.port());
    // Nothing listens there: a probe through it fails at once.
    std::string const dead = "http://bob:secret@127.0.0.1:" + std::to_string(hx::test::freePort());
    std::string const tunnel = std::string("CONNECT ") + hx::test::cProbeName + ":443 bob ";
    std::string const post = std::string("POST http://") + hx::test::cProbeName + "/detect.cgi bob ";
    int32_t const all = sl::PROXY_SSL | sl::HTTP_POST | sl::HTTP_GET;
    struct Case {
        char const* what;
        char const* http;
        char const* https;
        char const* exempt;
        int32_t modes;
        hx::ErrorID error;
        int32_t mode;
        std::string request; // what squid's log line of the probe names; empty: nothing reaches squid
    } const cases[] = {
        { "https_proxy alone, tunnel", nullptr, proxy.c_str(), nullptr, sl::MODI_FOR_HTTPS, hx::NoError, sl::PROXY_SSL,
            tunnel },
        { "https_proxy alone, HTTP modes", nullptr, proxy.c_str(), nullptr, sl::MODI_FOR_HTTP,
            hx::sl_UnknownNetworkProperties, sl::UNDEFINED_MODE, "" },
        { "http_proxy alone, tunnel", proxy.c_str(), nullptr, nullptr, sl::MODI_FOR_HTTPS, hx::NoError, sl::PROXY_SSL,
            tunnel },
        { "http_proxy alone, HTTP modes", proxy.c_str(), nullptr, nullptr, sl::MODI_FOR_HTTP, hx::NoError,
            sl::HTTP_POST, post },
        { "tunnel proxy dead, HTTP through http_proxy", proxy.c_str(), dead.c_str(), nullptr, all, hx::NoError,
            sl::HTTP_POST, post },
        { "no_proxy names the server's domain", proxy.c_str(), proxy.c_str(), "localhost, .route.test", all,
            hx::sl_UnknownNetworkProperties, sl::UNDEFINED_MODE, "" },
        { "no_proxy names every host", nullptr, proxy.c_str(), "*", sl::MODI_FOR_HTTPS, hx::sl_UnknownNetworkProperties,
            sl::UNDEFINED_MODE, "" },
        { "no_proxy names the server at port 80", nullptr, proxy.c_str(), "PROBE.route.test:80", sl::MODI_FOR_HTTPS,
            hx::NoError, sl::PROXY_SSL, tunnel },
        { "no_proxy names the tunnel's port", proxy.c_str(), proxy.c_str(), "probe.route.test:443", all, hx::NoError,
            sl::HTTP_POST, post },
        { "no_proxy names another host", nullptr, proxy.c_str(), "route.test.example, other.test", sl::MODI_FOR_HTTPS,
            hx::NoError, sl::PROXY_SSL, tunnel },
    };
    for (Case const& c : cases) {
        hx::test::ProxyVariables variables({ .http = c.http, .https = c.https, .no = c.exempt });
        size_t const logged = squid.accessLog().size();
        SmartPtr<DetectInternetSettings> detector = newDetector();
        Route found = detector->detect(requested(std::string("https://") + hx::test::cProbeName, c.modes));
        EXPECT_EQ(found.mLastError, c.error) << c.what;
        EXPECT_EQ(found.mMode, c.mode) << c.what;
        if (c.request.empty()) {
            EXPECT_EQ(squid.accessLog().find(hx::test::cProbeName, logged), std::string::npos)
                << c.what << ": " << squid.accessLog();
            continue;
        }
        EXPECT_EQ(found.mProxy.mAddress.mData.mProxyPort, std::to_string(squid.port())) << c.what;
        EXPECT_EQ(found.mProxy.mLogin.mData.mLogin, "bob") << c.what;
        EXPECT_TRUE(
            hx::test::eventually([&] { return squid.accessLog().find(c.request, logged) != std::string::npos; }, 5000))
            << c.what << ": " << squid.accessLog();
    }
}

// A resolver that answers 192.0.2.7 at once, or, while held, only once it is let go.
class HeldResolver : public hx::test::FakeSocketInterface {
public:
    static std::atomic<bool> gHeld;
    // Set when a look-up has begun.
    static std::atomic<bool> gAsked;
    HeldResolver()
        : FakeSocketInterface({})
    {
    }
    bool resolveDNSName(std::string const&, std::string& address) override
    {
        gAsked = true;
        hx::test::eventually([] { return !gHeld.load(); }, 60000);
        address = "192.0.2.7";
        return true;
    }
    static SmartPtr<sl::SocketInterface> create() { return new HeldResolver(); }
};
std::atomic<bool> HeldResolver::gHeld { false };
std::atomic<bool> HeldResolver::gAsked { false };

// A cached direct route is refreshed to the server's address, also when the look-up ends while the
// route waits for it; a route through a proxy is not; a look-up that does not end within its 5 s
// leaves the route as it was.
TEST(RouteDetection, CheckRouteRefreshesDirectRoutesOnly)
{
    installCreators();
    sl::SocketInterface::pushCreateSocketWrapperMethod(&HeldResolver::create);
    SmartPtr<DetectInternetSettings> detector(new DetectInternetSettings());
    sl::SocketInterface::popCreateSocketWrapperMethod();

    HeldResolver::gHeld = false;
    Route direct = requested("urp://relay.example:16501/x", sl::DIRECT_CONNECTION);
    detector->checkRoute(direct);
    EXPECT_EQ(direct.mUrl.server(), "192.0.2.7");
    EXPECT_EQ(direct.mUrl.port(), "16501");
    EXPECT_EQ(direct.mUrl.path().find('x'), std::string::npos);

    Route tunnelled = requested("urp://relay.example:16501/x", sl::PROXY_SSL);
    detector->checkRoute(tunnelled);
    EXPECT_EQ(tunnelled.mUrl.server(), "relay.example");

    // Let go while the route waits for it: the answer counts.
    HeldResolver::gHeld = true;
    HeldResolver::gAsked = false;
    std::thread release([] {
        hx::test::eventually([] { return HeldResolver::gAsked.load(); }, 20000);
        HeldResolver::gHeld = false;
    });
    Route held = requested("urp://relay.example:16501/x", sl::DIRECT_CONNECTION);
    detector->checkRoute(held);
    release.join();
    EXPECT_EQ(held.mUrl.server(), "192.0.2.7");

    HeldResolver::gHeld = true;
    Route late = requested("urp://relay.example:16501/x", sl::DIRECT_CONNECTION);
    auto start = std::chrono::steady_clock::now();
    detector->checkRoute(late);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    HeldResolver::gHeld = false;
    EXPECT_EQ(late.mUrl.server(), "relay.example");
    EXPECT_GE(waited.count(), 4900);
    EXPECT_LT(waited.count(), 30000);
}

TEST(CACertStore, BundleHoldsTheBuiltInRootsAndTheOperatorsRoot)
{
    std::string pem;
    ASSERT_TRUE(sl::CACertStore::getCABundle(pem));
    hx::test::ToolResult subject = hx::test::runTool({ "openssl", "x509", "-noout", "-subject" }, { .input = pem });
    EXPECT_EQ(subject.status, 0);
    EXPECT_NE(subject.out.find("CN = GlobalSign Root CA"), std::string::npos) << subject.out;

    hx::test::TrustedOperatorCA operatorRoot("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----");
    std::string withOperator;
    ASSERT_TRUE(sl::CACertStore::getCABundle(withOperator));
    EXPECT_EQ(withOperator, pem + "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
}

} // namespace
