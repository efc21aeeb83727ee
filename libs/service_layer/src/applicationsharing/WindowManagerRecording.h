// service::WindowManagerRecording: the recording layer of a window manager, over the layer below it
// (t_Parent), and the top of the manager stacks that record. It makes the manager a recordable
// stream source (HasRecordingAbilities), connects every desktop's tree to its recording record
// and asks for an export when a new desktop arrives and for a region update when the shown
// desktop changes. Nothing reads the collector behind the record: a recording stream is an
// ordinary subscriber of the manager; the record only stays current.
//
// Threads: the desktop handlers run where the replica's calls are delivered, under the object's
// write lock, around one call of the layer below. The token is cleared first on destruction, so
// records that nodes still hold fall silent before the collector goes.
#pragma once

#include "Reflection.h"
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/ExportInterface.h"
#include "delegate/SmartPtr.h"
#include "graphic/Region.h"
#include "threading/ReaderWriterLockable.h"

#include <cstdint>
#include <string>

namespace service {

template <class t_Parent> class WindowManagerRecording : public t_Parent {
    SL_REMOTE_REFLECTION(WindowManagerRecording, t_Parent)

public:
    using typename t_Parent::Node;
    using typename t_Parent::NodePtr;

    static constexpr hx::LifeCycleState cShutDownMark = hx::LifeCycleState(0x100000);

    WindowManagerRecording() { mRecordingExport.mVisible = true; }
    ~WindowManagerRecording() override;

    bool HasRecordingAbilities() const override { return true; }

    void OnSelectDesktopEvent(std::string const& name);
    void OnAddDesktopEvent(std::string const& name, NodePtr& root, bool& autoBackground, unsigned int& backgroundColor);
    void OnRemoveDesktopEvent(std::string const& name);

    ExportInterface::ChangeCollector mRecordingCollector;
    SmartPtr<ExportInterface::IsValid> mRecordingValidity { new ExportInterface::IsValid() };
    ExportInterface mRecordingExport { &mRecordingCollector, mRecordingValidity };
};

template <class t_Parent> void WindowManagerRecording<t_Parent>::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowManagerClient");
    uint64_t const inherited = type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
    type->SetCustomTrait(
        sl::ISerializable::C_BEHAVIOUR_TRAIT, (inherited == ~uint64_t(0) ? 0 : inherited) | sl::IS_CLIENT);
}

template <class t_Parent> WindowManagerRecording<t_Parent>::~WindowManagerRecording()
{
    this->addLifeCycleMark(cShutDownMark);
    {
        hx::threading::ScopedWriteLock lock(this);
        mRecordingValidity->valid = false;
    }
    this->disconnect_all();
}

template <class t_Parent> void WindowManagerRecording<t_Parent>::OnSelectDesktopEvent(std::string const& name)
{
    hx::threading::ScopedWriteLock lock(this);
    std::string const before = this->mActiveDesktop;
    t_Parent::OnSelectDesktopEvent(name);
    if (this->mActiveDesktop == before)
        return;
    auto const found = this->mDesktops.find(this->mActiveDesktop);
    if (found != this->mDesktops.end() && found->second.mRootWindow) {
        Node& root = *found->second.mRootWindow;
        hx::Region own;
        hx::Point position;
        {
            hx::threading::ScopedReadLock read(&root);
            own.CopyFrom(root.m_properties.m_windowRegion);
            position = root.m_properties.m_position;
        }
        hx::Region covered;
        root.UpdateRecordingRegion(position, own, covered, own, 0, applicationsharing::ColorFilterUrpAdapter(), false);
    }
    mRecordingExport.RequestRegionUpdate();
}

template <class t_Parent>
void WindowManagerRecording<t_Parent>::OnAddDesktopEvent(
    std::string const& name, NodePtr& root, bool& autoBackground, unsigned int& backgroundColor)
{
    hx::threading::ScopedWriteLock lock(this);
    if (name != t_Parent::cInvalidDesktop && this->mDesktops.count(name) == 0)
        mRecordingExport.RequestExport();
    t_Parent::OnAddDesktopEvent(name, root, autoBackground, backgroundColor);
    // Only a root the layer below stored as that desktop's (it refuses an empty one).
    auto const found = this->mDesktops.find(name);
    if (root && found != this->mDesktops.end() && found->second.mRootWindow == root)
        root->ConnectRecordingEvents(mRecordingExport);
    if (name == this->mActiveDesktop)
        mRecordingExport.RequestRegionUpdate();
}

template <class t_Parent> void WindowManagerRecording<t_Parent>::OnRemoveDesktopEvent(std::string const& name)
{
    hx::threading::ScopedWriteLock lock(this);
    std::string const before = this->mActiveDesktop;
    t_Parent::OnRemoveDesktopEvent(name);
    if (this->mActiveDesktop != before)
        mRecordingExport.RequestRegionUpdate();
}

} // namespace service
