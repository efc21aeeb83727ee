// The desired connection over the program's own chain to the local stand-in: the network-connection
// service over the real ssh tunnel to the stand-in's gateway sshd, the RPC service over an endpoint
// through the tunnel's SOCKS5 port, on one owner thread as on the main thread in the program. The
// stand-in's gateway and JSON-RPC server are stopped and started under it.
#include "../../../service_layer/tests/threading/RedirectionOverSsh.h"
#include "ConnectionSettings.h"

#include "domainmodel/online/impl/DesiredConnectionImpl.h"

#include "hx_test/LogCapture.h"
#include "hx_test/MessageForms.h"
#include "service/DO_Repository.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

using application::dm::DesiredConnection;
using application::dm::DesiredConnectionImpl;
using application::test::ConnectionSettings;

// The real implementation, counting the connects and disconnects it makes.
class CountedConnection : public DesiredConnectionImpl {
public:
    void connect() override
    {
        ++connects;
        DesiredConnectionImpl::connect();
    }
    void disconnect() override
    {
        ++disconnects;
        DesiredConnectionImpl::disconnect();
    }
    int connects = 0;
    int disconnects = 0;
};

// The gateway's address in the stored form of the settings: the URL with the ssh user, then the
// fingerprint, the gateway's host key and no client key (the tunnel brings its own).
std::string storedAddress(hx::test::Gateway const& gateway)
{
    return hx::test::writtenText(false, [&](sl::Message& message) {
        application::dm::Url(gateway.address()).serialize(message);
        message.WriteString("");
        message.WriteString(gateway.knownHosts());
        message.WriteString("");
    });
}

// The chain, and on its owner the settings (the gateway's address, ONLINE wanted) and the desired
// connection, made as start-up makes it. `keyFile` replaces the gateway's client key.
struct ConnectionAtStandIn {
    explicit ConnectionAtStandIn(hx::test::Gateway const& gateway, std::string const& keyFile = "")
        : chain(gateway, {}, keyFile)
    {
        chain.net.run([&] {
            facade.reset(application::service::DO_Repository::createIsolated_Repository(chain.net.repository.get()));
            facade->localRepo()->creator().registerType<ConnectionSettings>();
            facade->localRepo()->creator().registerType<CountedConnection>();
            auto settings = facade->instance<application::dm::Configuration>();
            auto& store = static_cast<ConnectionSettings&>(*settings);
            store.server.deserialize(*hx::test::readerOf(false, storedAddress(gateway)));
            store.desired = application::dm::ONLINE;
            connection = hx::smart_ptr::static_pointer_cast<CountedConnection>(facade->instance<DesiredConnection>());
        });
    }
    ~ConnectionAtStandIn()
    {
        chain.net.run([&] {
            connection->onShutdownBegin();
            connection = nullptr;
            facade.reset();
        });
        chain.shutdown();
    }
    // "STATE error[ retry]" as the owner sees it now.
    std::string state()
    {
        std::string text;
        chain.net.run([&] {
            std::ostringstream out;
            out << connection->getCurrentConnectionState() << " " << int(connection->lastError())
                << (connection->isRetryPending() ? " retry" : "");
            text = out.str();
        });
        return text;
    }
    bool reaches(std::string const& expected, int ms = 60000)
    {
        return hx::test::eventually([&] { return state() == expected; }, ms);
    }
    // Whether the RPC endpoint's channel through the tunnel comes up (bounded).
    bool channelUp()
    {
        return hx::test::eventually([&] {
            bool up = false;
            chain.net.run([&] { up = chain.endpoint->isConnected(); });
            return up;
        });
    }
    int connects()
    {
        int count = 0;
        chain.net.run([&] { count = connection->connects; });
        return count;
    }
    int disconnects()
    {
        int count = 0;
        chain.net.run([&] { count = connection->disconnects; });
        return count;
    }

    hx::test::RedirectionChain chain;
    std::unique_ptr<application::service::DO_Repository> facade;
    SmartPtr<CountedConnection> connection;
};

using DesiredConnectionOverStandIn = hx::test::RedirectionOverSshFixture;

} // namespace

// Online, then the gateway's sshd goes: the service's error, OFFLINE, an attempt every 500 ms; the
// sshd back: ONLINE with no retry left.
TEST_F(DesiredConnectionOverStandIn, RetriesEveryHalfSecondWhileTheGatewayIsGoneAndIsOnlineAfter)
{
    hx::test::LogCapture capture;
    hx::ErrorID gone = hx::NoError;
    std::string const lines = hx::test::LogCapture::loggedBy([&] {
        ConnectionAtStandIn at(gateway);
        ASSERT_TRUE(at.reaches("ONLINE 0")) << at.state();

        ASSERT_TRUE(gateway.server.control("gateway", "stop"));
        ASSERT_TRUE(hx::test::eventually([&] { return at.state().find(" retry") != std::string::npos; }, 60000))
            << at.state();
        at.chain.net.run([&] { gone = at.chain.net.service->lastError(); });
        // An error outside both lists: OFFLINE with it, and a retry.
        EXPECT_NE(gone, hx::NoError);
        EXPECT_TRUE(hx::test::eventually([&] {
            return at.state() == "OFFLINE " + std::to_string(int(gone)) + " retry";
        })) << at.state();

        int const before = at.connects();
        auto const start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(6));
        int const attempts = at.connects() - before;
        double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout << "[ attempts ] " << attempts << " in " << seconds << " s, error " << int(gone) << ", "
                  << int(attempts * 60 / seconds) << " per minute" << std::endl;
        EXPECT_GE(attempts, 2) << "the failed connection was not retried";
        EXPECT_LE(attempts, int(seconds / 0.5) + 1) << "attempts came faster than one per 500 ms";

        ASSERT_TRUE(gateway.server.control("gateway", "start"));
        EXPECT_TRUE(at.reaches("ONLINE 0", 120000)) << at.state();
    });
    EXPECT_NE(lines.find("onConnectionChanged - desired state: ONLINE error: " + hx::test::errorName(gone)),
        std::string::npos)
        << lines;
}

// A client key the gateway refuses needs the user: NEED_USER_INPUT with 100261 and no new attempt.
TEST_F(DesiredConnectionOverStandIn, ARefusedClientKeyNeedsTheUserAndIsNotRetried)
{
    hx::test::TempDir keys;
    std::string const key = (keys.path() / "refused").string();
    ASSERT_EQ(hx::test::runTool({ "ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key }).status, 0);

    ConnectionAtStandIn at(gateway, key);
    ASSERT_TRUE(at.reaches("NEED_USER_INPUT 100261")) << at.state();
    int const attempts = at.connects();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(at.state(), "NEED_USER_INPUT 100261");
    EXPECT_EQ(at.connects(), attempts) << "a refused key was tried again";
}

// The JSON-RPC server goes while both states are ONLINE: one disconnect and one connect. The
// reconnect's connect waits for the tunnel's end, so that end is never seen as a failed connection
// to retry.
TEST_F(DesiredConnectionOverStandIn, TheRpcChannelsLossReconnectsOnce)
{
    hx::test::LogCapture capture;
    std::string const lines = hx::test::LogCapture::loggedBy([&] {
        ConnectionAtStandIn at(gateway);
        ASSERT_TRUE(at.reaches("ONLINE 0")) << at.state();
        ASSERT_TRUE(at.channelUp());
        int const connects = at.connects();
        int const disconnects = at.disconnects();

        ASSERT_TRUE(gateway.server.control("rpc", "stop"));
        ASSERT_TRUE(hx::test::eventually([&] { return at.disconnects() > disconnects; }, 60000));
        // Back before the new tunnel carries a channel again, so that channel is the only new one.
        ASSERT_TRUE(gateway.server.control("rpc", "start"));
        EXPECT_TRUE(at.reaches("ONLINE 0", 120000)) << at.state();
        EXPECT_TRUE(at.channelUp());
        EXPECT_EQ(at.disconnects() - disconnects, 1);
        EXPECT_EQ(at.connects() - connects, 1);
    });
    EXPECT_EQ(lines.find("onConnectionChanged - desired state: ONLINE error: sl_DisconnectByUser"), std::string::npos)
        << lines;
}
