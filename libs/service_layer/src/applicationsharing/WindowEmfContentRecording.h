// service::WindowEmfContentRecording: the recording layer of an EMF content, over the layer below
// it (t_Parent), and the top of the EMF content stacks that record. It records no pictures of its
// own: every call that reaches the content counts one export request on its record, connected to
// the node's recording record, so the recording learns that the content changed.
//
// Threads: handlers and the geometry hooks run where the content's calls and geometry are
// delivered; each holds the content's re-entrant write lock, under which the record is kept.
#pragma once

#include "Reflection.h"
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowEmfContentRMI.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"
#include "threading/ReaderWriterLockable.h"

#include <cstdint>

namespace service {

template <class t_Parent> class WindowEmfContentRecording : public t_Parent {
    SL_REMOTE_REFLECTION(WindowEmfContentRecording, t_Parent)

public:
    bool HasRecordingAbilities() const override { return true; }
    void ConnectRecordingEvents(ExportInterface& nodeExport) override
    {
        hx::threading::ScopedWriteLock lock(this);
        mRecordingExport.ConnectEvents(nodeExport);
    }
    void UpdateRecordingRegion(hx::Point const& position, hx::Region const& windowRegion, hx::Region& covered,
        hx::Region const& desktop, unsigned int fillColour, applicationsharing::ColorFilterUrpAdapter const& filter,
        bool visible) override
    {
        hx::threading::ScopedWriteLock lock(this);
        mRecordingExport.UpdateVisibleWindowRegion(
            position, windowRegion, covered, desktop, fillColour, filter, visible);
    }

    void OnAddEmfEvent(int& id, EmfTile& tile)
    {
        hx::threading::ScopedWriteLock lock(this);
        t_Parent::OnAddEmfEvent(id, tile);
        mRecordingExport.RequestExport();
    }
    void OnEraseEmfEvent(int& id)
    {
        hx::threading::ScopedWriteLock lock(this);
        t_Parent::OnEraseEmfEvent(id);
        mRecordingExport.RequestExport();
    }
    void OnPushBackEmfRecordEvent(int&, hx::mem::MemoryAtomList&)
    {
        hx::threading::ScopedWriteLock lock(this);
        mRecordingExport.RequestExport();
    }
    void OnRemoveEmfRecordEvent(int&, unsigned int&)
    {
        hx::threading::ScopedWriteLock lock(this);
        mRecordingExport.RequestExport();
    }

    ExportInterface mRecordingExport;
};

template <class t_Parent> void WindowEmfContentRecording<t_Parent>::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowEmfContentClient");
    uint64_t const inherited = type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
    type->SetCustomTrait(
        sl::ISerializable::C_BEHAVIOUR_TRAIT, (inherited == ~uint64_t(0) ? 0 : inherited) | sl::IS_CLIENT);
}

} // namespace service
