// The proxy Qt's own requests take while the tunnel is down, per request target: a manual setting
// is one proxy for every target; autodetection reads the environment for each target as route
// detection does, and Qt asks the installed factory for every request.
#include "ConfiguredQtProxy.h"

#include "hx_test/LogCapture.h"
#include "hx_test/ProxyVariables.h"
#include "hx_test/TestSupport.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace configured_qt_proxy_test {
namespace {

using application::controller::configuredQtProxy;
using application::controller::ConfiguredQtProxyFactory;

// "none", or "http host:port user password".
std::string shown(QNetworkProxy const& proxy)
{
    if (proxy.type() == QNetworkProxy::NoProxy)
        return "none";
    if (proxy.type() != QNetworkProxy::HttpProxy)
        return "type " + std::to_string(proxy.type());
    return "http " + proxy.hostName().toStdString() + ":" + std::to_string(proxy.port()) + " "
        + proxy.user().toStdString() + " " + proxy.password().toStdString();
}

service::ProxySettings manual(std::string const& host, uint16_t port)
{
    service::ProxySettings settings;
    settings.mAutodetect = false;
    settings.mAddr = { host, port };
    settings.mLogin = { "anna", "", "geheim" };
    return settings;
}

TEST(ConfiguredQtProxy, EachTargetGetsItsOwnProxy)
{
    service::ProxySettings const automatic;
    ASSERT_TRUE(automatic.mAutodetect);
    char const* const tls = "http://jo:p%40ss@tls.proxy:3129";
    char const* const plain = "http://plain.proxy:3128";
    struct Case {
        char const* what;
        service::ProxySettings settings;
        hx::test::ProxyVariables::Values environment;
        char const* url;
        char const* proxy;
    } const cases[] = {
        { "https_proxy alone, https", automatic, { .https = tls }, "https://pics.example/a.png",
            "http tls.proxy:3129 jo p@ss" },
        { "https_proxy alone, http", automatic, { .https = tls }, "http://pics.example/a.png", "none" },
        { "both, https", automatic, { .http = plain, .https = tls }, "https://pics.example/",
            "http tls.proxy:3129 jo p@ss" },
        { "both, http", automatic, { .http = plain, .https = tls }, "http://pics.example/", "http plain.proxy:3128  " },
        { "http_proxy alone, https", automatic, { .http = plain }, "https://pics.example/", "http plain.proxy:3128  " },
        { "nothing set", automatic, {}, "https://pics.example/", "none" },
        { "host exempt", automatic, { .http = plain, .https = tls, .no = "other.test, pics.example" },
            "https://pics.example/", "none" },
        { "name below the exempt one", automatic, { .http = plain, .https = tls, .no = ".pics.example" },
            "http://cdn.pics.example/", "none" },
        { "exempt at its port only", automatic, { .https = tls, .no = "pics.example:8443" },
            "https://pics.example:8443/", "none" },
        { "exempt at another port", automatic, { .https = tls, .no = "pics.example:8443" }, "https://pics.example/",
            "http tls.proxy:3129 jo p@ss" },
        { "exempt at the scheme's port", automatic, { .https = tls, .no = "pics.example:443" }, "https://pics.example/",
            "none" },
        { "unusable https_proxy", automatic, { .http = plain, .https = "socks5://tls.proxy:1080" },
            "https://pics.example/", "http plain.proxy:3128  " },
        // A manual setting is used as it is, whatever the environment says.
        { "manual", manual("10.1.2.3", 8080), { .https = tls, .no = "*" }, "https://pics.example/",
            "http 10.1.2.3:8080 anna geheim" },
        { "manual, http", manual("10.1.2.3", 8080), { .http = plain }, "http://pics.example/",
            "http 10.1.2.3:8080 anna geheim" },
        { "manual without an address", manual("", 0), { .http = plain, .https = tls }, "https://pics.example/",
            "none" },
    };
    for (Case const& c : cases) {
        hx::test::ProxyVariables variables(c.environment);
        QNetworkProxyQuery const query(QUrl(QString::fromLatin1(c.url)));
        EXPECT_EQ(shown(configuredQtProxy(c.settings, query)), c.proxy) << c.what;
        ConfiguredQtProxyFactory factory(c.settings);
        QList<QNetworkProxy> const answer = factory.queryProxy(query);
        ASSERT_EQ(answer.size(), 1) << c.what;
        EXPECT_EQ(shown(answer.first()), c.proxy) << c.what;
    }
}

// Installed as the application's factory, it is what Qt answers for each request's address; a
// loopback address Qt itself sends direct.
TEST(ConfiguredQtProxy, QtAsksTheApplicationFactoryPerRequest)
{
    hx::test::ProxyVariables variables(
        { .http = "http://plain.proxy:3128", .https = "http://tls.proxy:3129", .no = "direct.example" });
    QNetworkProxyFactory::setApplicationProxyFactory(new ConfiguredQtProxyFactory(service::ProxySettings()));
    struct {
        char const* url;
        char const* proxy;
    } const cases[] = {
        { "https://pics.example/", "http tls.proxy:3129  " },
        { "http://pics.example/", "http plain.proxy:3128  " },
        { "https://direct.example/", "none" },
        { "http://127.0.0.1:8080/", "none" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(
            shown(
                QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl(QString::fromLatin1(c.url)))).constFirst()),
            c.proxy)
            << c.url;
    QNetworkProxy::setApplicationProxy(QNetworkProxy());
    EXPECT_EQ(
        shown(QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl("https://pics.example/"))).constFirst()),
        "none")
        << "a fixed proxy replaces the factory";
}

// With autodetection, the first answer for each target is logged by the target's host and port and
// the proxy's address: never the login from the variable. A manual proxy's answer is the same for
// every target, and the change of Qt's proxy names it already.
TEST(ConfiguredQtProxy, FirstAnswerForEachTargetIsLogged)
{
    hx::test::ProxyVariables variables({ .http = "http://anna:geheim%40Wort@plain.proxy:3128",
        .https = "http://anna:geheim%40Wort@tls.proxy:3129",
        .no = "direct.example,192.0.2.0/24" });
    char const* const urls[] = { "https://pics.example/a.png", "https://pics.example/b.png", "http://pics.example/",
        "http://pics.example:8080/", "http://192.0.2.7:8080/x", "https://direct.example/", "https://pics.example/c.png",
        "http://192.0.2.7:8080/y" };
    auto const askedFor = [&](service::ProxySettings const& settings) {
        return hx::test::LogCapture::loggedBy([&] {
            ConfiguredQtProxyFactory factory(settings);
            for (char const* url : urls)
                factory.queryProxy(QNetworkProxyQuery(QUrl(QString::fromLatin1(url))));
        });
    };
    std::string const log = askedFor(service::ProxySettings());
    std::vector<std::string> logged;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (size_t const at = line.find("Qt's request to "); at != std::string::npos)
            logged.push_back(line.substr(at));
    EXPECT_EQ(logged,
        (std::vector<std::string> { "Qt's request to pics.example:443 takes http tls.proxy:3129",
            "Qt's request to pics.example:80 takes http plain.proxy:3128",
            "Qt's request to pics.example:8080 takes http plain.proxy:3128",
            "Qt's request to 192.0.2.7:8080 takes no proxy", "Qt's request to direct.example:443 takes no proxy" }))
        << log;
    EXPECT_EQ(log.find("geheim"), std::string::npos) << log;
    EXPECT_EQ(log.find("anna"), std::string::npos) << log;
    std::string const manualLog = askedFor(manual("10.1.2.3", 8080));
    EXPECT_EQ(manualLog.find("Qt's request to "), std::string::npos) << manualLog;
}

} // namespace
} // namespace configured_qt_proxy_test
