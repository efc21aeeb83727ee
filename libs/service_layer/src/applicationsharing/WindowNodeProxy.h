// service::WindowNodeProxy: the relaying layer of a window node, directly over the replicated layer.
// It makes a replicated tree servable again: every event is re-sent, as received, to the node's own
// subscribers before the replicated layer applies it; the node's server export record tells the
// relaying manager that regions or contents changed; on the manager's request the layer computes,
// down the tree, where subscribers see each window (UpdateServerRegion); and on the manager's tick
// it lets every content of the tree send its pending changes (BroadcastDelta), visiting each node's
// children in rotation so that no subtree always goes first.
//
// Coordinates follow WindowNodeRMI: a child gets its parent's absolute position as origin; the
// manager calls a desktop root with the root's negated position, so the root sits at (0, 0).
//
// Threads: handlers run where the node's calls are delivered. Each re-sends before it takes the
// node's re-entrant write lock for its own steps: where this layer is the top (the plain store) the
// re-send runs unlocked; the layers above hold the lock around the whole chain. BroadcastDelta runs
// on the relaying manager's thread, UpdateServerRegion there and in the manager's desktop selection,
// under the manager's lock. Locks go parent before child.
// Recursion is bounded by the replicated layer's depth limit.
#pragma once

#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/SharedClientControl.h"
#include "applicationsharing/WindowNodeRMI.h"
#include "mem/StatBitArray.h"

#include <algorithm>
#include <cstdint>

namespace service {

template <class t_TypeStore> class WindowNodeProxy : public WindowNodeRMI<t_TypeStore> {
    SL_REMOTE_REFLECTION(WindowNodeProxy, WindowNodeRMI<t_TypeStore>)

    using Base = WindowNodeRMI<t_TypeStore>;

public:
    using typename Base::ChildList;
    using typename Base::Node;
    using typename Base::NodePtr;

    static constexpr hx::LifeCycleState cServerShutDownMark = hx::LifeCycleState(0x10000);

    WindowNodeProxy() = default;
    ~WindowNodeProxy() override;

    // Connects this node, its subtree and its content to the record's collector and validity
    // token, and hands them the client control.
    void ConnectServerEvents(ExportInterface& record, SmartPtr<SharedClientControl> const& control);
    // origin: the parent's absolute position; parentRegion: the parent's window region; covering:
    // rectangles windows above have claimed, extended here by opaque windows without content.
    void UpdateServerRegion(hx::Point const& origin, hx::Region const& parentRegion, hx::Rectlist& covering,
        hx::Region const& viewRegion, unsigned int parentFillColor,
        applicationsharing::ColorFilterUrpAdapter const& parentFilter, bool visible);
    // The subtree's contents first, children in rotation, then the node's own content. The client
    // control's thread (checked in debug builds).
    bool BroadcastDelta(
        hx::StatBitArray const& joined, hx::StatBitArray const* groupLeft, hx::StatBitArray const& left);

    void OnSetShowStateEvent(SHOW_STATE state);
    void OnMoveEvent(hx::Point& position);
    void OnSetColorFilterEvent(applicationsharing::ColorFilterUrpAdapter& filter);
    void OnSetSystemWindowStateEvent(TopLevelWindowInfoType const& state, std::string const& title);
    void OnSetRegionEvent(hx::Region& region);
    void OnSetFillColorEvent(unsigned int& colour);
    void OnSetZOrderEvent(unsigned int& windowId, int& zLevel);
    void OnAddChildEvent(NodePtr& child);
    void OnAddChildsEvent(ChildList& children);
    void OnRemoveChildEvent(unsigned int& windowId);
    void OnClearChildsEvent();
    void OnSetContentEvent(SmartPtr<WindowContentRMI>& content);
    void OnClearContentEvent();

    ExportInterface mServerExport;
    SmartPtr<SharedClientControl> mSharedClientControl;
    uint32_t mNextBroadcastChild = 0;

private:
    // To this node's own subscribers, naming the store's top handler.
    template <class F, class... Args> void resend(F handler, Args const&... args)
    {
        this->remoteInvoke(sl::AddressLabel(), handler, args...);
    }
};

namespace window_node_proxy_detail {

// The overlap of two rectangles; an empty overlap keeps zero width or height at the far edge.
inline hx::Rect clampedOverlap(hx::Rect const& a, hx::Rect const& b)
{
    hx::Rect r;
    r.left = std::max(a.left, b.left);
    r.top = std::max(a.top, b.top);
    r.right = std::max(std::min(a.right, b.right), r.left);
    r.bottom = std::max(std::min(a.bottom, b.bottom), r.top);
    return r;
}

inline hx::Rect movedBy(hx::Rect r, hx::Point const& d)
{
    r.left = hx::Point::wrap(int64_t(r.left) + d.x);
    r.right = hx::Point::wrap(int64_t(r.right) + d.x);
    r.top = hx::Point::wrap(int64_t(r.top) + d.y);
    r.bottom = hx::Point::wrap(int64_t(r.bottom) + d.y);
    return r;
}

} // namespace window_node_proxy_detail

template <class t_TypeStore> void WindowNodeProxy<t_TypeStore>::reflectionSetup(sl::TypeInfo* type)
{
    window_store_reflection::declareRole(type, "WindowNodeProxy", sl::IS_PROXY);
}

template <class t_TypeStore> WindowNodeProxy<t_TypeStore>::~WindowNodeProxy()
{
    this->addLifeCycleMark(cServerShutDownMark);
}

template <class t_TypeStore>
void WindowNodeProxy<t_TypeStore>::ConnectServerEvents(
    ExportInterface& record, SmartPtr<SharedClientControl> const& control)
{
    hx::threading::ScopedWriteLock lock(this);
    mServerExport.ConnectEvents(record);
    mSharedClientControl = control;
    for (NodePtr const& child : this->mChildren)
        child->ConnectServerEvents(record, mSharedClientControl);
    if (this->m_properties.mWindowContent)
        this->m_properties.mWindowContent->ConnectServerEvents(record, mSharedClientControl);
}

template <class t_TypeStore>
void WindowNodeProxy<t_TypeStore>::UpdateServerRegion(hx::Point const& origin, hx::Region const& parentRegion,
    hx::Rectlist& covering, hx::Region const& viewRegion, unsigned int parentFillColor,
    applicationsharing::ColorFilterUrpAdapter const& parentFilter, bool visible)
{
    hx::threading::ScopedWriteLock lock(this);
    WindowProperties const& p = this->m_properties;
    bool const wasShown = mServerExport.mVisible && p.m_showState != HIDDEN;
    applicationsharing::ColorFilterUrpAdapter filter(p.m_colorFilter.filter());
    filter.AssignCombination(parentFilter);
    hx::Point const absolute = origin + p.m_position;
    hx::Region covered;
    for (hx::Rect const& r : covering)
        covered.AssignUnion(hx::Region(r));
    mServerExport.UpdateVisibleWindowRegion(
        origin, parentRegion, covered, viewRegion, parentFillColor, filter, visible);
    bool const shown = mServerExport.mVisible && p.m_showState != HIDDEN;
    for (auto child = this->mChildren.rbegin(); child != this->mChildren.rend(); ++child)
        (*child)->UpdateServerRegion(absolute, p.m_windowRegion, covering, viewRegion, p.m_fillColor, filter, shown);
    if (p.mWindowContent) {
        p.mWindowContent->UpdateServerRegion(
            absolute, p.m_windowRegion, covering, viewRegion, p.m_fillColor, filter, shown);
        return;
    }
    if (!mServerExport.mVisible || window_node_detail::transparencyOf(p.m_colorFilter) != 0 || p.m_showState == HIDDEN)
        return;
    using window_node_proxy_detail::movedBy;
    covering.push_back(
        window_node_proxy_detail::clampedOverlap(movedBy(p.m_windowRegion.GetLargestIncludedRect(), absolute),
            movedBy(parentRegion.GetLargestIncludedRect(), origin)));
    if (!wasShown)
        mServerExport.RequestExport();
}

template <class t_TypeStore>
bool WindowNodeProxy<t_TypeStore>::BroadcastDelta(
    hx::StatBitArray const& joined, hx::StatBitArray const* groupLeft, hx::StatBitArray const& left)
{
    bool result = true;
    SmartPtr<WindowContentRMI> content;
    {
        hx::threading::ScopedReadLock lock(this);
        if (mSharedClientControl)
            mSharedClientControl->checkThread("WindowNodeProxy::BroadcastDelta");
        content = this->m_properties.mWindowContent;
        size_t const count = this->mChildren.size();
        if (count > 0) {
            if (mNextBroadcastChild >= count)
                mNextBroadcastChild = 0;
            auto child = std::next(this->mChildren.begin(), mNextBroadcastChild);
            for (size_t visited = 0; visited < count; ++visited) {
                result = (*child)->BroadcastDelta(joined, groupLeft, left);
                if (++child == this->mChildren.end())
                    child = this->mChildren.begin();
            }
            ++mNextBroadcastChild;
        }
    }
    if (content)
        result = content->BroadcastDelta(joined, groupLeft, left);
    return result;
}

template <class t_TypeStore> void WindowNodeProxy<t_TypeStore>::OnSetShowStateEvent(SHOW_STATE state)
{
    resend(&Node::OnSetShowStateEvent, state);
    hx::threading::ScopedWriteLock lock(this);
    Base::OnSetShowStateEvent(state);
    mServerExport.RequestRegionUpdate();
}

template <class t_TypeStore> void WindowNodeProxy<t_TypeStore>::OnMoveEvent(hx::Point& position)
{
    resend(&Node::OnMoveEvent, position);
    hx::threading::ScopedWriteLock lock(this);
    Base::OnMoveEvent(position);
    mServerExport.RequestRegionUpdate();
}

template <class t_TypeStore>
void WindowNodeProxy<t_TypeStore>::OnSetColorFilterEvent(applicationsharing::ColorFilterUrpAdapter& filter)
{
    bool wasOpaque;
    {
        hx::threading::ScopedReadLock read(this);
        wasOpaque = window_node_detail::transparencyOf(this->m_properties.m_colorFilter) == 0;
    }
    resend(&Node::OnSetColorFilterEvent, filter);
    hx::threading::ScopedWriteLock lock(this);
    Base::OnSetColorFilterEvent(filter);
    if (wasOpaque != (window_node_detail::transparencyOf(this->m_properties.m_colorFilter) == 0))
        mServerExport.RequestRegionUpdate();
}

template <class t_TypeStore>
void WindowNodeProxy<t_TypeStore>::OnSetSystemWindowStateEvent(
    TopLevelWindowInfoType const& state, std::string const& title)
{
    resend(&Node::OnSetSystemWindowStateEvent, state, title);
    Base::OnSetSystemWindowStateEvent(state, title);
}

template <class t_TypeStore> void WindowNodeProxy<t_TypeStore>::OnSetRegionEvent(hx::Region& region)
{
    resend(&Node::OnSetRegionEvent, region);
    hx::threading::ScopedWriteLock lock(this);
    Base::OnSetRegionEvent(region);
    mServerExport.RequestRegionUpdate();
}

template <class t_TypeStore> void WindowNodeProxy<t_TypeStore>::OnSetFillColorEvent(unsigned int& colour)
{
    resend(&Node::OnSetFillColorEvent, colour);
    hx::threading::ScopedWriteLock lock(this);
    Base::OnSetFillColorEvent(colour);
}

template <class t_TypeStore> void WindowNodeProxy<t_TypeStore>::OnSetZOrderEvent(unsigned int& windowId, int& zLevel)
{
    resend(&Node::OnSetZOrderEvent, windowId, zLevel);
    hx::threading::ScopedWriteLock lock(this);
    Base::OnSetZOrderEvent(windowId, zLevel);
    mServerExport.RequestRegionUpdate();
}

template <class t_TypeStore> void WindowNodeProxy<t_TypeStore>::OnAddChildEvent(NodePtr& child)
{
    resend(&Node::OnAddChildEvent, child);
    hx::threading::ScopedWriteLock lock(this);
    if (child)
        child->ConnectServerEvents(mServerExport, mSharedClientControl);
    mServerExport.RequestRegionUpdate();
    Base::OnAddChildEvent(child);
}

template <class t_TypeStore> void WindowNodeProxy<t_TypeStore>::OnAddChildsEvent(ChildList& children)
{
    if (children.empty())
        return;
    resend(&Node::OnAddChildsEvent, children);
    hx::threading::ScopedWriteLock lock(this);
    for (NodePtr const& child : children) {
        if (child)
            child->ConnectServerEvents(mServerExport, mSharedClientControl);
    }
    hx::Rect const box = this->m_properties.m_windowRegion.GetRgnBox();
    Base::OnAddChildsEvent(children);
    mServerExport.AddRelativeInvalidRect(box);
}

template <class t_TypeStore> void WindowNodeProxy<t_TypeStore>::OnRemoveChildEvent(unsigned int& windowId)
{
    resend(&Node::OnRemoveChildEvent, windowId);
    hx::threading::ScopedWriteLock lock(this);
    Base::OnRemoveChildEvent(windowId);
    mServerExport.RequestRegionUpdate();
}

template <class t_TypeStore> void WindowNodeProxy<t_TypeStore>::OnClearChildsEvent()
{
    resend(&Node::OnClearChildsEvent);
    hx::threading::ScopedWriteLock lock(this);
    Base::OnClearChildsEvent();
    mServerExport.RequestRegionUpdate();
}

template <class t_TypeStore> void WindowNodeProxy<t_TypeStore>::OnSetContentEvent(SmartPtr<WindowContentRMI>& content)
{
    resend(&Node::OnSetContentEvent, content);
    hx::threading::ScopedWriteLock lock(this);
    Base::OnSetContentEvent(content);
    if (this->m_properties.mWindowContent)
        this->m_properties.mWindowContent->ConnectServerEvents(mServerExport, mSharedClientControl);
    mServerExport.RequestRegionUpdate();
}

template <class t_TypeStore> void WindowNodeProxy<t_TypeStore>::OnClearContentEvent()
{
    resend(&Node::OnClearContentEvent);
    hx::threading::ScopedWriteLock lock(this);
    Base::OnClearContentEvent();
    mServerExport.RequestRegionUpdate();
}

} // namespace service
