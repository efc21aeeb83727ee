// The connection-settings manager: jobs on the worker thread, results on the caller's thread, the
// route cache (no probe for a second job) and completing a configured proxy's login; against nginx
// with a test CA and squid with Basic authentication.
#include "NetworkPeers.h"

#include "Serialization.h"
#include "transport/detection/ConnectionSettingsManager.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using sl::ConnectionSettingsManager;
using sl::Route;

struct Result {
    sl::Routes2Server routes;
    hx::ErrorID error = hx::NoError;
    bool onCaller = false;
};

class ConnectionSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        sl::InitializeSerialization();
        mManager = new ConnectionSettingsManager();
    }
    void TearDown() override
    {
        mManager->shutdown();
        mManager = nullptr;
        sl::ReleaseSerialization();
    }

    // Starts a search from the owner thread; the future gets what the callback received there.
    std::future<Result> search(std::string const& url, int32_t strategy, sl::ProxyProperty const* proxy, int32_t modi,
        SmartPtr<ConnectionSettingsManager::DetectionJobInterface>* job = nullptr)
    {
        auto promise = std::make_shared<std::promise<Result>>();
        hx::threading::ThreadObj* owner = &mOwner;
        mOwner.run([&, promise, owner] {
            auto made = mManager->identifyConnectionSettings(
                [promise, owner](sl::Routes2Server const& routes, hx::ErrorID& error) {
                    promise->set_value(Result { routes, error, hx::threading::ThreadObj::currentThreadObj() == owner });
                },
                url, static_cast<sl::DETECTION_STRATEGY>(strategy), proxy, static_cast<sl::CONNECTION_MODI>(modi));
            if (job)
                *job = made;
        });
        return promise->get_future();
    }

    static Result wait(std::future<Result>& result)
    {
        EXPECT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return result.get();
    }

    hx::test::OwnerThread mOwner;
    SmartPtr<ConnectionSettingsManager> mManager;
};

TEST_F(ConnectionSettings, SecondJobUsesTheCachedRouteWithoutProbing)
{
    hx::test::Nginx nginx;
    ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    hx::test::TrustedOperatorCA trusted(nginx.caPem());
    std::string const url = "https://" + nginx.host();
    int32_t const modi = sl::DIRECT_SSL | sl::HTTP_GET;

    auto first = search(url, sl::STRATEGY_ALL, nullptr, modi);
    Result found = wait(first);
    EXPECT_TRUE(found.onCaller) << "the result runs on the requesting thread";
    EXPECT_EQ(found.error, hx::NoError);
    ASSERT_EQ(found.routes.size(), 1u);
    EXPECT_EQ(found.routes[0].mMode, sl::DIRECT_SSL);
    std::map<sl::URL_SCHEME, Route> cached;
    mManager->getSchemeSpecificRoutes(cached);
    EXPECT_EQ(cached.count(sl::URL_SCHEME_HTTPS), 1u);
    // nginx writes its log line a moment after the answer went out.
    EXPECT_TRUE(
        hx::test::eventually([&] { return hx::test::occurrences(nginx.accessLog(), "/detect.cgi") >= 1; }, 5000));
    size_t const probes = hx::test::occurrences(nginx.accessLog(), "/detect.cgi");
    EXPECT_EQ(probes, 1u);

    auto second = search(url, sl::STRATEGY_ALL, nullptr, modi);
    Result again = wait(second);
    EXPECT_EQ(again.error, hx::NoError);
    ASSERT_EQ(again.routes.size(), 1u);
    EXPECT_EQ(again.routes[0].mMode, sl::DIRECT_SSL);
    EXPECT_EQ(again.routes[0].mUrl.server(), nginx.host());
    EXPECT_EQ(hx::test::occurrences(nginx.accessLog(), "/detect.cgi"), probes)
        << "the cached route was used without a probe";

    // Without the last-used bit the cache is not asked.
    auto third = search(url, sl::STRATEGY_REQUESTED | sl::STRATEGY_CONFIGURED | sl::STRATEGY_EMPTY, nullptr, modi);
    EXPECT_EQ(wait(third).error, hx::NoError);
    EXPECT_TRUE(hx::test::eventually(
        [&] { return hx::test::occurrences(nginx.accessLog(), "/detect.cgi") == probes + 1; }, 5000));
}

TEST_F(ConnectionSettings, ConfiguredProxyLoginIsTriedAndAFailedOneIsKept)
{
    hx::test::Nginx nginx;
    hx::test::Squid squid;
    ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    ASSERT_TRUE(squid.ready());
    hx::test::TrustedOperatorCA trusted(nginx.caPem());
    sl::ProxyProperty configured(
        sl::ProxyAddress { "127.0.0.1", std::to_string(squid.port()) }, sl::ProxyLogin("bob", "", "wrong"));
    mManager->setConfiguredProxy(configured);
    int32_t const modi = sl::PROXY_SSL | sl::HTTP_POST | sl::HTTP_GET;

    auto refused = search("https://" + nginx.host(), sl::STRATEGY_CONFIGURED, nullptr, modi);
    Result failed = wait(refused);
    EXPECT_EQ(failed.error, hx::sl_WrongProxyCredentials);
    sl::ProxyProperty kept = mManager->getLastUsedProxy();
    EXPECT_EQ(kept.mAddress.mData.mProxyPort, std::to_string(squid.port()));
    EXPECT_EQ(kept.mLogin.mData.mPassword, "wrong") << "the login that failed, for the caller to replace";

    configured.mLogin.mData = sl::ProxyLogin("bob", "", "secret");
    mManager->setConfiguredProxy(configured);
    auto accepted = search("https://" + nginx.host(), sl::STRATEGY_CONFIGURED, nullptr, modi);
    Result found = wait(accepted);
    EXPECT_EQ(found.error, hx::NoError);
    ASSERT_EQ(found.routes.size(), 1u);
    EXPECT_EQ(found.routes[0].mMode, sl::PROXY_SSL);
    EXPECT_EQ(mManager->getLastUsedProxy().mLogin.mData.mPassword, "secret");
}

TEST(ConnectionSettingsStatics, ModesAndStrategies)
{
    EXPECT_EQ(ConnectionSettingsManager::getAbstractModi(sl::Url("http://a")), sl::MODI_FOR_HTTP);
    EXPECT_EQ(ConnectionSettingsManager::getAbstractModi(sl::Url("https://a")), sl::MODI_FOR_HTTPS);
    EXPECT_EQ(ConnectionSettingsManager::getAbstractModi(sl::Url("urp://a:1")), sl::MODI_FOR_URP);
    EXPECT_EQ(ConnectionSettingsManager::getAbstractModi(sl::Url("ftp://a")), sl::UNDEFINED_MODE);
    EXPECT_EQ(ConnectionSettingsManager::getDefaultStrategy(15), sl::STRATEGY_LAST_USED);
    EXPECT_EQ(ConnectionSettingsManager::getDefaultStrategy(6), sl::STRATEGY_REQUESTED);
    EXPECT_EQ(ConnectionSettingsManager::getDefaultStrategy(1), sl::STRATEGY_EMPTY);
    EXPECT_EQ(ConnectionSettingsManager::getDefaultStrategy(0), 0);
}

} // namespace
