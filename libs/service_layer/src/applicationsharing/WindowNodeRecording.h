// service::WindowNodeRecording: the recording layer of a window node, over the layer below it
// (t_Parent), and the top of the node stacks that record. It tells the window manager's recording
// layer, through mRecordingExport, when the tree's geometry (a region update) or what it shows (an
// export) changed, and computes each node's recording region on request.
//
// Coordinates as in the relaying layer: a child gets its parent's absolute position as origin.
// Unlike painting, the filter goes down the tree as received and a node that becomes visible
// requests nothing of its own.
//
// Threads: handlers run where the node's remote calls are delivered, under the node's re-entrant
// write lock, around one call of the layer below; ConnectRecordingEvents and UpdateRecordingRegion
// hold the read lock across the walk, parent before child. Only children and contents the layer
// below accepted are connected to this node's record.
#pragma once

#include "Reflection.h"
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/LocalWindowNodeInterface.h"
#include "applicationsharing/WindowContentRMI.h"
#include "delegate/SmartPtr.h"
#include "graphic/Region.h"
#include "threading/ReaderWriterLockable.h"

#include <algorithm>
#include <cstdint>

namespace service {

template <class t_Parent> class WindowNodeRecording : public t_Parent {
    SL_REMOTE_REFLECTION(WindowNodeRecording, t_Parent)

public:
    using typename t_Parent::ChildList;
    using typename t_Parent::NodePtr;

    static constexpr hx::LifeCycleState cShutDownMark = hx::LifeCycleState(0x80000);

    WindowNodeRecording() = default;
    ~WindowNodeRecording() override;

    // Connects this node, its subtree and its content to the given record's collector.
    void ConnectRecordingEvents(ExportInterface& record);
    // origin: the parent's absolute position; parentRegion: the parent's window region, relative
    // to the parent's position; covered: extended by what this subtree makes opaque.
    void UpdateRecordingRegion(hx::Point const& origin, hx::Region const& parentRegion, hx::Region& covered,
        hx::Region const& viewRegion, unsigned int parentFillColor,
        applicationsharing::ColorFilterUrpAdapter const& filter, bool visible);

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

    ExportInterface mRecordingExport;

private:
    bool shown() const { return this->m_properties.m_showState != HIDDEN; }
    int transparency() const { return static_cast<uint8_t>(this->m_properties.m_colorFilter.alphaOffset); }
    bool holds(NodePtr const& node) const
    {
        return node && std::find(this->mChildren.begin(), this->mChildren.end(), node) != this->mChildren.end();
    }
};

template <class t_Parent> void WindowNodeRecording<t_Parent>::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowNodeClient");
    uint64_t const inherited = type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
    type->SetCustomTrait(
        sl::ISerializable::C_BEHAVIOUR_TRAIT, (inherited == ~uint64_t(0) ? 0 : inherited) | sl::IS_CLIENT);
}

template <class t_Parent> WindowNodeRecording<t_Parent>::~WindowNodeRecording()
{
    this->addLifeCycleMark(cShutDownMark);
}

template <class t_Parent> void WindowNodeRecording<t_Parent>::ConnectRecordingEvents(ExportInterface& record)
{
    hx::threading::ScopedReadLock lock(this);
    for (auto it = this->mChildren.rbegin(); it != this->mChildren.rend(); ++it)
        (*it)->ConnectRecordingEvents(record);
    if (this->m_properties.mWindowContent)
        this->m_properties.mWindowContent->ConnectRecordingEvents(record);
    mRecordingExport.ConnectEvents(record);
}

template <class t_Parent>
void WindowNodeRecording<t_Parent>::UpdateRecordingRegion(hx::Point const& origin, hx::Region const& parentRegion,
    hx::Region& covered, hx::Region const& viewRegion, unsigned int parentFillColor,
    applicationsharing::ColorFilterUrpAdapter const& filter, bool visible)
{
    hx::threading::ScopedReadLock lock(this);
    WindowProperties const& p = this->m_properties;
    mRecordingExport.UpdateVisibleWindowRegion(
        origin, parentRegion, covered, viewRegion, parentFillColor, filter, visible);
    hx::Point const absolute = origin + p.m_position;
    bool const showsNow = mRecordingExport.mVisible && shown();
    for (auto it = this->mChildren.rbegin(); it != this->mChildren.rend(); ++it)
        (*it)->UpdateRecordingRegion(absolute, p.m_windowRegion, covered, viewRegion, p.m_fillColor, filter, showsNow);
    if (p.mWindowContent) {
        p.mWindowContent->UpdateRecordingRegion(
            absolute, p.m_windowRegion, covered, viewRegion, p.m_fillColor, filter, showsNow);
    } else if (showsNow && transparency() == 0) {
        hx::Region own(p.m_windowRegion);
        own.OffsetRgn(absolute);
        hx::Region parent(parentRegion);
        parent.OffsetRgn(origin);
        covered.AssignUnion(own.Intersect(parent));
    }
}

template <class t_Parent> void WindowNodeRecording<t_Parent>::OnSetShowStateEvent(SHOW_STATE state)
{
    hx::threading::ScopedWriteLock lock(this);
    bool const wasShown = shown();
    t_Parent::OnSetShowStateEvent(state);
    if (wasShown != shown())
        mRecordingExport.RequestRegionUpdate();
    mRecordingExport.RequestExport();
}

template <class t_Parent> void WindowNodeRecording<t_Parent>::OnMoveEvent(hx::Point& position)
{
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::OnMoveEvent(position);
    mRecordingExport.RequestRegionUpdate();
}

template <class t_Parent>
void WindowNodeRecording<t_Parent>::OnSetColorFilterEvent(applicationsharing::ColorFilterUrpAdapter& filter)
{
    hx::threading::ScopedWriteLock lock(this);
    bool const wasOpaque = transparency() == 0;
    bool const same = filter.equals(this->m_properties.m_colorFilter);
    t_Parent::OnSetColorFilterEvent(filter);
    if (!same)
        mRecordingExport.RequestExport();
    if (wasOpaque != (transparency() == 0))
        mRecordingExport.RequestRegionUpdate();
}

template <class t_Parent> void WindowNodeRecording<t_Parent>::OnSetRegionEvent(hx::Region& region)
{
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::OnSetRegionEvent(region);
    mRecordingExport.RequestRegionUpdate();
}

template <class t_Parent> void WindowNodeRecording<t_Parent>::OnSetFillColorEvent(unsigned int& colour)
{
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::OnSetFillColorEvent(colour);
    mRecordingExport.RequestExport();
}

template <class t_Parent> void WindowNodeRecording<t_Parent>::OnSetZOrderEvent(unsigned int& windowId, int& zLevel)
{
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::OnSetZOrderEvent(windowId, zLevel);
    mRecordingExport.RequestRegionUpdate();
}

template <class t_Parent> void WindowNodeRecording<t_Parent>::OnAddChildEvent(NodePtr& child)
{
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::OnAddChildEvent(child);
    // A refused node may belong to another tree: it is not wired to this one's record.
    if (holds(child))
        child->ConnectRecordingEvents(mRecordingExport);
    mRecordingExport.RequestRegionUpdate();
}

template <class t_Parent> void WindowNodeRecording<t_Parent>::OnAddChildsEvent(ChildList& children)
{
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::OnAddChildsEvent(children);
    for (NodePtr const& child : children) {
        if (holds(child))
            child->ConnectRecordingEvents(mRecordingExport);
    }
    mRecordingExport.RequestRegionUpdate();
}

template <class t_Parent> void WindowNodeRecording<t_Parent>::OnRemoveChildEvent(unsigned int& windowId)
{
    // The record is used only under the node's lock, so this handler takes it too.
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::OnRemoveChildEvent(windowId);
    mRecordingExport.RequestRegionUpdate();
}

template <class t_Parent> void WindowNodeRecording<t_Parent>::OnClearChildsEvent()
{
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::OnClearChildsEvent();
    mRecordingExport.RequestRegionUpdate();
}

template <class t_Parent> void WindowNodeRecording<t_Parent>::OnSetContentEvent(SmartPtr<WindowContentRMI>& content)
{
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::OnSetContentEvent(content);
    // An empty reference is refused below and changes nothing to record.
    if (!content || this->m_properties.mWindowContent != content)
        return;
    content->ConnectRecordingEvents(mRecordingExport);
    mRecordingExport.RequestExport();
}

template <class t_Parent> void WindowNodeRecording<t_Parent>::OnClearContentEvent()
{
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::OnClearContentEvent();
    mRecordingExport.RequestExport();
}

} // namespace service
