// service::WindowNodeRMI: the bottom layer of every window-node stack. One node is one window of a
// sharing peer (or the root window of one of its desktops): its property record, its children in
// ascending z-level and at most one content. The peer changes it through the remote method table
// "WindowNodeType"; the layers above react to each event first and then call the handler here,
// which stores the change. Templated over the type store: children are counted pointers to the
// store's node class, and every table entry binds that class's handler.
//
// Everything here comes from the peer, so the tree is kept finite and acyclic where it is built: a
// child is accepted only when it is a fresh node (never placed under a parent, without children of
// its own, not this node), only up to cMaxDepth levels below a root and up to cMaxChildren per
// node. Recursive walks (writing, comparing, the text form, destruction) therefore stay within
// cMaxDepth levels. Refused children and empty contents are logged and leave the node unchanged.
//
// Threads: every handler and serialize run under the node's re-entrant write lock; a parent takes
// a child's lock only briefly, parent before child; equals holds one node's lock at a time.
#pragma once

#include "ErrorID.h"
#include "FullLog.h"
#include "Reflection.h"
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/LocalWindowNodeInterface.h"
#include "applicationsharing/WindowContentRMI.h"
#include "applicationsharing/WindowProperties.h"
#include "applicationsharing/WindowStoreReflection.h"
#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"
#include "presentation/AddressLabel.h"
#include "presentation/Message.h"
#include "threading/ReaderWriterLockable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <list>
#include <ostream>
#include <set>
#include <string>
#include <utility>

namespace service {

template <class t_TypeStore> class WindowNodeRMI : public LocalWindowNodeInterface {
    SL_REMOTE_REFLECTION(WindowNodeRMI, sl::IExternizable)

public:
    using Node = typename t_TypeStore::WindowNode;
    using NodePtr = SmartPtr<Node>;
    using ChildList = std::list<NodePtr>;

    // Levels below a root; a window system nests far less, a peer may try more.
    static constexpr int cMaxDepth = 64;
    static constexpr size_t cMaxChildren = 4096;
    static constexpr hx::LifeCycleState cShutDownMark = hx::LifeCycleState(0x100000);

    struct Sort4ZLevel {
        bool operator()(NodePtr const& a, NodePtr const& b) const
        {
            return a->m_properties.mZLevel < b->m_properties.mZLevel;
        }
    };

    // The default record: empty region, title "Default", HIDDEN, a fresh window id.
    WindowNodeRMI();
    ~WindowNodeRMI() override;

    // The node, then (to a labelled destination) its children and its content as follow-up calls.
    void serialize(sl::Message& message) const override;
    std::ostream& operator<<(std::ostream& out) const override;
    using LocalWindowNodeInterface::equals;
    // Region, transparency, show state, fill colour and the children in order; nothing else.
    bool equals(Node const& other) const;

    void OnSetShowStateEvent(SHOW_STATE state);
    void OnMoveEvent(hx::Point& position);
    void OnSetColorFilterEvent(applicationsharing::ColorFilterUrpAdapter& filter);
    void OnSetSystemWindowStateEvent(TopLevelWindowInfoType const& state, std::string const& title);
    void OnSetRegionEvent(hx::Region& region);
    void OnSetFillColorEvent(unsigned int& colour);
    // Addresses a child of this node by its window id.
    void OnSetZOrderEvent(unsigned int& windowId, int& zLevel);
    void OnAddChildEvent(NodePtr& child);
    // Adds the new ids, keeps the known ones and removes, through every layer, the ones not named.
    void OnAddChildsEvent(ChildList& children);
    void OnRemoveChildEvent(unsigned int& windowId);
    void OnClearChildsEvent();
    void OnSetContentEvent(SmartPtr<WindowContentRMI>& content);
    void OnClearContentEvent();

    // Read under the node's lock.
    ChildList const& children() const { return mChildren; }
    int depth() const { return mDepth; }

    ChildList mChildren;
    // Coordinates: m_position is relative to the parent's absolute position, and the window region
    // is relative to m_position. Every output layer (relaying, painting, recording) walks a tree
    // the same way: it hands the root the root's negated position as origin, so the root sits at
    // (0, 0) of the desktop frame, and hands each child its parent's absolute position (origin plus
    // position). A peer therefore moves a subtree by moving its top node alone.
    WindowProperties m_properties;

private:
    // Checks a child about to be linked under this node; on success marks it placed one level down.
    hx::ErrorID adopt(Node& child);
    void sortChildren() { mChildren.sort(Sort4ZLevel()); }
    typename ChildList::iterator findChild(unsigned int windowId);
    Node& self() { return static_cast<Node&>(*this); }

    // Levels below the root this node hangs at; a node that was never placed is a root.
    int mDepth = 0;
    bool mPlaced = false;
};

namespace window_node_detail {

inline std::array<std::pair<char const*, SHOW_STATE const>, 4> const cShowStates = { {
    { "NOT_INITIALIZED", NOT_INITIALIZED },
    { "SHOW_CONTENT", SHOW_CONTENT },
    { "SHOW_SHAPE", SHOW_SHAPE },
    { "HIDDEN", HIDDEN },
} };

inline void logRefused(char const* what, hx::ErrorID error)
{
    HX_LOG(LogError) << "window node refused " << what << ": " << error << std::endl;
}

inline int transparencyOf(applicationsharing::ColorFilterUrpAdapter const& filter)
{
    return static_cast<uint8_t>(filter.alphaOffset);
}

} // namespace window_node_detail

template <class t_TypeStore> void WindowNodeRMI<t_TypeStore>::reflectionSetup(sl::TypeInfo* type)
{
    window_store_reflection::declareInterface(type, "WindowNodeRMI");
    auto const add = window_store_reflection::eventAdder(type);
    // The store's most-derived class names each handler, so a re-sent call names the top layer.
    add("WindowNodeType::OnSetShowStateEvent", &Node::OnSetShowStateEvent, sl::PRIORITY_LEVEL_1);
    add("WindowNodeType::OnMoveEvent", &Node::OnMoveEvent, sl::PRIORITY_LEVEL_1);
    add("WindowNodeType::OnSetColorFilterEvent", &Node::OnSetColorFilterEvent, sl::PRIORITY_LEVEL_1);
    add("WindowNodeType::OnSetSystemWindowStateEvent", &Node::OnSetSystemWindowStateEvent, sl::PRIORITY_LEVEL_1);
    add("WindowNodeType::OnSetRegionEvent", &Node::OnSetRegionEvent, sl::PRIORITY_LEVEL_1);
    add("WindowNodeType::OnSetFillColorEvent", &Node::OnSetFillColorEvent, sl::PRIORITY_LEVEL_1);
    add("WindowNodeType::OnSetZOrderEvent", &Node::OnSetZOrderEvent, sl::PRIORITY_LEVEL_1);
    add("WindowNodeType::OnAddChildEvent", &Node::OnAddChildEvent, sl::PRIORITY_LEVEL_1);
    add("WindowNodeType::OnAddChildsEvent", &Node::OnAddChildsEvent, sl::PRIORITY_LEVEL_1);
    add("WindowNodeType::OnRemoveChildEvent", &Node::OnRemoveChildEvent, sl::PRIORITY_LEVEL_5);
    add("WindowNodeType::OnClearChildsEvent", &Node::OnClearChildsEvent, sl::PRIORITY_LEVEL_5);
    add("WindowNodeType::OnSetContentEvent", &Node::OnSetContentEvent, sl::PRIORITY_LEVEL_5);
    add("WindowNodeType::OnClearContentEvent", &Node::OnClearContentEvent, sl::PRIORITY_LEVEL_5);
    SL_PROPERTY(type, WindowNodeRMI, m_properties);
    for (auto const& [name, value] : window_node_detail::cShowStates)
        sl::reflection::addStaticProperty(type, name, &value);
}

template <class t_TypeStore>
WindowNodeRMI<t_TypeStore>::WindowNodeRMI()
    : m_properties(hx::Region(), 0, applicationsharing::ColorFilterUrpAdapter(), DEFAULT, "Default", HIDDEN, 0)
{
}

template <class t_TypeStore> WindowNodeRMI<t_TypeStore>::~WindowNodeRMI()
{
    addLifeCycleMark(cShutDownMark);
    m_properties.mWindowContent.reset();
}

template <class t_TypeStore> void WindowNodeRMI<t_TypeStore>::serialize(sl::Message& message) const
{
    hx::threading::ScopedWriteLock lock(this);
    sl::IExternizable::serialize(message);
    // Without a destination the node goes to nobody who could apply the follow-up calls.
    if (!message.mAddressLabel)
        return;
    sl::AddressLabel label(*message.mAddressLabel);
    label.mPath.clear();
    label.mMethod.clear();
    auto* self = const_cast<WindowNodeRMI*>(this);
    bool hasChildren;
    {
        hx::threading::ScopedReadLock read(this);
        hasChildren = !mChildren.empty();
    }
    if (hasChildren)
        self->remoteInvoke(label, &Node::OnAddChildsEvent, mChildren);
    if (m_properties.mWindowContent)
        self->remoteInvoke(label, &Node::OnSetContentEvent, m_properties.mWindowContent);
}

template <class t_TypeStore> std::ostream& WindowNodeRMI<t_TypeStore>::operator<<(std::ostream& out) const
{
    hx::threading::ScopedReadLock lock(this);
    hx::Rect box = m_properties.m_windowRegion.GetRgnBox();
    box.left += m_properties.m_position.x;
    box.right += m_properties.m_position.x;
    box.top += m_properties.m_position.y;
    box.bottom += m_properties.m_position.y;
    out << "Window: 0x" << std::hex << reinterpret_cast<uintptr_t>(this) << std::dec << std::endl;
    out << hx::tab << "transparency: " << window_node_detail::transparencyOf(m_properties.m_colorFilter) << std::endl;
    out << hx::tab << "current show state: " << m_properties.m_showState << std::endl;
    out << hx::tab << "fill color: 0x" << std::hex << m_properties.m_fillColor << std::dec << std::endl;
    out << hx::tab << "has content: " << (m_properties.mWindowContent ? "yes" : "no") << std::endl;
    out << hx::tab << "window region: " << box << std::endl;
    out << hx::tab << mChildren.size() << " child windows." << std::endl;
    if (!mChildren.empty()) {
        hx::FullLog::incTab(1);
        size_t index = 0;
        for (NodePtr const& child : mChildren) {
            out << hx::tab << "layer: " << index++ << " =====> ";
            child->operator<<(out);
        }
        hx::FullLog::incTab(-1);
    }
    return out;
}

template <class t_TypeStore> bool WindowNodeRMI<t_TypeStore>::equals(Node const& other) const
{
    if (&other == this)
        return true;
    size_t mine;
    {
        hx::threading::ScopedReadLock lock(this);
        if (!m_properties.m_windowRegion.equals(other.m_properties.m_windowRegion)
            || window_node_detail::transparencyOf(m_properties.m_colorFilter)
                != window_node_detail::transparencyOf(other.m_properties.m_colorFilter)
            || m_properties.m_showState != other.m_properties.m_showState
            || m_properties.m_fillColor != other.m_properties.m_fillColor)
            return false;
        mine = mChildren.size();
    }
    {
        hx::threading::ScopedReadLock lock(&other);
        if (other.mChildren.size() != mine)
            return false;
    }
    auto a = mChildren.begin();
    auto b = other.mChildren.begin();
    for (; a != mChildren.end() && b != other.mChildren.end(); ++a, ++b) {
        if (!(*a)->equals(**b))
            return false;
    }
    return true;
}

template <class t_TypeStore> void WindowNodeRMI<t_TypeStore>::OnSetShowStateEvent(SHOW_STATE state)
{
    hx::threading::ScopedWriteLock lock(this);
    m_properties.m_showState = state;
}

template <class t_TypeStore> void WindowNodeRMI<t_TypeStore>::OnMoveEvent(hx::Point& position)
{
    hx::threading::ScopedWriteLock lock(this);
    m_properties.m_position = position;
}

template <class t_TypeStore>
void WindowNodeRMI<t_TypeStore>::OnSetColorFilterEvent(applicationsharing::ColorFilterUrpAdapter& filter)
{
    hx::threading::ScopedWriteLock lock(this);
    m_properties.m_colorFilter = filter.filter();
}

template <class t_TypeStore>
void WindowNodeRMI<t_TypeStore>::OnSetSystemWindowStateEvent(
    TopLevelWindowInfoType const& state, std::string const& title)
{
    hx::threading::ScopedWriteLock lock(this);
    m_properties.mWindowState = state;
    m_properties.mWindowTitle = title;
}

template <class t_TypeStore> void WindowNodeRMI<t_TypeStore>::OnSetRegionEvent(hx::Region& region)
{
    hx::threading::ScopedWriteLock lock(this);
    m_properties.m_windowRegion.CopyFrom(region);
}

template <class t_TypeStore> void WindowNodeRMI<t_TypeStore>::OnSetFillColorEvent(unsigned int& colour)
{
    hx::threading::ScopedWriteLock lock(this);
    m_properties.m_fillColor = colour;
}

template <class t_TypeStore> void WindowNodeRMI<t_TypeStore>::OnSetZOrderEvent(unsigned int& windowId, int& zLevel)
{
    hx::threading::ScopedWriteLock lock(this);
    auto const found = findChild(windowId);
    if (found == mChildren.end())
        return;
    NodePtr const held = *found;
    held->m_properties.mZLevel = zLevel;
    sortChildren();
}

template <class t_TypeStore> void WindowNodeRMI<t_TypeStore>::OnAddChildEvent(NodePtr& child)
{
    hx::threading::ScopedWriteLock lock(this);
    if (!child) {
        window_node_detail::logRefused("an empty child", hx::vorna_InvalidParameter);
        return;
    }
    if (findChild(child->m_properties.mWindowId) == mChildren.end()) {
        if (hx::ErrorID const refused = adopt(*child); refused != hx::NoError)
            window_node_detail::logRefused("a child", refused);
        else
            mChildren.push_back(child);
    }
    sortChildren();
}

template <class t_TypeStore> void WindowNodeRMI<t_TypeStore>::OnAddChildsEvent(ChildList& children)
{
    if (children.empty())
        return;
    hx::threading::ScopedWriteLock lock(this);
    std::set<unsigned int> unnamed;
    for (NodePtr const& child : mChildren)
        unnamed.insert(child->m_properties.mWindowId);
    hx::ErrorID refused = hx::NoError;
    for (NodePtr const& child : children) {
        if (!child) {
            refused = hx::vorna_InvalidParameter;
            continue;
        }
        if (unnamed.erase(child->m_properties.mWindowId) != 0)
            continue;
        if (hx::ErrorID const error = adopt(*child); error != hx::NoError)
            refused = error;
        else
            mChildren.push_back(child);
    }
    if (refused != hx::NoError)
        window_node_detail::logRefused("children", refused);
    for (unsigned int id : unnamed)
        self().OnRemoveChildEvent(id);
    sortChildren();
}

template <class t_TypeStore> void WindowNodeRMI<t_TypeStore>::OnRemoveChildEvent(unsigned int& windowId)
{
    hx::threading::ScopedWriteLock lock(this);
    auto const found = findChild(windowId);
    if (found != mChildren.end())
        mChildren.erase(found);
}

template <class t_TypeStore> void WindowNodeRMI<t_TypeStore>::OnClearChildsEvent()
{
    hx::threading::ScopedWriteLock lock(this);
    mChildren.clear();
}

template <class t_TypeStore> void WindowNodeRMI<t_TypeStore>::OnSetContentEvent(SmartPtr<WindowContentRMI>& content)
{
    hx::threading::ScopedWriteLock lock(this);
    if (!content) {
        window_node_detail::logRefused("an empty content", hx::vorna_InvalidParameter);
        return;
    }
    m_properties.mWindowContent = content;
}

template <class t_TypeStore> void WindowNodeRMI<t_TypeStore>::OnClearContentEvent()
{
    hx::threading::ScopedWriteLock lock(this);
    m_properties.mWindowContent.reset();
}

template <class t_TypeStore> hx::ErrorID WindowNodeRMI<t_TypeStore>::adopt(Node& child)
{
    if (&child == this || mDepth >= cMaxDepth || mChildren.size() >= cMaxChildren)
        return hx::vorna_InvalidParameter;
    hx::threading::ScopedWriteLock lock(&child);
    // A placed node or one with children of its own could close a cycle or hide a deeper subtree.
    if (child.mPlaced || !child.mChildren.empty())
        return hx::vorna_InvalidParameter;
    child.mPlaced = true;
    child.mDepth = mDepth + 1;
    return hx::NoError;
}

template <class t_TypeStore>
typename WindowNodeRMI<t_TypeStore>::ChildList::iterator WindowNodeRMI<t_TypeStore>::findChild(unsigned int windowId)
{
    for (auto it = mChildren.begin(); it != mChildren.end(); ++it) {
        if ((*it)->m_properties.mWindowId == windowId)
            return it;
    }
    return mChildren.end();
}

} // namespace service
