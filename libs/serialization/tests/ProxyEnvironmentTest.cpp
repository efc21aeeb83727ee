// Every transfer takes the route it names, whatever the environment's proxy variables say: a
// direct route-detection probe goes straight to the server, a probe through the configured proxy
// goes through that proxy, and an HTTP request goes through the tunnel's SOCKS5 port. The proxy
// the environment names is a squid that logs what reaches it; the configured proxy is another
// squid (with its login); the SOCKS5 server (microsocks) binds its outgoing connections to an
// address of its own, so nginx's log tells which requests came through it.
#include "NetworkPeers.h"

#include "Serialization.h"
#include "hx_test/Eventually.h"
#include "hx_test/MustRun.h"
#include "hx_test/TestSupport.h"
#include "transport/HTTPRequest.h"
#include "transport/detection/DetectInternetSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class ProxyEnvironment : public ::testing::Test {
protected:
    void SetUp() override { sl::InitializeSerialization(); }
    void TearDown() override { sl::ReleaseSerialization(); }
};

size_t appendToRouteBody(void* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(static_cast<char*>(data), size * count);
    return size * count;
}

// The lines of nginx's access log that name the path.
std::vector<std::string> accessLinesFor(std::string const& log, std::string const& path)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        std::string line = log.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.find(path) != std::string::npos)
            lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Sets every proxy variable libcurl reads, for the length of a scope: the proxy ones to `proxy`,
// the exemption ones to `exempt` (null: unset).
class ProxyVariables {
public:
    ProxyVariables(char const* proxy, char const* exempt)
    {
        for (char const* name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy" })
            mSet.push_back(std::make_unique<hx::test::ScopedEnv>(name, proxy));
        for (char const* name : { "NO_PROXY", "no_proxy" })
            mSet.push_back(std::make_unique<hx::test::ScopedEnv>(name, exempt));
    }

private:
    std::vector<std::unique_ptr<hx::test::ScopedEnv>> mSet;
};

TEST_F(ProxyEnvironment, EveryTransferTakesTheRouteItNames)
{
    HX_CASE_NEEDS(::geteuid() == 0, "the probe ports 80 and 443 need root");
    hx::test::Nginx nginx;
    hx::test::Squid environments;
    hx::test::Squid configured;
    ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    ASSERT_TRUE(environments.ready());
    ASSERT_TRUE(configured.ready());
    hx::test::TrustedOperatorCA trusted(nginx.caPem());
    std::string const socksSource = "127.0.0.2";
    ASSERT_NE(nginx.host(), socksSource);
    int const socksPort = hx::test::freePort();
    hx::test::Peer socks(
        { "microsocks", "-i", "127.0.0.1", "-p", std::to_string(socksPort), "-b", socksSource.c_str() });
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::portAccepts(socksPort); }, 10000));
    std::string const environmentsProxy = "http://127.0.0.1:" + std::to_string(environments.port());

    struct Case {
        char const* name;
        char const* proxy;
        char const* exempt;
    };
    Case const cases[] = {
        { "no variables", nullptr, nullptr },
        { "proxy variables", environmentsProxy.c_str(), nullptr },
        { "proxy variables and NO_PROXY=*", environmentsProxy.c_str(), "*" },
        { "NO_PROXY=* alone", nullptr, "*" },
    };
    SmartPtr<sl::DetectInternetSettings> detector(new sl::DetectInternetSettings());
    int round = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyVariables variables(c.proxy, c.exempt);

        for (sl::CONNECTION_MODI mode : { sl::HTTP_GET, sl::DIRECT_SSL }) {
            sl::ProxyProperty direct;
            direct.mBehaviour = sl::NO_PROXY;
            sl::CONNECTION_MODI modes = mode;
            EXPECT_EQ(detector->checkForHTTPConnection(sl::Url("https://" + nginx.host()), direct, modes), hx::NoError)
                << "direct probe, mode " << mode;
            EXPECT_EQ(modes, mode);
        }

        for (sl::CONNECTION_MODI mode : { sl::HTTP_GET, sl::PROXY_SSL }) {
            sl::ProxyProperty proxy(sl::ProxyAddress { "127.0.0.1", std::to_string(configured.port()) },
                sl::ProxyLogin("bob", "", "secret"));
            size_t const before = hx::test::occurrences(configured.accessLog(), nginx.host());
            sl::CONNECTION_MODI modes = mode;
            EXPECT_EQ(detector->checkForHTTPConnection(sl::Url("https://" + nginx.host()), proxy, modes), hx::NoError)
                << "probe through the configured proxy, mode " << mode;
            EXPECT_TRUE(hx::test::eventually(
                [&] { return hx::test::occurrences(configured.accessLog(), nginx.host()) > before; }, 5000))
                << "the probe did not go through the configured proxy, mode " << mode << "\n"
                << configured.accessLog();
        }

        std::string const name = "route" + std::to_string(++round) + ".txt";
        hx::test::writeFile(nginx.files() / name, name);
        sl::HTTPRequest request("test", sl::CurlInterface::CURL_TYPE_HTTP_REQUEST,
            sl::Url::createFromServerAndPort("127.0.0.1", static_cast<unsigned>(socksPort)));
        request.setURL("http://" + nginx.host() + "/files/" + name);
        std::string body;
        request.setWriteCallback(&appendToRouteBody);
        request.setWriteUser(&body);
        EXPECT_EQ(request.doRequest(), hx::NoError);
        EXPECT_EQ(body, name);
        std::vector<std::string> lines;
        EXPECT_TRUE(hx::test::eventually(
            [&] { return !(lines = accessLinesFor(nginx.accessLog(), "/files/" + name)).empty(); }, 5000));
        for (std::string const& line : lines)
            EXPECT_EQ(line.rfind(socksSource + " ", 0), 0u) << "not through the SOCKS5 port: " << line;
    }
    EXPECT_EQ(hx::test::occurrences(environments.accessLog(), nginx.host()), 0u)
        << "the environment's proxy was used:\n"
        << environments.accessLog();
}

} // namespace
