// What the window-tree tests share: a store whose node and manager classes are one thin layer over
// the replicated layers, as the real stacks put their layers over them. The layer records what it
// is asked to remove, so a test sees that a removal ran through the whole chain, and it answers
// that it can record when told. A deep comparison that also covers what equals leaves out
// (position, z-level, id, title, window state, content, monitors, view region, lock). Header only:
// the threading tests use it too.
#pragma once

#include "applicationsharing/WindowManagerRMI.h"
#include "applicationsharing/WindowNodeRMI.h"
#include "applicationsharing/WindowTypeStore.h"

#include "WindowStoreTestClasses.h"

#include "Reflection.h"

#include <string>
#include <vector>

namespace window_tree_test {

class TreeNode;
class TreeManager;

struct TreeStore {
    using WindowManager = TreeManager;
    using WindowEmfContent = window_store_test::ListEmfContentRMI;
    using WindowBmpContent = window_store_test::ListBmpContentRMI;
    using WindowNode = TreeNode;
};

class TreeNode : public service::WindowNodeRMI<TreeStore> {
    SL_REMOTE_REFLECTION(TreeNode, service::WindowNodeRMI<TreeStore>)

public:
    void OnRemoveChildEvent(unsigned int& windowId)
    {
        hx::threading::ScopedWriteLock lock(this);
        mRemoved.push_back(windowId);
        service::WindowNodeRMI<TreeStore>::OnRemoveChildEvent(windowId);
    }

    std::vector<unsigned int> mRemoved;
};

inline void TreeNode::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowNodeClient");
}

class TreeManager : public service::WindowManagerRMI<TreeStore> {
    SL_REMOTE_REFLECTION(TreeManager, service::WindowManagerRMI<TreeStore>)

public:
    void OnRemoveDesktopEvent(std::string const& name)
    {
        hx::threading::ScopedWriteLock lock(this);
        mRemoved.push_back(name);
        service::WindowManagerRMI<TreeStore>::OnRemoveDesktopEvent(name);
    }
    bool HasRecordingAbilities() const override { return mRecords; }

    std::vector<std::string> mRemoved;
    bool mRecords = false;
};

inline void TreeManager::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowManagerClient");
}

// A node with the given id and z-level, as a peer's record would carry them.
inline SmartPtr<TreeNode> nodeWith(unsigned int id, int zLevel = 0)
{
    SmartPtr<TreeNode> node(new TreeNode());
    node->m_properties.mWindowId = id;
    node->m_properties.mZLevel = zLevel;
    return node;
}

template <class Node> std::vector<unsigned int> idsOf(Node const& node)
{
    hx::threading::ScopedReadLock lock(&node);
    std::vector<unsigned int> ids;
    for (auto const& child : node.children())
        ids.push_back(child->m_properties.mWindowId);
    return ids;
}

// Every field of both subtrees, with the first difference described in `why`.
template <class Node> bool sameTree(Node const& a, Node const& b, std::string& why, std::string const& at = "root")
{
    hx::threading::ScopedReadLock lockA(&a);
    hx::threading::ScopedReadLock lockB(&b);
    service::WindowProperties const& p = a.m_properties;
    service::WindowProperties const& q = b.m_properties;
    auto differs = [&](char const* field) {
        why = at + ": " + field;
        return false;
    };
    if (!p.m_windowRegion.equals(q.m_windowRegion))
        return differs("region");
    if (!(p.m_position == q.m_position))
        return differs("position");
    if (p.m_showState != q.m_showState)
        return differs("show state");
    if (!p.m_colorFilter.equals(q.m_colorFilter))
        return differs("colour filter");
    if (p.m_fillColor != q.m_fillColor)
        return differs("fill colour");
    if (p.mWindowTitle != q.mWindowTitle)
        return differs("title");
    if (p.mZLevel != q.mZLevel)
        return differs("z-level");
    if (p.mWindowId != q.mWindowId)
        return differs("window id");
    if (p.mWindowState != q.mWindowState)
        return differs("window state");
    if (bool(p.mWindowContent) != bool(q.mWindowContent))
        return differs("content");
    if (a.children().size() != b.children().size())
        return differs("child count");
    auto x = a.children().begin();
    for (auto y = b.children().begin(); y != b.children().end(); ++x, ++y) {
        if (!sameTree(**x, **y, why, at + "/" + std::to_string((*x)->m_properties.mWindowId)))
            return false;
    }
    return true;
}

template <class Manager> bool sameManager(Manager const& a, Manager const& b, std::string& why)
{
    hx::threading::ScopedReadLock lockA(&a);
    hx::threading::ScopedReadLock lockB(&b);
    if (a.activeDesktop() != b.activeDesktop()) {
        why = "active desktop " + a.activeDesktop() + " / " + b.activeDesktop();
        return false;
    }
    if (a.outputLocked() != b.outputLocked()) {
        why = "output lock";
        return false;
    }
    if (a.getMonitorList() != b.getMonitorList()) {
        why = "monitors";
        return false;
    }
    if (!a.getViewRegion().equals(b.getViewRegion())) {
        why = "view region";
        return false;
    }
    if (a.desktops().size() != b.desktops().size()) {
        why = "desktop count";
        return false;
    }
    auto y = b.desktops().begin();
    for (auto const& [name, desktop] : a.desktops()) {
        if (name != y->first || desktop.mAutoBackground != y->second.mAutoBackground
            || desktop.mBackgroundColor != y->second.mBackgroundColor) {
            why = "desktop " + name;
            return false;
        }
        if (!sameTree(*desktop.mRootWindow, *y->second.mRootWindow, why, name))
            return false;
        ++y;
    }
    return true;
}

} // namespace window_tree_test
