// A shared desktop replicated over loopback TCP: the home manager in one RPC server plays the
// sharing peer (each step stored at home, then sent to its subscribers as the peer sends it), the
// replica in another subscribes to it. After every step the replica's tree must equal the home's
// under the deep comparison, which also sees positions, z-levels, ids, titles and contents. The
// ThreadSanitizer build runs this too: the replica applies calls on its server's thread while the
// test reads it under its lock.
#include "../WindowTreeTestClasses.h"

#include "hx_test/Eventually.h"
#include "hx_test/TcpRpcLink.h"

#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace window_tree_test {
namespace {

constexpr uint32_t cSynchronized = sl::IExternizable::ROOT | sl::IExternizable::SYNCHRONIZED;
char const cPath[] = "urpWndMngr";

using NodePtr = SmartPtr<TreeNode>;

class WindowTreeOverTcp : public ::testing::Test {
protected:
    WindowTreeOverTcp()
        : mHomeServer("sharing peer", false, false)
        , mReplicaServer("replica", false, false)
    {
        for (sl::RPC_Server* server : { mHomeServer.get(), mReplicaServer.get() })
            server->getTypeRepository()->SetType({ TreeManager::getStaticTypeInfo(), TreeNode::getStaticTypeInfo(),
                window_store_test::ListBmpContentRMI::getStaticTypeInfo() });
        mLink = std::make_unique<hx::test::TcpRpcLink>(*mHomeServer.get(), *mReplicaServer.get());
        mHome = SmartPtr<TreeManager>(new TreeManager());
        mHome->setUrpPath(cPath);
        EXPECT_TRUE(mHomeServer.get()->assignObject(mHome.get()));
        mReplica = SmartPtr<TreeManager>(new TreeManager());
        mReplica->configure(cPath, sl::IS_CLIENT, false, 0, 0);
        EXPECT_TRUE(mReplicaServer.get()->assignObject(mReplica.get()));
        EXPECT_EQ(mReplica->subscribe(mLink->connectingChannel(), sl::LifeCycleCfg()), hx::NoError);
        EXPECT_TRUE(hx::test::eventually([&] { return mReplica->mSubscribtionState.load() == cSynchronized; }))
            << mReplica->mSubscribtionState.load();
    }
    ~WindowTreeOverTcp() override { mLink.reset(); }

    // The peer's way of changing an object: store the change, then send the same call on.
    template <class Object, class Handler, class... Args> void peer(Object& object, Handler handler, Args... args)
    {
        (object.*handler)(args...);
        object.remoteInvoke(sl::AddressLabel(), handler, args...);
    }

    void addDesktop(std::string const& name, NodePtr root, unsigned int colour)
    {
        peer(*mHome, &TreeManager::OnAddDesktopEvent, name, root, colour != 0, colour);
    }

    ::testing::AssertionResult replicaFollows()
    {
        std::string why;
        if (hx::test::eventually([&] { return sameManager(*mHome, *mReplica, why); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << why;
    }

    sl::RPC_Server::Holder mHomeServer;
    sl::RPC_Server::Holder mReplicaServer;
    std::unique_ptr<hx::test::TcpRpcLink> mLink;
    SmartPtr<TreeManager> mHome;
    SmartPtr<TreeManager> mReplica;
};

NodePtr window(int x, int y, int width, int height, int zLevel, std::string const& title)
{
    NodePtr node(new TreeNode());
    node->m_properties.m_windowRegion.AddRect(hx::Rect { 0, 0, width, height });
    node->m_properties.m_position = { x, y };
    node->m_properties.mZLevel = zLevel;
    node->m_properties.mWindowTitle = title;
    node->m_properties.m_showState = service::SHOW_SHAPE;
    return node;
}

TEST_F(WindowTreeOverTcp, EveryStepOfThePeerReachesTheReplica)
{
    peer(*mHome, &TreeManager::onChangeResolutionEvent, std::vector<hx::Rect> { { 0, 0, 1920, 1080 } });
    ASSERT_TRUE(replicaFollows()) << "monitors";
    // The manager re-sends these two itself.
    std::vector<hx::Rect> monitors { { 0, 0, 1920, 1080 }, { 1920, 0, 3200, 1024 } };
    mHome->onChangeResolutionEvent(monitors);
    hx::Region view(hx::Rect { 0, 0, 3200, 1080 });
    mHome->onChangeViewRegion(view);
    ASSERT_TRUE(replicaFollows()) << "monitors and view region";

    // A desktop with its tree written in one go: the root, then its children and a content.
    NodePtr root = window(0, 0, 3200, 1080, 0, "desktop");
    NodePtr editor = window(10, 20, 600, 400, 2, "editor");
    NodePtr terminal = window(300, 200, 500, 300, 1, "terminal");
    NodePtr dialog = window(50, 50, 200, 100, 0, "dialog");
    root->OnAddChildEvent(editor);
    root->OnAddChildEvent(terminal);
    editor->OnAddChildEvent(dialog);
    SmartPtr<service::WindowContentRMI> picture(new window_store_test::ListBmpContentRMI());
    terminal->OnSetContentEvent(picture);
    addDesktop("main", root, 0);
    peer(*mHome, &TreeManager::OnSelectDesktopEvent, std::string("main"));
    ASSERT_TRUE(replicaFollows()) << "desktop added and selected";
    addDesktop("pause", window(0, 0, 10, 10, 0, "pause"), 0x808080);
    ASSERT_TRUE(replicaFollows()) << "second desktop";

    peer(*editor, &TreeNode::OnMoveEvent, hx::Point { 400, 300 });
    ASSERT_TRUE(replicaFollows()) << "moved";
    peer(*root, &TreeNode::OnSetZOrderEvent, terminal->m_properties.mWindowId, 5);
    ASSERT_TRUE(replicaFollows()) << "restacked";
    peer(*root, &TreeNode::OnAddChildEvent, window(5, 5, 80, 60, 3, "popup"));
    ASSERT_TRUE(replicaFollows()) << "window added";
    peer(*editor, &TreeNode::OnSetSystemWindowStateEvent, service::IS_MAXIMIZED, std::string("editor - saved"));
    peer(*dialog, &TreeNode::OnSetShowStateEvent, service::HIDDEN);
    ASSERT_TRUE(replicaFollows()) << "state and title";
    peer(*root, &TreeNode::OnRemoveChildEvent, editor->m_properties.mWindowId);
    ASSERT_TRUE(replicaFollows()) << "window removed with its child";
    peer(*root, &TreeNode::OnAddChildsEvent, std::list<NodePtr> { window(0, 0, 1, 1, 0, "only") });
    ASSERT_TRUE(replicaFollows()) << "children replaced";
    peer(*mHome, &TreeManager::OnRemoveDesktopEvent, std::string("main"));
    ASSERT_TRUE(replicaFollows()) << "desktop removed";
    EXPECT_EQ(mReplica->activeDesktop(), "pause");
}

TEST_F(WindowTreeOverTcp, APeerCannotHangADesktopWithoutRootOnTheReplica)
{
    peer(*mHome, &TreeManager::OnAddDesktopEvent, std::string("broken"), NodePtr(), false, 0u);
    NodePtr root = window(0, 0, 100, 100, 0, "fine");
    addDesktop("fine", root, 0);
    ASSERT_TRUE(hx::test::eventually([&] {
        hx::threading::ScopedReadLock lock(mReplica.get());
        return mReplica->desktops().count("fine") == 1;
    }));
    hx::threading::ScopedReadLock lock(mReplica.get());
    EXPECT_EQ(mReplica->desktops().size(), 1u);
}

} // namespace
} // namespace window_tree_test
