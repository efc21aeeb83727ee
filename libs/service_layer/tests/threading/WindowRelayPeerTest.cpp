// A shared desktop relayed from the test peer, a process of its own that serves a window manager made
// of the relaying layers: the peer connects to our replica's server over loopback TCP, the replica
// subscribes to the peer's manager and serves it to a downstream subscriber in a third server. The
// peer is scripted step by step; after each step both copies must dump exactly as the peer's own
// dump says, every field of every window included. The ThreadSanitizer build runs this too.
#include "../RelayTreeTestClasses.h"

#include "SubscribedManager.h"
#include "hx_test/DesktopDump.h"
#include "hx_test/Eventually.h"
#include "hx_test/RpcChannels.h"
#include "hx_test/TcpRpcLink.h"
#include "hx_test/TestPeer.h"

#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "transport/Url.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace relay_peer_test {

using hx::test::TestPeer;
using relay_tree_test::RelayManager;
using relay_tree_test::RelayNode;

char const cPath[] = "urpWndMngr";

sl::RPC_Server::Holder* relayServer(char const* name)
{
    auto* holder = new sl::RPC_Server::Holder(name, false, false);
    holder->get()->getTypeRepository()->SetType({ RelayManager::getStaticTypeInfo(), RelayNode::getStaticTypeInfo(),
        window_store_test::ListBmpContentRMI::getStaticTypeInfo() });
    return holder;
}

TEST(WindowRelayPeer, EveryScriptedStepReachesReplicaAndDownstream)
{
    std::unique_ptr<sl::RPC_Server::Holder> replicaServer(relayServer("client"));
    std::unique_ptr<sl::RPC_Server::Holder> downstreamServer(relayServer("downstream"));
    hx::test::RpcChannels channels(*replicaServer->get(), "our transport");
    auto peer = std::make_unique<TestPeer>(channels.listen());
    ASSERT_TRUE(peer->ready());
    ASSERT_EQ(peer->call("desktop-serve " + std::string(cPath)), "ok");
    SmartPtr<RelayManager> replica
        = window_relay_test::subscribedManager<RelayManager>(*replicaServer->get(), channels.channelId());
    auto link = std::make_unique<hx::test::TcpRpcLink>(*replicaServer->get(), *downstreamServer->get());
    SmartPtr<RelayManager> downstream
        = window_relay_test::subscribedManager<RelayManager>(*downstreamServer->get(), link->connectingChannel());

    std::vector<std::vector<std::string>> const steps = {
        { "desktop-monitors 0,0,1920,1080 1920,0,3200,1024" },
        { "desktop-view 0 0 3200 1080" },
        { "window-new root 0 0 3200 1080 0 desktop", "desktop-add main root 0" },
        { "desktop-select main" },
        { "window-new editor 10 20 600 400 2 editor", "window-add root editor" },
        { "window-new dialog 50 50 200 100 0 dialog", "window-add editor dialog" },
        { "window-new term 300 200 500 300 1 terminal", "window-add root term" },
        { "window-move editor 400 300" },
        { "window-zorder root term 5" },
        { "window-state editor 4096 editor%20-%20saved" },
        { "window-show dialog 4" },
        { "window-new still 0 0 10 10 0 pause", "desktop-add pause still 8421504" },
        { "window-remove root editor" },
        { "desktop-remove main" },
    };
    for (std::vector<std::string> const& step : steps) {
        for (std::string const& command : step)
            ASSERT_EQ(peer->call(command).substr(0, 2), "ok") << command;
        std::string const reply = peer->call("desktop-dump");
        ASSERT_EQ(reply.substr(0, 3), "ok ") << reply;
        std::string const expected = TestPeer::decode(reply.substr(3));
        for (RelayManager* copy : { replica.get(), downstream.get() }) {
            EXPECT_TRUE(hx::test::eventually([&] { return hx::test::desktopDump(*copy) == expected; }))
                << step.back() << (copy == replica.get() ? " (replica)" : " (downstream)") << "\nexpected:\n"
                << expected << "got:\n"
                << hx::test::desktopDump(*copy);
        }
    }
    EXPECT_EQ(downstream->activeDesktop(), "pause");
    link.reset();
    peer.reset();
    channels.end();
}

} // namespace relay_peer_test
