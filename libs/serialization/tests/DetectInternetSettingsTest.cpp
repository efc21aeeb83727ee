#include "transport/detection/unix/DetectInternetSettings.h"
#include "hx_test/LogCapture.h"
#include "hx_test/ProxyVariables.h"
#include "hx_test/TestSupport.h"
#include "transport/detection/DetectInternetSettingsInterface.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sl::OsSpecificDetectInternetSettings;
using sl::OsSpecificDetectInternetSettingsInterface;
using sl::URL_SCHEME;
using sl::URL_SCHEME_HTTP;
using sl::URL_SCHEME_HTTPS;
using sl::URL_SCHEME_URP;

// A target by its parts, so that an IPv6 host needs no URL syntax.
sl::Url proxyTarget(URL_SCHEME scheme, std::string const& host, unsigned port)
{
    sl::Url url;
    url.setScheme(scheme);
    url.setServer(host);
    url.setPort(port);
    return url;
}

sl::Url const cPlainTarget = proxyTarget(URL_SCHEME_HTTP, "server.example", 80);

struct ProxyCase {
    char const* lower; // http_proxy, null: unset
    char const* upper; // HTTP_PROXY
    bool found;
    char const* host;
    char const* port;
    char const* user;
    char const* password;
};

TEST(DetectInternetSettings, HttpProxyFromTheEnvironment)
{
    // The outputs start as "h0", "p0", "u0", "w0", so an untouched field shows.
    ProxyCase const cases[] = {
        { nullptr, nullptr, false, "h0", "p0", "u0", "w0" },
        { "", "", false, "h0", "p0", "u0", "w0" },
        { "http://proxy.local:3128", nullptr, true, "proxy.local", "3128", "u0", "w0" },
        { "proxy.local:3128", nullptr, true, "proxy.local", "3128", "u0", "w0" },
        { "http://proxy:03128/", nullptr, true, "proxy", "3128", "u0", "w0" },
        // The scheme's own port when none is written.
        { "http://proxy", nullptr, true, "proxy", "80", "u0", "w0" },
        { "http://alice:s%40cret%3a@proxy:8080/", nullptr, true, "proxy", "8080", "alice", "s@cret:" },
        { "http://CORP%5Cbob@proxy:8080", nullptr, true, "proxy", "8080", "CORP\\bob", "" },
        { "http://bad%zz:%4@proxy:8080", nullptr, true, "proxy", "8080", "bad%zz", "%4" },
        { nullptr, "http://upper:1", true, "upper", "1", "u0", "w0" },
        { "", "http://upper:1", true, "upper", "1", "u0", "w0" },
        { "http://lower:2", "http://upper:1", true, "lower", "2", "u0", "w0" },
        // Without a host: false, and the host stays.
        { "http://:3128", nullptr, false, "h0", "p0", "u0", "w0" },
        // Unusable: false (and a LogError line).
        { "http://proxy:", nullptr, false, "h0", "p0", "u0", "w0" },
        { "proxy", nullptr, false, "h0", "p0", "u0", "w0" },
        { "http://proxy:0", nullptr, false, "h0", "p0", "u0", "w0" },
        { "http://proxy:65536", nullptr, false, "h0", "p0", "u0", "w0" },
        { "http://proxy:31x", nullptr, false, "h0", "p0", "u0", "w0" },
        { "https://proxy:443", nullptr, false, "h0", "p0", "u0", "w0" },
        { "socks5://proxy:1080", nullptr, false, "h0", "p0", "u0", "w0" },
        { "http://[::1]:3128", nullptr, false, "h0", "p0", "u0", "w0" },
        { "http://a:b@c@proxy:1", nullptr, false, "h0", "p0", "u0", "w0" },
    };
    for (ProxyCase const& c : cases) {
        hx::test::ProxyVariables variables({ .http = c.lower, .HTTP = c.upper });
        std::string host = "h0", port = "p0", user = "u0", password = "w0";
        std::string const label = std::string(c.lower ? c.lower : "(unset)") + " / " + (c.upper ? c.upper : "(unset)");
        EXPECT_EQ(
            OsSpecificDetectInternetSettings().detectProxyFromOsSettings(cPlainTarget, host, port, user, password),
            c.found)
            << label;
        EXPECT_EQ(host, c.host) << label;
        EXPECT_EQ(port, c.port) << label;
        EXPECT_EQ(user, c.user) << label;
        EXPECT_EQ(password, c.password) << label;
    }
}

TEST(DetectInternetSettings, OnlyUnusableValuesAreLoggedAndNeverTheirText)
{
    hx::test::LogCapture capture;
    struct {
        char const* value;
        bool logged;
    } const cases[] = {
        { nullptr, false },
        { "http://s3cret:s3cret@proxy:3128", false },
        { "http://:3128", false },
        { "socks5://s3cret:s3cret@proxy:1080", true },
        { "http://s3cret:s3cret@proxy:99999", true },
    };
    for (auto const& c : cases) {
        hx::test::ProxyVariables variables({ .http = c.value });
        std::string const log = capture.loggedBy([] {
            std::string host, port, user, password;
            OsSpecificDetectInternetSettings().detectProxyFromOsSettings(cPlainTarget, host, port, user, password);
        });
        std::string const label = c.value ? c.value : "(unset)";
        EXPECT_EQ(log.find("Fetching Proxy Information failed") != std::string::npos, c.logged) << label << log;
        EXPECT_EQ(log.find("s3cret"), std::string::npos) << label;
    }
}

// What a person's desktop sets: often https_proxy alone, both in either case, or a value only for
// one scheme. The answer is the proxy's host and port, "-" for none.
TEST(DetectInternetSettings, EachSchemeTakesItsOwnVariableFirst)
{
    struct Case {
        char const* what;
        hx::test::ProxyVariables::Values values;
        URL_SCHEME scheme;
        char const* proxy;
        bool logged;
    } const cases[] = {
        { "https_proxy alone, https", { .https = "http://tls:1" }, URL_SCHEME_HTTPS, "tls:1", false },
        { "https_proxy alone, http", { .https = "http://tls:1" }, URL_SCHEME_HTTP, "-", false },
        { "HTTPS_PROXY alone, https", { .HTTPS = "tls:2" }, URL_SCHEME_HTTPS, "tls:2", false },
        { "both lower and upper https", { .https = "http://lower:1", .HTTPS = "http://upper:2" }, URL_SCHEME_HTTPS,
            "lower:1", false },
        { "empty https_proxy", { .https = "", .HTTPS = "http://upper:2" }, URL_SCHEME_HTTPS, "upper:2", false },
        { "both schemes, https", { .http = "http://plain:8", .https = "http://tls:1" }, URL_SCHEME_HTTPS, "tls:1",
            false },
        { "both schemes, http", { .http = "http://plain:8", .https = "http://tls:1" }, URL_SCHEME_HTTP, "plain:8",
            false },
        { "http_proxy alone, https", { .http = "http://plain:8" }, URL_SCHEME_HTTPS, "plain:8", false },
        { "HTTP_PROXY alone, https", { .HTTP = "http://plain:9" }, URL_SCHEME_HTTPS, "plain:9", false },
        { "empty https variables, https", { .http = "http://plain:8", .https = "", .HTTPS = "" }, URL_SCHEME_HTTPS,
            "plain:8", false },
        // Another scheme (the remote-access protocol's own) is no https target.
        { "https_proxy alone, other scheme", { .https = "http://tls:1" }, URL_SCHEME_URP, "-", false },
        { "http_proxy, other scheme", { .http = "http://plain:8", .https = "http://tls:1" }, URL_SCHEME_URP, "plain:8",
            false },
        // An https_proxy that names no usable proxy is logged and the plain one taken: a desktop that
        // copied http_proxy into https_proxy as "https://" reached its proxy before.
        { "unusable https_proxy", { .http = "http://plain:8", .https = "socks5://tls:1" }, URL_SCHEME_HTTPS, "plain:8",
            true },
        { "https:// copy of http_proxy", { .http = "http://corp:3128", .https = "https://corp:3128" }, URL_SCHEME_HTTPS,
            "corp:3128", true },
        { "unusable https_proxy alone", { .https = "socks5://tls:2" }, URL_SCHEME_HTTPS, "-", true },
        { "unusable https_proxy, http", { .http = "http://plain:8", .https = "socks5://tls:1" }, URL_SCHEME_HTTP,
            "plain:8", false },
        { "https proxy on port 0", { .https = "http://tls:0" }, URL_SCHEME_HTTPS, "-", true },
        { "nothing set", {}, URL_SCHEME_HTTPS, "-", false },
    };
    for (Case const& c : cases) {
        hx::test::ProxyVariables variables(c.values);
        std::string host = "h0", port = "p0", user = "u0", password = "w0";
        bool found = false;
        std::string const log = hx::test::LogCapture::loggedBy([&] {
            found = OsSpecificDetectInternetSettings().detectProxyFromOsSettings(
                proxyTarget(c.scheme, "server.example", c.scheme == URL_SCHEME_HTTPS ? 443 : 80), host, port, user,
                password);
        });
        EXPECT_EQ(found ? host + ":" + port : std::string("-"), c.proxy) << c.what;
        if (!found) {
            EXPECT_EQ(host, "h0") << c.what;
            EXPECT_EQ(port, "p0") << c.what;
        }
        EXPECT_EQ(log.find("Fetching Proxy Information failed") != std::string::npos, c.logged) << c.what << log;
    }
}

// Qt asks at each request: an unusable value is reported the first time in the process, by the
// variable's name, and each other unusable value once too.
TEST(DetectInternetSettings, UnusableValueIsReportedOncePerValue)
{
    auto const linesFor = [](hx::test::ProxyVariables::Values const& values, int asks) {
        hx::test::ProxyVariables variables(values);
        return hx::test::LogCapture::loggedBy([&] {
            for (int i = 0; i < asks; ++i) {
                std::string host, port, user, password;
                EXPECT_TRUE(OsSpecificDetectInternetSettings().detectProxyFromOsSettings(
                    proxyTarget(URL_SCHEME_HTTPS, "server.example", 443), host, port, user, password));
                EXPECT_EQ(host, "plain");
            }
        });
    };
    char const* const line = "Fetching Proxy Information failed: https_proxy names no usable HTTP proxy";
    std::string const first = linesFor({ .http = "http://plain:8", .https = "socks5://s3cret@once:1" }, 3);
    EXPECT_EQ(hx::test::occurrences(first, line), 1u) << first;
    std::string const other = linesFor({ .http = "http://plain:8", .https = "https://s3cret@once:1" }, 3);
    EXPECT_EQ(hx::test::occurrences(other, line), 1u) << other;
    std::string const again = linesFor({ .http = "http://plain:8", .https = "socks5://s3cret@once:1" }, 2);
    EXPECT_EQ(hx::test::occurrences(again, "Fetching Proxy Information failed"), 0u) << again;
    std::string const upper = linesFor({ .http = "http://plain:8", .HTTPS = "socks5://s3cret@upper:1" }, 2);
    EXPECT_EQ(hx::test::occurrences(upper, "Fetching Proxy Information failed: HTTPS_PROXY names"), 1u) << upper;
    // The same bad text in both variables is reported for each.
    std::string both;
    {
        hx::test::ProxyVariables variables({ .http = "socks5://s3cret@both:1", .https = "socks5://s3cret@both:1" });
        both = hx::test::LogCapture::loggedBy([] {
            std::string host, port, user, password;
            EXPECT_FALSE(OsSpecificDetectInternetSettings().detectProxyFromOsSettings(
                proxyTarget(URL_SCHEME_HTTPS, "server.example", 443), host, port, user, password));
        });
    }
    EXPECT_EQ(hx::test::occurrences(both, "https_proxy names no usable HTTP proxy"), 1u) << both;
    EXPECT_EQ(hx::test::occurrences(both, "failed: http_proxy names no usable HTTP proxy"), 1u) << both;
    EXPECT_EQ((first + other + upper + both).find("s3cret"), std::string::npos);
}

TEST(DetectInternetSettings, HttpsProxyLoginIsDecoded)
{
    hx::test::ProxyVariables variables(
        { .http = "http://other:x@plain:8", .https = "http://CORP%5Cjo:p%40ss%3Aw@tls:3128/" });
    std::string host, port, user = "u0", password = "w0";
    ASSERT_TRUE(OsSpecificDetectInternetSettings().detectProxyFromOsSettings(
        proxyTarget(URL_SCHEME_HTTPS, "server.example", 443), host, port, user, password));
    EXPECT_EQ(host, "tls");
    EXPECT_EQ(port, "3128");
    EXPECT_EQ(user, "CORP\\jo");
    EXPECT_EQ(password, "p@ss:w");
}

// no_proxy as the common tools read it. Both proxies are set, so an answer of no proxy comes from
// the exemption alone.
TEST(DetectInternetSettings, NoProxyExemptsMatchingTargets)
{
    char const* const cCorporateList = "localhost,127.0.0.0/8,10.0.0.0/8,*.corp.example,.internal";
    struct Case {
        char const* lower; // no_proxy
        char const* upper; // NO_PROXY
        URL_SCHEME scheme;
        char const* host;
        unsigned port;
        bool exempt;
    } const cases[] = {
        { "*", nullptr, URL_SCHEME_HTTPS, "server.example", 443, true },
        { "other.test, *", nullptr, URL_SCHEME_HTTP, "server.example", 80, true },
        { "server.example", nullptr, URL_SCHEME_HTTPS, "server.example", 443, true },
        { "server.example", nullptr, URL_SCHEME_HTTP, "gw.server.example", 80, true },
        { "server.example", nullptr, URL_SCHEME_HTTP, "a.b.server.example", 80, true },
        { ".server.example", nullptr, URL_SCHEME_HTTP, "server.example", 80, true },
        { ".server.example", nullptr, URL_SCHEME_HTTP, "gw.server.example", 80, true },
        { "server.example", nullptr, URL_SCHEME_HTTP, "myserver.example", 80, false },
        { "server.example", nullptr, URL_SCHEME_HTTP, "server.example.evil", 80, false },
        { "gw.server.example", nullptr, URL_SCHEME_HTTP, "server.example", 80, false },
        { "example", nullptr, URL_SCHEME_HTTP, "server.example", 80, true },
        { "Server.EXAMPLE", nullptr, URL_SCHEME_HTTP, "GW.server.Example", 80, true },
        { "  other.test ,\tserver.example  ", nullptr, URL_SCHEME_HTTP, "server.example", 80, true },
        { "other.test,,server.example,", nullptr, URL_SCHEME_HTTP, "server.example", 80, true },
        { "server.example", nullptr, URL_SCHEME_HTTP, "server.example.", 80, true },
        { "server.example.", nullptr, URL_SCHEME_HTTP, "server.example", 80, true },
        // A port exempts that port only.
        { "server.example:443", nullptr, URL_SCHEME_HTTPS, "server.example", 443, true },
        { "server.example:443", nullptr, URL_SCHEME_HTTP, "server.example", 80, false },
        { "server.example:8443", nullptr, URL_SCHEME_HTTPS, "server.example", 443, false },
        { ".server.example:8080", nullptr, URL_SCHEME_HTTP, "gw.server.example", 8080, true },
        { "server.example:", nullptr, URL_SCHEME_HTTP, "server.example", 80, false },
        { "server.example:0", nullptr, URL_SCHEME_HTTP, "server.example", 80, false },
        { "server.example:http", nullptr, URL_SCHEME_HTTP, "server.example", 80, false },
        { "server.example:99999", nullptr, URL_SCHEME_HTTP, "server.example", 80, false },
        // Addresses compare as written, never as a name with parts.
        { "192.0.2.10", nullptr, URL_SCHEME_HTTP, "192.0.2.10", 80, true },
        { "192.0.2.1", nullptr, URL_SCHEME_HTTP, "192.0.2.10", 80, false },
        { "2.10", nullptr, URL_SCHEME_HTTP, "192.0.2.10", 80, false },
        { "192.0.2.10:443", nullptr, URL_SCHEME_HTTPS, "192.0.2.10", 443, true },
        { "::1", nullptr, URL_SCHEME_HTTP, "::1", 80, true },
        { "[::1]", nullptr, URL_SCHEME_HTTP, "::1", 80, true },
        { "[::1]:443", nullptr, URL_SCHEME_HTTPS, "[::1]", 443, true },
        { "[::1]:443", nullptr, URL_SCHEME_HTTP, "::1", 80, false },
        { "FE80::1", nullptr, URL_SCHEME_HTTP, "fe80::1", 80, true },
        { "[::1", nullptr, URL_SCHEME_HTTP, "::1", 80, false },
        // A range holds the address hosts whose first bits agree, at every port; a name host is
        // not looked up for it.
        { "192.0.2.0/24", nullptr, URL_SCHEME_HTTP, "192.0.2.10", 80, true },
        { "192.0.2.0/24", nullptr, URL_SCHEME_HTTP, "192.0.3.10", 80, false },
        { "10.0.0.0/8", nullptr, URL_SCHEME_HTTPS, "10.200.3.4", 8443, true },
        { "10.0.0.0/8", nullptr, URL_SCHEME_HTTP, "11.0.0.1", 80, false },
        { "192.0.2.8/29", nullptr, URL_SCHEME_HTTP, "192.0.2.15", 80, true },
        { "192.0.2.8/29", nullptr, URL_SCHEME_HTTP, "192.0.2.16", 80, false },
        { "192.0.2.8/29", nullptr, URL_SCHEME_HTTP, "192.0.2.7", 80, false },
        { "192.0.2.10/32", nullptr, URL_SCHEME_HTTP, "192.0.2.10", 80, true },
        { "192.0.2.10/32", nullptr, URL_SCHEME_HTTP, "192.0.2.11", 80, false },
        { "192.0.2.99/24", nullptr, URL_SCHEME_HTTP, "192.0.2.10", 80, true },
        { "0.0.0.0/0", nullptr, URL_SCHEME_HTTP, "203.0.113.5", 80, true },
        { "0.0.0.0/0", nullptr, URL_SCHEME_HTTP, "fe80::1", 80, false },
        { "127.0.0.0/8", nullptr, URL_SCHEME_HTTP, "localhost", 80, false },
        { "10.0.0.0/8", nullptr, URL_SCHEME_HTTP, "10.example", 80, false },
        { "fd00::/8", nullptr, URL_SCHEME_HTTP, "fd00::2", 80, true },
        { "fd00::/8", nullptr, URL_SCHEME_HTTP, "fe80::1", 80, false },
        { "2001:DB8::/32", nullptr, URL_SCHEME_HTTPS, "[2001:db8:1::5]", 443, true },
        { "2001:db8::/32", nullptr, URL_SCHEME_HTTP, "2001:db9::5", 80, false },
        { "fe80::/10", nullptr, URL_SCHEME_HTTP, "febf::1", 80, true },
        { "fe80::/10", nullptr, URL_SCHEME_HTTP, "fec0::1", 80, false },
        { "::1/128", nullptr, URL_SCHEME_HTTP, "::1", 80, true },
        { "::/0", nullptr, URL_SCHEME_HTTP, "192.0.2.10", 80, false },
        // A range that is none exempts nothing.
        { "192.0.2.0/33", nullptr, URL_SCHEME_HTTP, "192.0.2.10", 80, false },
        { "2001:db8::/129", nullptr, URL_SCHEME_HTTP, "2001:db8::5", 80, false },
        { "192.0.2.0/", nullptr, URL_SCHEME_HTTP, "192.0.2.10", 80, false },
        { "192.0.2.0/x", nullptr, URL_SCHEME_HTTP, "192.0.2.10", 80, false },
        { "192.0.2.0/-8", nullptr, URL_SCHEME_HTTP, "192.0.2.10", 80, false },
        { "192.0.2.0/4294967320", nullptr, URL_SCHEME_HTTP, "192.0.2.10", 80, false },
        { "192.0.2.0/24/8", nullptr, URL_SCHEME_HTTP, "192.0.2.10", 80, false },
        { "192.0.2/24", nullptr, URL_SCHEME_HTTP, "192.0.2.10", 80, false },
        { "/24", nullptr, URL_SCHEME_HTTP, "192.0.2.10", 80, false },
        { "[2001:db8::]/32", nullptr, URL_SCHEME_HTTP, "2001:db8::5", 80, false },
        { "192.0.2.0/24:80", nullptr, URL_SCHEME_HTTP, "192.0.2.10", 80, false },
        // "*.name" reads as ".name".
        { "*.corp.example", nullptr, URL_SCHEME_HTTP, "wiki.corp.example", 80, true },
        { "*.corp.example", nullptr, URL_SCHEME_HTTP, "corp.example", 80, true },
        { "*.corp.example", nullptr, URL_SCHEME_HTTP, "mycorp.example", 80, false },
        { "*.corp.example:8080", nullptr, URL_SCHEME_HTTP, "wiki.corp.example", 8080, true },
        { "*.corp.example:8080", nullptr, URL_SCHEME_HTTP, "wiki.corp.example", 80, false },
        { "*.", nullptr, URL_SCHEME_HTTP, "server.example", 80, false },
        { "*server.example", nullptr, URL_SCHEME_HTTP, "myserver.example", 80, false },
        // A list as corporate images and container hosts set it.
        { cCorporateList, nullptr, URL_SCHEME_HTTPS, "10.1.2.3", 443, true },
        { cCorporateList, nullptr, URL_SCHEME_HTTP, "127.0.1.1", 8080, true },
        { cCorporateList, nullptr, URL_SCHEME_HTTPS, "wiki.corp.example", 443, true },
        { cCorporateList, nullptr, URL_SCHEME_HTTPS, "build.internal", 443, true },
        { cCorporateList, nullptr, URL_SCHEME_HTTPS, "192.0.2.10", 443, false },
        { cCorporateList, nullptr, URL_SCHEME_HTTPS, "server.example", 443, false },
        // NO_PROXY where no_proxy is unset or empty; no_proxy wins.
        { nullptr, "server.example", URL_SCHEME_HTTP, "server.example", 80, true },
        { "", "server.example", URL_SCHEME_HTTP, "server.example", 80, true },
        { "other.test", "server.example", URL_SCHEME_HTTP, "server.example", 80, false },
        { ",", nullptr, URL_SCHEME_HTTP, "server.example", 80, false },
        { " ", nullptr, URL_SCHEME_HTTP, "server.example", 80, false },
        { nullptr, nullptr, URL_SCHEME_HTTPS, "server.example", 443, false },
    };
    for (Case const& c : cases) {
        hx::test::ProxyVariables variables(
            { .http = "http://plain:8", .https = "http://tls:1", .no = c.lower, .NO = c.upper });
        std::string host = "h0", port = "p0", user = "u0", password = "w0";
        std::string const label = std::string(c.lower ? c.lower : "(unset)") + " / " + (c.upper ? c.upper : "(unset)")
            + " -> " + c.host + ":" + std::to_string(c.port);
        EXPECT_EQ(OsSpecificDetectInternetSettings().detectProxyFromOsSettings(
                      proxyTarget(c.scheme, c.host, c.port), host, port, user, password),
            !c.exempt)
            << label;
        EXPECT_EQ(host, c.exempt ? "h0" : c.scheme == URL_SCHEME_HTTPS ? "tls" : "plain") << label;
    }
}

// A target's port, where the caller writes none, is its scheme's.
TEST(DetectInternetSettings, NoProxyPortOfATargetWithoutOne)
{
    hx::test::ProxyVariables variables({ .https = "http://tls:1", .no = "server.example:443" });
    std::string host, port, user, password;
    EXPECT_FALSE(OsSpecificDetectInternetSettings().detectProxyFromOsSettings(
        sl::Url("https://server.example/"), host, port, user, password));
    EXPECT_TRUE(OsSpecificDetectInternetSettings().detectProxyFromOsSettings(
        sl::Url("https://server.example:8443/"), host, port, user, password));
}

// The proxy of an exempt target does not matter, so even a bad one is not reported.
TEST(DetectInternetSettings, ExemptTargetReadsNoProxyValue)
{
    hx::test::ProxyVariables variables({ .https = "socks5://s3cret@tls:1", .no = "server.example" });
    std::string host = "h0", port = "p0", user = "u0", password = "w0";
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        EXPECT_FALSE(OsSpecificDetectInternetSettings().detectProxyFromOsSettings(
            proxyTarget(URL_SCHEME_HTTPS, "server.example", 443), host, port, user, password));
    });
    EXPECT_EQ(log.find("Fetching Proxy Information failed"), std::string::npos) << log;
    EXPECT_EQ(host + port + user + password, "h0p0u0w0");
}

TEST(DetectInternetSettings, FixedAnswersOfThisPlatform)
{
    OsSpecificDetectInternetSettings settings;
    std::string host = "h0", port = "p0";
    EXPECT_FALSE(settings.findProxyByPac("http://example.org/", host, port));
    EXPECT_EQ(host, "h0");
    EXPECT_EQ(port, "p0");
    char location[16] = "unchanged";
    EXPECT_FALSE(settings.getPACFileLocationFromRegistry(location));
    EXPECT_FALSE(settings.getPACFileLocationFromRegistry(nullptr));
    EXPECT_STREQ(location, "unchanged");
    std::string user = "u0", domain = "d0";
    EXPECT_FALSE(settings.GetCurrentUserAndDomain(user, domain));
    EXPECT_EQ(user, "u0");
    EXPECT_EQ(domain, "d0");
    unsigned long flags = 0;
    EXPECT_TRUE(settings.GetInternetConnectionState(flags));
    EXPECT_EQ(flags, 66u);
    EXPECT_FALSE(settings.DialUpInternet());
}

// A stand-in that always names one proxy.
class FixedProxy : public OsSpecificDetectInternetSettings {
public:
    bool detectProxyFromOsSettings(
        sl::Url const&, std::string& host, std::string& port, std::string&, std::string&) override
    {
        // Strings, not literals, assigned: GCC 12 at -O3 takes the copy of a literal into a string
        // for an overlap (-Wrestrict).
        host = std::string("fixed");
        port = std::string("1");
        return true;
    }
    static SmartPtr<OsSpecificDetectInternetSettingsInterface> create()
    {
        return SmartPtr<OsSpecificDetectInternetSettingsInterface>(new FixedProxy());
    }
};

TEST(DetectInternetSettings, NewestCreatorWinsUntilPopped)
{
    OsSpecificDetectInternetSettingsInterface::pushCreateOsSpecificWrapperMethod(
        &OsSpecificDetectInternetSettings::create);
    SmartPtr<OsSpecificDetectInternetSettingsInterface> real
        = OsSpecificDetectInternetSettingsInterface::createOsSpecificWrapper();
    ASSERT_FALSE(real.isNull());
    EXPECT_EQ(dynamic_cast<FixedProxy*>(real.get()), nullptr);

    OsSpecificDetectInternetSettingsInterface::pushCreateOsSpecificWrapperMethod(&FixedProxy::create);
    SmartPtr<OsSpecificDetectInternetSettingsInterface> fixed
        = OsSpecificDetectInternetSettingsInterface::createOsSpecificWrapper();
    ASSERT_NE(dynamic_cast<FixedProxy*>(fixed.get()), nullptr);
    EXPECT_NE(fixed.get(), real.get());

    OsSpecificDetectInternetSettingsInterface::popCreateOsSpecificWrapperMethod();
    SmartPtr<OsSpecificDetectInternetSettingsInterface> again
        = OsSpecificDetectInternetSettingsInterface::createOsSpecificWrapper();
    ASSERT_FALSE(again.isNull());
    EXPECT_EQ(dynamic_cast<FixedProxy*>(again.get()), nullptr);
    OsSpecificDetectInternetSettingsInterface::popCreateOsSpecificWrapperMethod();
}

} // namespace
