// service::WindowNodePainting: the painting layer of a window node, over the layer below it
// (t_Parent). It makes a replicated window tree paintable into the desktop bitmap:
// - mPaintingExport reports, into the desktop painting layer's change collector, which areas of
//   the desktop became invalid and when the painting regions must be recomputed;
// - UpdatePaintingRegion walks the tree top-most window first and stores, per node, where it lies
//   on the bitmap, what windows above (and its own opaque descendants) cover, its combined filter;
// - Paint draws a node and its subtree bottom-most first, each node clipped to its region minus
//   what is covered above it, children clipped to their parent.
//
// Coordinates: a node's position is relative to its parent's; the desktop node's is negated into
// the origin of the walk, so its top-left corner is pixel (0, 0) of the bitmap.
//
// Threads: handlers run where the node's remote calls are delivered, under the node's re-entrant
// write lock, around one call of the layer below. UpdatePaintingRegion and Paint run on the
// desktop painting layer's thread and hold read locks, parent before child. A child refused by the
// layer below is never connected to this node's record, so a peer cannot rewire another tree.
#pragma once

#include "Reflection.h"
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/LocalWindowNodeInterface.h"
#include "applicationsharing/WindowContentRMI.h"
#include "delegate/SmartPtr.h"
#include "graphic/Bitmap.h"
#include "graphic/RGBQUAD.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"
#include "threading/ReaderWriterLockable.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace service {

template <class t_Parent> class WindowNodePainting : public t_Parent {
    SL_REMOTE_REFLECTION(WindowNodePainting, t_Parent)

public:
    using typename t_Parent::ChildList;
    using typename t_Parent::NodePtr;

    static constexpr hx::LifeCycleState cShutDownMark = hx::LifeCycleState(0x40000);

    WindowNodePainting() = default;
    ~WindowNodePainting() override;

    // Connects this node, its subtree and its content to the given record's collector.
    void ConnectPaintingEvents(ExportInterface& record);
    // origin: the parent's absolute position (for a desktop node its negated position);
    // parentRegion: the parent's absolute region (a desktop node's own region); covered: extended
    // by what this subtree makes opaque.
    void UpdatePaintingRegion(hx::Point const& origin, hx::Region const& parentRegion, hx::Region& covered,
        hx::Region const& viewRegion, unsigned int parentFillColor,
        applicationsharing::ColorFilterUrpAdapter const& parentFilter, bool visible);
    // Within the bitmap's current clipping; a bitmap without clipping gets nothing.
    void Paint(hx::Bitmap& bitmap, bool showingUpdates);

    void OnSetShowStateEvent(SHOW_STATE state);
    void OnMoveEvent(hx::Point& position);
    void OnSetColorFilterEvent(applicationsharing::ColorFilterUrpAdapter& filter);
    void OnSetRegionEvent(hx::Region& region);
    void OnSetFillColorEvent(unsigned int& colour);
    void OnSetZOrderEvent(unsigned int& windowId, int& zLevel);
    void OnAddChildEvent(NodePtr& child);
    void OnAddChildsEvent(ChildList& children);
    void OnRemoveChildEvent(unsigned int& windowId);
    void OnClearChildsEvent();
    void OnSetContentEvent(SmartPtr<WindowContentRMI>& content);
    void OnClearContentEvent();

    ExportInterface mPaintingExport;

private:
    hx::Rect box() const { return this->m_properties.m_windowRegion.GetRgnBox(); }
    bool shown() const { return this->m_properties.m_showState != HIDDEN; }
    int transparency() const { return static_cast<uint8_t>(this->m_properties.m_colorFilter.alphaOffset); }
    bool isChild(NodePtr const& node) const;
};

namespace window_painting_detail {

inline hx::Rect moved(hx::Rect const& r, hx::Point const& d)
{
    auto const at = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, -int64_t(hx::MaxPtTypeValue), hx::MaxPtTypeValue));
    };
    return hx::Rect { at(int64_t(r.left) + d.x), at(int64_t(r.top) + d.y), at(int64_t(r.right) + d.x),
        at(int64_t(r.bottom) + d.y) };
}

inline hx::Region movedRegion(hx::Region const& r, hx::Point const& d)
{
    hx::Region out(r);
    out.OffsetRgn(d);
    return out;
}

} // namespace window_painting_detail

template <class t_Parent> void WindowNodePainting<t_Parent>::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowNodeClient");
    uint64_t const inherited = type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
    type->SetCustomTrait(
        sl::ISerializable::C_BEHAVIOUR_TRAIT, (inherited == ~uint64_t(0) ? 0 : inherited) | sl::IS_CLIENT);
}

template <class t_Parent> WindowNodePainting<t_Parent>::~WindowNodePainting()
{
    this->addLifeCycleMark(cShutDownMark);
}

template <class t_Parent> void WindowNodePainting<t_Parent>::ConnectPaintingEvents(ExportInterface& record)
{
    hx::threading::ScopedWriteLock lock(this);
    mPaintingExport.ConnectEvents(record);
    for (NodePtr const& child : this->mChildren)
        child->ConnectPaintingEvents(record);
    if (this->m_properties.mWindowContent)
        this->m_properties.mWindowContent->ConnectPaintingEvents(record);
}

template <class t_Parent>
void WindowNodePainting<t_Parent>::UpdatePaintingRegion(hx::Point const& origin, hx::Region const& parentRegion,
    hx::Region& covered, hx::Region const& viewRegion, unsigned int parentFillColor,
    applicationsharing::ColorFilterUrpAdapter const& parentFilter, bool visible)
{
    hx::threading::ScopedReadLock lock(this);
    WindowProperties const& p = this->m_properties;
    bool const wasShown = mPaintingExport.mVisible && shown();
    applicationsharing::ColorFilterUrpAdapter filter(p.m_colorFilter.filter());
    filter.AssignCombination(parentFilter);
    hx::Point const absolute = origin + p.m_position;
    hx::Region const absoluteRegion = window_painting_detail::movedRegion(p.m_windowRegion, absolute);
    for (auto it = this->mChildren.rbegin(); it != this->mChildren.rend(); ++it)
        (*it)->UpdatePaintingRegion(
            absolute, absoluteRegion, covered, viewRegion, p.m_fillColor, filter, shown() && visible);
    mPaintingExport.UpdateVisibleWindowRegion(
        absolute, parentRegion, covered, viewRegion, parentFillColor, filter, visible);
    bool const showsNow = mPaintingExport.mVisible && shown();
    if (p.mWindowContent)
        p.mWindowContent->UpdatePaintingRegion(
            absolute, p.m_windowRegion, covered, viewRegion, p.m_fillColor, filter, showsNow);
    else if (showsNow && transparency() == 0)
        // Only what the parent lets show covers: a child overhanging its parent is clipped when
        // painted, and the windows below must still paint beside the parent.
        covered.AddRect(absoluteRegion.Intersect(parentRegion).GetLargestIncludedRect());
    // A window that becomes visible is painted whole.
    if (showsNow && !wasShown)
        mPaintingExport.AddInvalidRegion(absoluteRegion);
}

template <class t_Parent> void WindowNodePainting<t_Parent>::Paint(hx::Bitmap& bitmap, bool showingUpdates)
{
    hx::threading::ScopedReadLock lock(this);
    WindowProperties const& p = this->m_properties;
    if (!mPaintingExport.mVisible || !shown())
        return;
    hx::Region const area = window_painting_detail::movedRegion(p.m_windowRegion, mPaintingExport.mPosition);
    hx::Region own = area.Subtract(mPaintingExport.mCoveredRegion);
    own.AssignIntersect(bitmap.GetClipping());
    if (own.NumRects() != 0) {
        bitmap.PushClipping();
        bitmap.SetClipping(own);
        if (p.m_showState == SHOW_CONTENT && p.mWindowContent) {
            p.mWindowContent->Paint(bitmap, showingUpdates);
        } else {
            hx::Rect const fill = window_painting_detail::moved(box(), mPaintingExport.mPosition);
            if (transparency() == 0)
                bitmap.FillRect(fill, hx::RGBQUAD(p.m_fillColor & 0x00FFFFFFu));
            else
                bitmap.FillTransparentRect(fill, static_cast<unsigned char>(transparency()), p.m_fillColor);
        }
        bitmap.PopClipping();
    }
    if (this->mChildren.empty() || bitmap.GetClipping().NumRects() == 0)
        return;
    hx::Region const inside = area.Intersect(bitmap.GetClipping());
    if (inside.NumRects() == 0)
        return;
    bitmap.PushClipping();
    bitmap.SetClipping(inside);
    for (NodePtr const& child : this->mChildren)
        child->Paint(bitmap, showingUpdates);
    bitmap.PopClipping();
}

template <class t_Parent> void WindowNodePainting<t_Parent>::OnSetShowStateEvent(SHOW_STATE state)
{
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::OnSetShowStateEvent(state);
    mPaintingExport.AddRelativeInvalidRect(box());
    mPaintingExport.RequestRegionUpdate();
}

template <class t_Parent> void WindowNodePainting<t_Parent>::OnMoveEvent(hx::Point& position)
{
    hx::threading::ScopedWriteLock lock(this);
    hx::Rect const before = box();
    hx::Point const painted = mPaintingExport.mPosition;
    hx::Point const old = this->m_properties.m_position;
    t_Parent::OnMoveEvent(position);
    mPaintingExport.AddInvalidRect(window_painting_detail::moved(before, painted));
    mPaintingExport.AddInvalidRect(
        window_painting_detail::moved(before, painted + (this->m_properties.m_position - old)));
    mPaintingExport.RequestRegionUpdate();
}

template <class t_Parent>
void WindowNodePainting<t_Parent>::OnSetColorFilterEvent(applicationsharing::ColorFilterUrpAdapter& filter)
{
    hx::threading::ScopedWriteLock lock(this);
    bool const wasOpaque = transparency() == 0;
    bool const same = filter.equals(this->m_properties.m_colorFilter);
    t_Parent::OnSetColorFilterEvent(filter);
    if (!same)
        mPaintingExport.AddRelativeInvalidRect(box());
    if (wasOpaque != (transparency() == 0))
        mPaintingExport.RequestRegionUpdate();
}

template <class t_Parent> void WindowNodePainting<t_Parent>::OnSetRegionEvent(hx::Region& region)
{
    hx::threading::ScopedWriteLock lock(this);
    hx::Rect const before = box();
    t_Parent::OnSetRegionEvent(region);
    mPaintingExport.AddRelativeInvalidRect(before);
    mPaintingExport.AddRelativeInvalidRect(box());
    mPaintingExport.RequestRegionUpdate();
}

template <class t_Parent> void WindowNodePainting<t_Parent>::OnSetFillColorEvent(unsigned int& colour)
{
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::OnSetFillColorEvent(colour);
    mPaintingExport.AddRelativeInvalidRect(box());
}

template <class t_Parent> void WindowNodePainting<t_Parent>::OnSetZOrderEvent(unsigned int& windowId, int& zLevel)
{
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::OnSetZOrderEvent(windowId, zLevel);
    mPaintingExport.AddRelativeInvalidRect(box());
    mPaintingExport.RequestRegionUpdate();
}

template <class t_Parent> void WindowNodePainting<t_Parent>::OnAddChildEvent(NodePtr& child)
{
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::OnAddChildEvent(child);
    if (!isChild(child))
        return;
    child->ConnectPaintingEvents(mPaintingExport);
    hx::Rect childBox;
    hx::Point childPosition;
    {
        hx::threading::ScopedReadLock read(child.get());
        childBox = child->m_properties.m_windowRegion.GetRgnBox();
        childPosition = child->m_properties.m_position;
    }
    mPaintingExport.AddRelativeInvalidRect(window_painting_detail::moved(childBox, childPosition));
    mPaintingExport.RequestRegionUpdate();
}

template <class t_Parent> void WindowNodePainting<t_Parent>::OnAddChildsEvent(ChildList& children)
{
    if (children.empty())
        return;
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::OnAddChildsEvent(children);
    // Only the nodes the layer below placed here; a refused one may belong to another tree.
    for (NodePtr const& child : children) {
        if (isChild(child))
            child->ConnectPaintingEvents(mPaintingExport);
    }
    mPaintingExport.AddRelativeInvalidRect(box());
    mPaintingExport.RequestRegionUpdate();
}

template <class t_Parent> void WindowNodePainting<t_Parent>::OnRemoveChildEvent(unsigned int& windowId)
{
    hx::threading::ScopedWriteLock lock(this);
    NodePtr held;
    for (NodePtr const& child : this->mChildren) {
        if (child->m_properties.mWindowId == windowId) {
            held = child;
            break;
        }
    }
    if (!held)
        return;
    hx::Rect childBox;
    {
        hx::threading::ScopedReadLock read(held.get());
        childBox = held->m_properties.m_windowRegion.GetRgnBox();
    }
    t_Parent::OnRemoveChildEvent(windowId);
    if (childBox.IsEmpty())
        return;
    // The child's record still holds its last absolute position.
    hx::threading::ScopedWriteLock childLock(held.get());
    held->mPaintingExport.AddRelativeInvalidRect(childBox);
    held->mPaintingExport.RequestRegionUpdate();
}

template <class t_Parent> void WindowNodePainting<t_Parent>::OnClearChildsEvent()
{
    hx::threading::ScopedWriteLock lock(this);
    hx::Rect const before = box();
    t_Parent::OnClearChildsEvent();
    mPaintingExport.AddRelativeInvalidRect(before);
    mPaintingExport.RequestRegionUpdate();
}

template <class t_Parent> void WindowNodePainting<t_Parent>::OnSetContentEvent(SmartPtr<WindowContentRMI>& content)
{
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::OnSetContentEvent(content);
    // An empty reference is refused below and changes nothing to paint.
    if (!content)
        return;
    if (this->m_properties.mWindowContent)
        this->m_properties.mWindowContent->ConnectPaintingEvents(mPaintingExport);
    mPaintingExport.AddRelativeInvalidRect(box());
    mPaintingExport.RequestRegionUpdate();
}

template <class t_Parent> void WindowNodePainting<t_Parent>::OnClearContentEvent()
{
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::OnClearContentEvent();
    mPaintingExport.AddRelativeInvalidRect(box());
    mPaintingExport.RequestRegionUpdate();
}

template <class t_Parent> bool WindowNodePainting<t_Parent>::isChild(NodePtr const& node) const
{
    if (!node)
        return false;
    return std::find(this->mChildren.begin(), this->mChildren.end(), node) != this->mChildren.end();
}

} // namespace service
