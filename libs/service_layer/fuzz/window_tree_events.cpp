// Runs what a sharing peer sends to a replicated shared desktop: a series of calls of the manager's
// and the nodes' method tables, each with arguments as the peer writes them. The input is a list
// of records: a target byte (0 the manager, else a node by its place in a walk of the tree), a
// method byte, a two-byte little-endian length and that many bytes of package (XML part up to its
// first zero, then the binary part). Arguments may name unknown ids, empty or mistyped references
// (the manager sits at path "mgr"), and whole subtrees, so a series can try to grow deep or wide
// trees. Nothing may crash; oracle after every input: every desktop has a root, no node is reached
// twice in one desktop, depths count up by one, and no node passes the depth and child bounds.
// Each input runs twice: on replicated layers alone, and on relaying layers, which then compute the
// server regions of the active desktop and broadcast every desktop over the tree the input built.
#include "../tests/RelayTreeTestClasses.h"
#include "../tests/WindowTreeTestClasses.h"

#include "hx_test/FuzzPackage.h"
#include "hx_test/Workers.h"

#include "applicationsharing/WindowRelayThread.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"
#include "time/LayerTimer.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using relay_tree_test::RelayManager;
using relay_tree_test::RelayNode;
using window_tree_test::TreeManager;
using window_tree_test::TreeNode;

std::array<char const*, 6> const cManagerMethods = { "OnSelectDesktopEvent", "OnAddDesktopEvent",
    "OnRemoveDesktopEvent", "OnLockOutputEvent", "onChangeResolutionEvent", "onChangeViewRegion" };
std::array<char const*, 13> const cNodeMethods = { "OnSetShowStateEvent", "OnMoveEvent", "OnSetColorFilterEvent",
    "OnSetSystemWindowStateEvent", "OnSetRegionEvent", "OnSetFillColorEvent", "OnSetZOrderEvent", "OnAddChildEvent",
    "OnAddChildsEvent", "OnRemoveChildEvent", "OnClearChildsEvent", "OnSetContentEvent", "OnClearContentEvent" };

// Enough to address every node a short input can make.
constexpr size_t cWalkLimit = 512;

// One server per store, as both stores name their classes alike on the wire. Both made at once, so
// the type records they create outlive them at exit.
struct Fixture {
    Fixture()
        : mReplicated("fuzz replicated", false, false)
        , mRelaying("fuzz relaying", false, false)
    {
        mReplicated->getTypeRepository()->SetType({ TreeManager::getStaticTypeInfo(), TreeNode::getStaticTypeInfo(),
            window_store_test::ListBmpContentRMI::getStaticTypeInfo(),
            window_store_test::ListEmfContentRMI::getStaticTypeInfo() });
        mRelaying->getTypeRepository()->SetType({ RelayManager::getStaticTypeInfo(), RelayNode::getStaticTypeInfo(),
            window_store_test::ListBmpContentRMI::getStaticTypeInfo(),
            window_store_test::ListEmfContentRMI::getStaticTypeInfo() });
    }
    sl::RPC_Server::Holder mReplicated;
    sl::RPC_Server::Holder mRelaying;
};

// The nodes in pre-order, desktop by desktop, without recursion.
template <class Manager, class TreeNode> std::vector<TreeNode*> walk(Manager& manager)
{
    std::vector<TreeNode*> nodes;
    hx::threading::ScopedReadLock lock(&manager);
    for (auto const& entry : manager.desktops()) {
        std::vector<TreeNode*> pending { entry.second.mRootWindow.get() };
        while (!pending.empty() && nodes.size() < cWalkLimit) {
            TreeNode* node = pending.back();
            pending.pop_back();
            nodes.push_back(node);
            for (auto it = node->children().rbegin(); it != node->children().rend(); ++it)
                pending.push_back(it->get());
        }
    }
    return nodes;
}

template <class Manager, class TreeNode> bool treeHolds(Manager const& manager)
{
    for (auto const& entry : manager.desktops()) {
        TreeNode const* root = entry.second.mRootWindow.get();
        if (!root)
            return false;
        std::set<TreeNode const*> seen;
        std::vector<TreeNode const*> pending { root };
        while (!pending.empty()) {
            TreeNode const* node = pending.back();
            pending.pop_back();
            if (!seen.insert(node).second || node->depth() > TreeNode::cMaxDepth
                || node->children().size() > TreeNode::cMaxChildren)
                return false;
            for (SmartPtr<TreeNode> const& child : node->children()) {
                if (!child || child->depth() != node->depth() + 1)
                    return false;
                pending.push_back(child.get());
            }
        }
    }
    return true;
}

void call(sl::IExternizable& target, std::string const& method, uint8_t const* data, size_t size,
    SmartPtr<sl::TypeRepository> const& types)
{
    SmartPtr<sl::SerialScatterGather> package = hx::test::packageFromFuzzInput(data, size, 1);
    sl::XmlMessage reader;
    reader.Initialize(*package, types);
    target.localInvoke(method, reader);
}

// The relaying passes run when the input says, not when the layer timer does.
void stopTimers(TreeManager&)
{
}

void stopTimers(RelayManager& manager)
{
    hx::time::LayerTimer::get().KillTimer(manager.mSpeedGroupTimerId);
    hx::time::LayerTimer::get().KillTimer(manager.mLayerTimerId);
}

// The relaying passes over the tree the input built; nothing to do for the replicated layers alone.
void relay(TreeManager&)
{
}

void relay(RelayManager& manager)
{
    manager.onSubscriberConnected(0);
    manager.mServerExport.RequestRegionUpdate();
    // On the manager's own thread, where its timers run the passes.
    hx::test::runOn(*manager.managerThread()->GetThreadObj(), [&] {
        for (uint32_t passes : { 0u, 1u }) {
            manager.mSpeedGroupPasses = passes;
            manager.onLayerTimer(hx::time::time_qs());
        }
    });
}

template <class Manager, class Node> void run(sl::RPC_Server& server, uint8_t const* data, size_t size)
{
    SmartPtr<sl::TypeRepository> const types = server.getTypeRepository();
    SmartPtr<Manager> manager(new Manager());
    manager->setUrpPath("mgr");
    server.assignObject(manager.get());
    stopTimers(*manager);
    size_t at = 0;
    while (at + 4 <= size) {
        uint8_t const target = data[at];
        uint8_t const method = data[at + 1];
        size_t const length = std::min<size_t>(data[at + 2] | (size_t(data[at + 3]) << 8), size - at - 4);
        uint8_t const* body = data + at + 4;
        at += 4 + length;
        if (target == 0) {
            call(*manager, cManagerMethods[method % cManagerMethods.size()], body, length, types);
            continue;
        }
        std::vector<Node*> const nodes = walk<Manager, Node>(*manager);
        if (nodes.empty())
            continue;
        SmartPtr<Node> node(nodes[(target - 1) % nodes.size()]);
        call(*node, cNodeMethods[method % cNodeMethods.size()], body, length, types);
    }
    relay(*manager);
    {
        hx::threading::ScopedReadLock lock(manager.get());
        if (!treeHolds<Manager, Node>(*manager))
            std::abort();
    }
    server.removeObject(manager.get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const released = std::atexit([] {
        service::WindowRelayThread::releaseSingleton();
        hx::time::LayerTimer::releaseSingleton();
    }) == 0;
    (void)released;
    static Fixture fixture;
    run<TreeManager, TreeNode>(*fixture.mReplicated.get(), data, size);
    run<RelayManager, RelayNode>(*fixture.mRelaying.get(), data, size);
    return 0;
}
