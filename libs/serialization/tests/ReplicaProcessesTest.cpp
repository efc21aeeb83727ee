// Three processes on loopback: the home of a counter, a relay and a client. The test binary starts
// itself again as the home ("ReplicaPeer.DISABLED_Home") and as the relay
// ("ReplicaPeer.DISABLED_Relay"); the test process is the client.
//
// The home's script: wait for a subscriber with a client behind it, change the value to 1..10,
// drop the relay's connection, change it to 11..15 unseen, take the relay's new connection, wait
// for the subscription again, change it to 16..25, end. The relay follows the home, connects to it
// again whenever it is lost, and ends with the client's connection.
#include "LoopbackChannel.h"
#include "PeerProcesses.h"
#include "RemoteTestClasses.h"
#include "RpcTestSupport.h"

#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"

#include "presentation/ObjectCfg.h"
#include "presentation/RPC_Server.h"
#include "threading/ThreadObj.h"
#include "time/Time.h"
#include "transport/UrpHub.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using rpc_test::join;
using rpc_test::LoopbackChannel;
using rpc_test::waitRunningTasks;
using rpc_test::Worker;
using sl::IExternizable;
using sl::RPC_Server;
using test_classes::CounterClient;
using test_classes::CounterProxy;
using test_classes::CounterRMI;
using test_classes::cSubscribing;
using test_classes::cSynchronized;
using test_classes::cUnsubscribed;

namespace {

// On the home's working thread, as every call of the object: its sends keep their order there.
void changeEvery20Ms(Worker& work, CounterRMI& home, int from, int to)
{
    for (int value = from; value <= to; ++value) {
        hx::test::runOn(*work.get(), [&] { home.change(value); });
        hx::threading::SleepEx(20);
    }
}

hx::test::ToolResult runPeer(std::string const& test, std::vector<std::string> const& environment)
{
    return rpc_test::runPeer("ReplicaPeer", test, environment);
}

} // namespace

TEST(ReplicaPeer, DISABLED_Home)
{
    char const* portFile = std::getenv("HX_REPLICA_PORT_FILE");
    ASSERT_NE(portFile, nullptr);
    hx::threading::ThreadObj self("replica home", false, true);
    self.AssignCurrentForeignThread();
    {
        Worker work("home counter");
        RPC_Server::Holder server("home", false, false);
        SmartPtr<CounterRMI> home(new CounterRMI("counter", work.get()));
        ASSERT_TRUE(server->assignObject(home.get()));
        uint16_t port = 0;
        int listener = rpc_test::listenOnLoopback(port);
        ASSERT_GE(listener, 0);
        {
            std::ofstream(std::string(portFile) + ".tmp") << port;
            std::filesystem::rename(std::string(portFile) + ".tmp", portFile);
        }
        sl::UrpHub hub(*server.get());
        auto followed = [&] { return home->hasClientRootSubscriber() && home->getNumberSubscribers() == 1; };

        SmartPtr<LoopbackChannel> relay = join(hub, rpc_test::acceptWithin(listener, 30000));
        ASSERT_TRUE(waitRunningTasks(followed, 30000));
        changeEvery20Ms(work, *home, 1, 10);
        relay->close(hx::sl_ConnectionClosed);
        ASSERT_TRUE(waitRunningTasks([&] { return hub.size() == 0 && home->getNumberSubscribers() == 0; }, 30000));
        changeEvery20Ms(work, *home, 11, 15);

        relay = join(hub, rpc_test::acceptWithin(listener, 30000));
        ASSERT_TRUE(waitRunningTasks(followed, 30000));
        hx::threading::SleepEx(1000);
        changeEvery20Ms(work, *home, 16, 25);
        hx::threading::SleepEx(500);
        ::close(listener);
        hub.exit();
        server.Destroy();
    }
    self.EndForAssignedThread();
}

TEST(ReplicaPeer, DISABLED_Relay)
{
    char const* homePort = std::getenv("HX_REPLICA_HOME_PORT");
    char const* clientPort = std::getenv("HX_REPLICA_CLIENT_PORT");
    ASSERT_NE(homePort, nullptr);
    ASSERT_NE(clientPort, nullptr);
    hx::threading::ThreadObj self("replica relay", false, true);
    self.AssignCurrentForeignThread();
    {
        Worker work("relay counter");
        RPC_Server::Holder server("relay", false, false);
        SmartPtr<CounterProxy> relay(new CounterProxy("counter", work.get()));
        ASSERT_TRUE(server->assignObject(relay.get()));
        sl::UrpHub hub(*server.get());
        SmartPtr<LoopbackChannel> client = join(hub, rpc_test::connectToLoopback(uint16_t(std::atoi(clientPort))));
        SmartPtr<LoopbackChannel> home;
        while (client->isConnected()) {
            if (!home || !home->isConnected()) {
                int socket = rpc_test::connectToLoopback(uint16_t(std::atoi(homePort)));
                if (socket >= 0) {
                    home = join(hub, socket);
                    relay->mUpstream = home->connectorId();
                }
            }
            hx::threading::SleepEx(20);
        }
        hub.exit();
        server.Destroy();
    }
    self.EndForAssignedThread();
}

TEST(ReplicasOverLoopback, HomeRelayAndClientInThreeProcesses)
{
    hx::test::TempDir folder;
    std::string const portFile = (folder.path() / "home.port").string();
    uint16_t clientPort = 0;
    int listener = rpc_test::listenOnLoopback(clientPort);
    ASSERT_GE(listener, 0);
    hx::test::ToolResult home;
    hx::test::ToolResult relay;
    std::thread homeRun;
    std::thread relayRun;
    {
        homeRun = std::thread([&home, portFile] { home = runPeer("Home", { "HX_REPLICA_PORT_FILE=" + portFile }); });
        ASSERT_TRUE(hx::test::eventually([&] { return std::filesystem::exists(portFile); }, 30000));
        std::vector<std::string> const toRelay { "HX_REPLICA_HOME_PORT=" + hx::test::readFile(portFile),
            "HX_REPLICA_CLIENT_PORT=" + std::to_string(clientPort) };
        relayRun = std::thread([&relay, toRelay] { relay = runPeer("Relay", toRelay); });
        int socket = rpc_test::acceptWithin(listener, 30000);
        ::close(listener);
        ASSERT_GE(socket, 0);

        hx::threading::ThreadObj testThread("replica client", false, true);
        testThread.AssignCurrentForeignThread();
        {
            Worker work("client counter");
            RPC_Server::Holder server("client", false, false);
            SmartPtr<CounterClient> client(new CounterClient("counter", work.get()));
            ASSERT_TRUE(server->assignObject(client.get()));
            sl::UrpHub hub(*server.get());
            SmartPtr<LoopbackChannel> channel = join(hub, socket);
            client->mUpstream = channel->connectorId();
            // Subscribes until it follows: while the relay has no home it answers with an error.
            auto subscribed = [&] {
                for (int attempt = 0; attempt < 300; ++attempt) {
                    hx::test::runOn(*work.get(), [&] { client->subscribe(sl::LifeCycleCfg()); });
                    waitRunningTasks(
                        [&] { return !(client->mSubscribtionState.load() & IExternizable::SUBSCRIBING); }, 20000);
                    if (client->mSubscribtionState.load() == cSynchronized)
                        return true;
                    hx::threading::SleepEx(100);
                }
                return false;
            };
            auto range = [](int from, int to) {
                std::vector<int> values;
                for (int v = from; v <= to; ++v)
                    values.push_back(v);
                return values;
            };

            ASSERT_TRUE(subscribed());
            // Every change reaches the replica, in order.
            ASSERT_TRUE(waitRunningTasks([&] { return client->value() == 10; }, 30000));
            EXPECT_EQ(client->seen(), range(1, 10));
            // The relay lost its home: it drops its subscribers.
            ASSERT_TRUE(waitRunningTasks([&] { return client->mSubscribtionState.load() == cUnsubscribed; }, 30000));
            // The state changes before the replica hears of it, in the same task of its working thread.
            hx::test::runOn(*work.get(), [] {});
            EXPECT_EQ(client->mLastReason.load(), hx::sl_ConnectionClosed);
            // Back: the state carries the changes made meanwhile, then the changes follow.
            ASSERT_TRUE(subscribed());
            EXPECT_EQ(client->value(), 15);
            ASSERT_TRUE(waitRunningTasks([&] { return client->value() == 25; }, 30000));
            std::vector<int> expected = range(1, 10);
            for (int v : range(16, 25))
                expected.push_back(v);
            EXPECT_EQ(client->seen(), expected);
            // The home process ends: a synchronised client is told with sl_ConnectionClosed.
            client->mLastReason = hx::NoError;
            ASSERT_TRUE(waitRunningTasks([&] { return client->mSubscribtionState.load() == cUnsubscribed; }, 30000));
            // The state changes before the replica hears of it, in the same task of its working thread.
            hx::test::runOn(*work.get(), [] {});
            EXPECT_EQ(client->mLastReason.load(), hx::sl_ConnectionClosed);

            hub.exit();
            server.Destroy();
        }
        testThread.EndForAssignedThread();
    }
    homeRun.join();
    relayRun.join();
    EXPECT_EQ(home.status, 0) << home.out;
    EXPECT_EQ(relay.status, 0) << relay.out;
}
