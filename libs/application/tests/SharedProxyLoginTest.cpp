#include "domainmodel/impl/private/SharedProxyLogin.h"

#include <gtest/gtest.h>

#include <string>

using application::dm::withSharedProxyLogin;
using service::ProxySettings;

namespace {

ProxySettings proxyOf(std::string const& host, uint16_t port, ProxySettings::Login const& login)
{
    ProxySettings proxy;
    proxy.mAddr.mHost = host;
    proxy.mAddr.mPort = port;
    proxy.mLogin = login;
    proxy.mBehaviour.mOffroad = true;
    return proxy;
}

struct MergeCase {
    char const* what;
    std::string ownHost;
    uint16_t ownPort;
    ProxySettings::Login ownLogin;
    bool takesShared;
};

class SharedProxyLogin : public ::testing::TestWithParam<MergeCase> { };

TEST_P(SharedProxyLogin, LendsTheLoginOnlyToALoginlessRecordOfTheSameHost)
{
    MergeCase const& given = GetParam();
    ProxySettings const shared = proxyOf("p", 8080, { "shared user", "SHARED", "shared secret" });
    ProxySettings const own = proxyOf(given.ownHost, given.ownPort, given.ownLogin);

    ProxySettings const merged = withSharedProxyLogin(own, shared);

    ProxySettings expected = own;
    if (given.takesShared)
        expected.mLogin = shared.mLogin;
    EXPECT_TRUE(merged == expected) << given.what << ": login '" << merged.mLogin.mUser << "'";
}

INSTANTIATE_TEST_SUITE_P(Records, SharedProxyLogin,
    ::testing::Values(MergeCase { "same host, no login", "p", 8080, {}, true },
        MergeCase { "same host, other port", "p", 3128, {}, true },
        MergeCase { "own user", "p", 8080, { "me", "", "" }, false },
        MergeCase { "own domain only", "p", 8080, { "", "D", "" }, false },
        MergeCase { "own password only", "p", 8080, { "", "", "pw" }, false },
        MergeCase { "other host", "q", 8080, {}, false }, MergeCase { "host differs in case", "P", 8080, {}, false }));

} // namespace
