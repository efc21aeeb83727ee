// A shared desktop relayed along a chain on loopback TCP: the sharing peer's manager (driven by
// local calls, which its relaying layers re-send), a replica that subscribes to it and serves it
// again, and a downstream subscriber of the replica. After every scripted step of the peer the
// downstream tree must equal the peer's under the deep comparison. A subscriber that comes late
// must receive the lock, the monitors, the view region and the desktops, active one first, in that
// order. The ThreadSanitizer build runs this too: calls arrive on the servers' threads while the
// layer timer runs the relaying passes.
#include "../RelayTreeTestClasses.h"
#include "../WindowTreeTestClasses.h"

#include "SubscribedManager.h"
#include "hx_test/Eventually.h"
#include "hx_test/TcpRpcLink.h"

#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace relay_tree_test {
namespace {

char const cPath[] = "urpWndMngr";

using NodePtr = SmartPtr<RelayNode>;

// One RPC server with the relaying store's types.
sl::RPC_Server::Holder* relayServer(char const* name)
{
    auto* holder = new sl::RPC_Server::Holder(name, false, false);
    holder->get()->getTypeRepository()->SetType({ RelayManager::getStaticTypeInfo(), RelayNode::getStaticTypeInfo(),
        window_store_test::ListBmpContentRMI::getStaticTypeInfo() });
    return holder;
}

class WindowRelayChain : public ::testing::Test {
protected:
    WindowRelayChain()
        : mPeerServer(relayServer("sharing peer"))
        , mReplicaServer(relayServer("replica"))
        , mDownstreamServer(relayServer("downstream"))
    {
        mUpLink = std::make_unique<hx::test::TcpRpcLink>(*mPeerServer->get(), *mReplicaServer->get());
        mDownLink = std::make_unique<hx::test::TcpRpcLink>(*mReplicaServer->get(), *mDownstreamServer->get());
        mPeer = SmartPtr<RelayManager>(new RelayManager());
        mPeer->configure(cPath, sl::IS_SERVER, false, 0, 0);
        EXPECT_TRUE(mPeerServer->get()->assignObject(mPeer.get()));
        mReplica
            = window_relay_test::subscribedManager<RelayManager>(*mReplicaServer->get(), mUpLink->connectingChannel());
        mDownstream = window_relay_test::subscribedManager<RelayManager>(
            *mDownstreamServer->get(), mDownLink->connectingChannel());
    }
    ~WindowRelayChain() override
    {
        mDownLink.reset();
        mUpLink.reset();
    }

    ::testing::AssertionResult downstreamFollows()
    {
        std::string why;
        for (RelayManager* copy : { mReplica.get(), mDownstream.get() }) {
            if (!hx::test::eventually([&] { return window_tree_test::sameManager(*mPeer, *copy, why); }))
                return ::testing::AssertionFailure() << (copy == mReplica.get() ? "replica: " : "downstream: ") << why;
        }
        return ::testing::AssertionSuccess();
    }

    void addDesktop(std::string const& name, NodePtr root, unsigned int colour)
    {
        bool automatic = colour == 0;
        mPeer->OnAddDesktopEvent(name, root, automatic, colour);
    }

    std::unique_ptr<sl::RPC_Server::Holder> mPeerServer;
    std::unique_ptr<sl::RPC_Server::Holder> mReplicaServer;
    std::unique_ptr<sl::RPC_Server::Holder> mDownstreamServer;
    std::unique_ptr<hx::test::TcpRpcLink> mUpLink;
    std::unique_ptr<hx::test::TcpRpcLink> mDownLink;
    SmartPtr<RelayManager> mPeer;
    SmartPtr<RelayManager> mReplica;
    SmartPtr<RelayManager> mDownstream;
};

NodePtr window(int x, int y, int width, int height, int zLevel, std::string const& title)
{
    NodePtr node = relayWindow(x, y, width, height, zLevel);
    node->m_properties.mWindowTitle = title;
    return node;
}

TEST_F(WindowRelayChain, EveryStepOfThePeerReachesTheDownstreamSubscriber)
{
    std::vector<hx::Rect> monitors { { 0, 0, 1920, 1080 }, { 1920, 0, 3200, 1024 } };
    mPeer->onChangeResolutionEvent(monitors);
    ASSERT_TRUE(downstreamFollows()) << "monitors";
    hx::Region view(hx::Rect { 0, 0, 3200, 1080 });
    mPeer->onChangeViewRegion(view);
    ASSERT_TRUE(downstreamFollows()) << "view region";

    NodePtr root = window(0, 0, 3200, 1080, 0, "desktop");
    addDesktop("main", root, 0);
    mPeer->OnSelectDesktopEvent("main");
    ASSERT_TRUE(downstreamFollows()) << "desktop added and selected";
    addDesktop("pause", window(0, 0, 10, 10, 0, "pause"), 0x808080);
    ASSERT_TRUE(downstreamFollows()) << "second desktop";

    NodePtr editor = window(10, 20, 600, 400, 2, "editor");
    root->OnAddChildEvent(editor);
    NodePtr terminal = window(300, 200, 500, 300, 1, "terminal");
    root->OnAddChildEvent(terminal);
    ASSERT_TRUE(downstreamFollows()) << "windows added";
    NodePtr dialog = window(50, 50, 200, 100, 0, "dialog");
    editor->OnAddChildEvent(dialog);
    SmartPtr<service::WindowContentRMI> picture(new window_store_test::ListBmpContentRMI());
    terminal->OnSetContentEvent(picture);
    ASSERT_TRUE(downstreamFollows()) << "nested window and content";

    hx::Point moved { 400, 300 };
    editor->OnMoveEvent(moved);
    ASSERT_TRUE(downstreamFollows()) << "moved";
    unsigned int terminalId = terminal->m_properties.mWindowId;
    int top = 5;
    root->OnSetZOrderEvent(terminalId, top);
    ASSERT_TRUE(downstreamFollows()) << "restacked";
    editor->OnSetSystemWindowStateEvent(service::IS_MAXIMIZED, "editor - saved");
    dialog->OnSetShowStateEvent(service::HIDDEN);
    hx::Region shape(hx::Rect { 0, 0, 120, 90 });
    dialog->OnSetRegionEvent(shape);
    unsigned int fill = 0xff00ff;
    dialog->OnSetFillColorEvent(fill);
    ASSERT_TRUE(downstreamFollows()) << "state, title, show state, region, fill";
    unsigned int editorId = editor->m_properties.mWindowId;
    root->OnRemoveChildEvent(editorId);
    ASSERT_TRUE(downstreamFollows()) << "window removed with its child";
    std::list<NodePtr> replacement { window(0, 0, 1, 1, 0, "only") };
    root->OnAddChildsEvent(replacement);
    ASSERT_TRUE(downstreamFollows()) << "children replaced";
    terminal->OnClearContentEvent();
    mPeer->OnRemoveDesktopEvent("main");
    ASSERT_TRUE(downstreamFollows()) << "desktop removed";
    EXPECT_EQ(mDownstream->activeDesktop(), "pause");
}

TEST_F(WindowRelayChain, LateSubscriberGetsLockMonitorsViewAndDesktopsInOrder)
{
    std::vector<hx::Rect> monitors { { 0, 0, 800, 600 }, { 800, 0, 1600, 600 } };
    mPeer->onChangeResolutionEvent(monitors);
    hx::Region view(hx::Rect { 0, 0, 1600, 600 });
    mPeer->onChangeViewRegion(view);
    bool locked = true;
    mPeer->OnLockOutputEvent(locked);
    NodePtr root = window(0, 0, 1600, 600, 0, "desktop");
    NodePtr inner = window(5, 5, 50, 50, 0, "inner");
    root->OnAddChildEvent(inner);
    addDesktop("alpha", window(0, 0, 10, 10, 0, "alpha"), 7);
    addDesktop("main", root, 0);
    addDesktop("zeta", window(0, 0, 20, 20, 0, "zeta"), 9);
    mPeer->OnSelectDesktopEvent("main");
    ASSERT_TRUE(hx::test::eventually([&] {
        hx::threading::ScopedReadLock lock(mDownstream.get());
        return mDownstream->activeDesktop() == "main";
    }));
    // The lock is not re-sent when it arrives, so the replica holds the output unlocked.
    EXPECT_FALSE(mReplica->outputLocked());

    struct Row {
        char const* name;
        sl::RPC_Server* serving;
        RelayManager* served;
        std::vector<std::string> journal;
    };
    std::vector<Row> const rows = {
        { "of the peer", mPeerServer->get(), mPeer.get(),
            { "lock on", "monitors 2", "view 1", "add main", "select main", "add alpha", "add zeta" } },
        { "of the replica", mReplicaServer->get(), mReplica.get(),
            { "monitors 2", "view 1", "add main", "select main", "add alpha", "add zeta" } },
    };
    for (Row const& row : rows) {
        std::unique_ptr<sl::RPC_Server::Holder> lateServer(relayServer("late"));
        auto link = std::make_unique<hx::test::TcpRpcLink>(*row.serving, *lateServer->get());
        SmartPtr<RelayManager> late
            = window_relay_test::subscribedManager<RelayManager>(*lateServer->get(), link->connectingChannel());
        std::string why;
        EXPECT_TRUE(hx::test::eventually([&] { return window_tree_test::sameManager(*row.served, *late, why); }))
            << row.name << ": " << why;
        EXPECT_EQ(late->journal(), row.journal) << row.name;
        link.reset();
    }
}

} // namespace
} // namespace relay_tree_test
