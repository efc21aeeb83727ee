#include "transport/detection/unix/DetectInternetSettings.h"
#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"
#include "transport/detection/DetectInternetSettingsInterface.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sl::OsSpecificDetectInternetSettings;
using sl::OsSpecificDetectInternetSettingsInterface;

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
        hx::test::ScopedEnv lower("http_proxy", c.lower);
        hx::test::ScopedEnv upper("HTTP_PROXY", c.upper);
        std::string host = "h0", port = "p0", user = "u0", password = "w0";
        std::string const label = std::string(c.lower ? c.lower : "(unset)") + " / " + (c.upper ? c.upper : "(unset)");
        EXPECT_EQ(OsSpecificDetectInternetSettings().detectProxyFromOsSettings(host, port, user, password), c.found)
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
        hx::test::ScopedEnv lower("http_proxy", c.value);
        hx::test::ScopedEnv upper("HTTP_PROXY", nullptr);
        std::string const log = capture.loggedBy([] {
            std::string host, port, user, password;
            OsSpecificDetectInternetSettings().detectProxyFromOsSettings(host, port, user, password);
        });
        std::string const label = c.value ? c.value : "(unset)";
        EXPECT_EQ(log.find("Fetching Proxy Information failed") != std::string::npos, c.logged) << label << log;
        EXPECT_EQ(log.find("s3cret"), std::string::npos) << label;
    }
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
    bool detectProxyFromOsSettings(std::string& host, std::string& port, std::string&, std::string&) override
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
