// A root, a hub and leaves, each root and hub a process of its own on loopback: the test binary
// starts itself again as the root ("NamePeer.DISABLED_Root", a root server as only a test peer
// builds one) and as the hub ("NamePeer.DISABLED_Hub", leaf-node flag off); the test process holds
// two leaf servers of the same name.
//
// The root serves the hub until the hub leaves. The hub joins the root, then serves two leaves and
// ends once both left.
#include "PeerProcesses.h"
#include "RpcTestSupport.h"

#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"

#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "presentation/WeakReferenceData.h"
#include "threading/ThreadObj.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using rpc_test::join;
using rpc_test::LoopbackChannel;
using rpc_test::waitRunningTasks;
using sl::NameResolution;
using sl::RPC_Server;

namespace {

// Listens on a free loopback port and tells it through a file that appears whole.
int listenAndTell(char const* portFile)
{
    uint16_t port = 0;
    int listener = rpc_test::listenOnLoopback(port);
    if (listener >= 0) {
        std::ofstream(std::string(portFile) + ".tmp") << port;
        std::filesystem::rename(std::string(portFile) + ".tmp", portFile);
    }
    return listener;
}

// A leaf server of this process joined to the hub, reading on a thread of its channel.
struct NameLeaf {
    explicit NameLeaf(uint16_t hubPort)
        : mServer(RPC_Server::Create("leaf", false, false, true, {}, { sl::ConnectorBehaviour(1), "RPC_Server", {} }))
        , mChannel(new LoopbackChannel(rpc_test::connectToLoopback(hubPort)))
    {
        sl::SourceSinkConnector::connect(*mServer.get(), *mChannel);
        mChannel->start();
    }
    ~NameLeaf() { mChannel->close(hx::sl_ConnectionClosed); }

    bool granted() const { return mServer->channelState(mChannel->connectorId()) == sl::CHANNEL_GRANTED; }
    std::string rootAddress() const { return mServer->getRootRpcServerNetworkAddress(); }

    RPC_Server::Holder mServer;
    SmartPtr<LoopbackChannel> mChannel;
};

} // namespace

TEST(NamePeer, DISABLED_Root)
{
    char const* portFile = std::getenv("HX_NAMES_ROOT_PORT_FILE");
    ASSERT_NE(portFile, nullptr);
    hx::threading::ThreadObj self("names root", false, true);
    self.AssignCurrentForeignThread();
    {
        RPC_Server* root
            = RPC_Server::Create("root", true, false, false, {}, { sl::ConnectorBehaviour(1), "RPC_Server", {} });
        RPC_Server::Holder server(root);
        int listener = listenAndTell(portFile);
        ASSERT_GE(listener, 0);
        sl::UrpHub hub(*server.get());
        SmartPtr<LoopbackChannel> toHub = join(hub, rpc_test::acceptWithin(listener, 30000));
        ::close(listener);
        EXPECT_TRUE(waitRunningTasks([&] { return hub.size() == 0; }, 90000));
        hub.exit();
        server.Destroy();
    }
    self.EndForAssignedThread();
}

TEST(NamePeer, DISABLED_Hub)
{
    char const* rootFile = std::getenv("HX_NAMES_ROOT_PORT_FILE");
    char const* portFile = std::getenv("HX_NAMES_HUB_PORT_FILE");
    ASSERT_NE(rootFile, nullptr);
    ASSERT_NE(portFile, nullptr);
    ASSERT_TRUE(hx::test::eventually([&] { return std::filesystem::exists(rootFile); }, 30000));
    std::string const rootPort = hx::test::readFile(rootFile);
    hx::threading::ThreadObj self("names hub", false, true);
    self.AssignCurrentForeignThread();
    {
        RPC_Server::Holder server("hub", false, false);
        sl::UrpHub hub(*server.get());
        SmartPtr<LoopbackChannel> toRoot
            = join(hub, rpc_test::connectToLoopback(uint16_t(std::atoi(rootPort.c_str()))));
        int listener = listenAndTell(portFile);
        ASSERT_GE(listener, 0);
        SmartPtr<LoopbackChannel> first = join(hub, rpc_test::acceptWithin(listener, 30000));
        SmartPtr<LoopbackChannel> second = join(hub, rpc_test::acceptWithin(listener, 60000));
        ::close(listener);
        // Ends once both leaves left: the root is all that stays.
        EXPECT_TRUE(waitRunningTasks([&] { return hub.size() <= 1; }, 90000));
        hub.exit();
        server.Destroy();
    }
    self.EndForAssignedThread();
}

TEST(NameRoutesOverLoopback, TheLeafLearnsTheRootThroughTheHubAndADuplicateNameIsRenamed)
{
    hx::test::TempDir folder;
    std::string const rootFile = (folder.path() / "root.port").string();
    std::string const hubFile = (folder.path() / "hub.port").string();
    hx::test::ToolResult root;
    hx::test::ToolResult hub;
    std::vector<std::string> const files { "HX_NAMES_ROOT_PORT_FILE=" + rootFile, "HX_NAMES_HUB_PORT_FILE=" + hubFile };
    std::thread rootRun([&root, files] { root = rpc_test::runPeer("NamePeer", "Root", files); });
    std::thread hubRun([&hub, files] { hub = rpc_test::runPeer("NamePeer", "Hub", files); });
    bool const hubListens = hx::test::eventually([&] { return std::filesystem::exists(hubFile); }, 60000);
    if (hubListens) {
        uint16_t const hubPort = uint16_t(std::atoi(hx::test::readFile(hubFile).c_str()));
        NameLeaf first(hubPort);
        // The hub passes on what it learnt of the root: the leaf's way to the root runs through it.
        EXPECT_TRUE(waitRunningTasks([&] { return first.granted() && first.rootAddress() == "hub/root/"; }, 30000))
            << first.rootAddress();
        EXPECT_EQ(first.mServer->getNetworkAddress(), "leaf/");
        SmartPtr<NameResolution> names = first.mServer->getNameResolution();
        SmartPtr<sl::presentation::WeakReferenceData> published(new sl::presentation::WeakReferenceData());
        published->mResourcePath = "root/hub/board";
        sl::BehaviourTraitsConstants kind = sl::IS_UNKNOWN;
        EXPECT_EQ(names->ResolveWeakReference(&kind, published), "hub/board");
        EXPECT_EQ(kind, sl::IS_CLIENT);

        // A second leaf of the same name: the hub refuses the name, the leaf takes a new one and
        // registers again, and then learns the root the same way.
        NameLeaf second(hubPort);
        EXPECT_TRUE(waitRunningTasks(
            [&] { return second.granted() && second.mServer->getNetworkAddress() != "leaf/"; }, 30000));
        std::string const renamed = second.mServer->getNetworkAddress();
        EXPECT_EQ(renamed.rfind("leaf_", 0), 0u) << renamed;
        EXPECT_TRUE(waitRunningTasks([&] { return second.rootAddress() == "hub/root/"; }, 30000))
            << second.rootAddress();
        EXPECT_EQ(first.mServer->getNetworkAddress(), "leaf/");
        EXPECT_TRUE(first.granted());
    }
    hubRun.join();
    rootRun.join();
    ASSERT_TRUE(hubListens);
    EXPECT_EQ(hub.status, 0) << hub.out;
    EXPECT_EQ(root.status, 0) << root.out;
}
