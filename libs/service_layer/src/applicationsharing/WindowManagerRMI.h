// service::WindowManagerRMI: the bottom layer of every window-manager stack, the replicated state of
// one shared desktop of a sharing peer: its desktops by name (each the root node of a window tree),
// the one being shown, the output lock, the peer's monitors and its view region. The peer changes
// it through the remote method table "WindowManagerType"; the layers above react to each call and
// then hand it down here, where it is stored. Templated over the type store: roots are counted
// pointers to the store's node class, and every table entry binds the store's top handler.
//
// Peer input is bounded: a desktop without a root window is refused (no layer ever sees an empty
// root), and at most cMaxDesktops names are kept. This layer re-sends the monitor list and the view
// region to its own subscribers; the relaying layer re-sends the desktop calls.
//
// Threads: handlers run under the object's re-entrant write lock on the thread the replication
// delivers them on; the object belongs to the thread that made it, where its slots run.
#pragma once

#include "FullLog.h"
#include "Reflection.h"
#include "applicationsharing/LocalWindowManagerInterface.h"
#include "applicationsharing/WindowNodeRMI.h"
#include "applicationsharing/WindowStoreReflection.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"
#include "policies/CallPolicy.h"
#include "presentation/AddressLabel.h"
#include "threading/Post.h"
#include "threading/ReaderWriterLockable.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace service {

template <class t_TypeStore>
class WindowManagerRMI : public LocalWindowManagerStreamSource, public hx::SingleThreadPolicy {
    SL_REMOTE_REFLECTION(WindowManagerRMI, LocalWindowManagerInterface)

public:
    using Manager = typename t_TypeStore::WindowManager;
    using Node = typename t_TypeStore::WindowNode;
    using NodePtr = SmartPtr<Node>;

    struct Desktop {
        NodePtr mRootWindow;
        // True: the background is the painted desktop's main colour, else mBackgroundColor.
        bool mAutoBackground = false;
        unsigned int mBackgroundColor = 0;
    };

    // No desktop is shown; no desktop record bears this name.
    static inline std::string const cInvalidDesktop = "TavoluxInvalidDesktop";
    static constexpr size_t cMaxDesktops = 256;
    static constexpr hx::LifeCycleState cShutDownMark = hx::LifeCycleState(0x100000);

    WindowManagerRMI();
    ~WindowManagerRMI() override;

    // Same active name and, name by name, equal root windows; monitors, view region and lock aside.
    bool equals(LocalWindowManagerInterface const& other) const override;
    hx::delegate::signal0<>& getChangedViewEvent() override { return mChangedViewEvent; }
    std::vector<hx::Rect> const& getMonitorList() const override { return mPhysicallyMonitors; }
    hx::Region const& getVisibleMonitorRegion() const override { return mViewRegion; }
    virtual hx::Region const& getViewRegion() const { return mViewRegion; }
    // The stream-source face only where a recording layer stacks on this one.
    void getRecordingStreamSourceLCI(recording::RecordingStreamSourceLCI** out) override;
    // Every connection to the peer starts from no desktops: the peer sends them all again.
    void onObjectHomeConnected() override;

    // Removes every desktop through the store's full handler chain.
    void removeDesktops();

    void OnSelectDesktopEvent(std::string const& name);
    void OnAddDesktopEvent(std::string const& name, NodePtr& root, bool& autoBackground, unsigned int& backgroundColor);
    void OnRemoveDesktopEvent(std::string const& name);
    void OnLockOutputEvent(bool& locked);
    void onChangeResolutionEvent(std::vector<hx::Rect>& monitors);
    void onChangeViewRegion(hx::Region& region);

    // Read under the object's lock.
    std::map<std::string, Desktop> const& desktops() const { return mDesktops; }
    std::string const& activeDesktop() const { return mActiveDesktop; }
    bool outputLocked() const { return mOutputLocked; }

    std::map<std::string, Desktop> mDesktops;
    std::string mActiveDesktop = cInvalidDesktop;
    bool mOutputLocked = false;
    std::vector<hx::Rect> mPhysicallyMonitors;
    hx::Region mViewRegion;
    hx::delegate::signal0<> mChangedViewEvent;

private:
    Manager& self() { return static_cast<Manager&>(*this); }
};

namespace window_manager_detail {

// Two empty rectangles are the same monitor whatever their corners.
inline bool sameMonitors(std::vector<hx::Rect> const& a, std::vector<hx::Rect> const& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(a[i].IsEmpty() && b[i].IsEmpty()) && !(a[i] == b[i]))
            return false;
    }
    return true;
}

} // namespace window_manager_detail

template <class t_TypeStore> void WindowManagerRMI<t_TypeStore>::reflectionSetup(sl::TypeInfo* type)
{
    window_store_reflection::declareInterface(type, "WindowManagerRMI");
    auto const add = window_store_reflection::eventAdder(type);
    add("WindowManagerType::OnSelectDesktopEvent", &Manager::OnSelectDesktopEvent, sl::PRIORITY_LEVEL_1);
    add("WindowManagerType::OnAddDesktopEvent", &Manager::OnAddDesktopEvent, sl::PRIORITY_LEVEL_1);
    add("WindowManagerType::OnRemoveDesktopEvent", &Manager::OnRemoveDesktopEvent, sl::PRIORITY_LEVEL_5);
    add("WindowManagerType::OnLockOutputEvent", &Manager::OnLockOutputEvent, sl::PRIORITY_LEVEL_1);
    add("WindowManagerType::onChangeResolutionEvent", &Manager::onChangeResolutionEvent, sl::PRIORITY_LEVEL_1);
    add("WindowManagerType::onChangeViewRegion", &Manager::onChangeViewRegion, sl::PRIORITY_LEVEL_1);
    // Local only: the argument cannot travel.
    sl::reflection::addMethod(type, "WindowManagerType::getRecordingStreamSourceLCI",
        &WindowManagerRMI::getRecordingStreamSourceLCI, sl::PRIVATE);
    SL_PROPERTY(type, WindowManagerRMI, mPhysicallyMonitors);
    SL_PROPERTY(type, WindowManagerRMI, mViewRegion);
}

template <class t_TypeStore> WindowManagerRMI<t_TypeStore>::WindowManagerRMI()
{
    moveToThread(hx::threading::currentThreadInfo());
}

template <class t_TypeStore> WindowManagerRMI<t_TypeStore>::~WindowManagerRMI()
{
    addLifeCycleMark(cShutDownMark);
    disconnect_all();
}

template <class t_TypeStore> bool WindowManagerRMI<t_TypeStore>::equals(LocalWindowManagerInterface const& other) const
{
    auto const* peer = dynamic_cast<WindowManagerRMI const*>(&other);
    if (!peer)
        return false;
    if (peer == this)
        return true;
    hx::threading::ScopedReadLock mine(this);
    hx::threading::ScopedReadLock theirs(peer);
    if (mActiveDesktop != peer->mActiveDesktop || mDesktops.size() != peer->mDesktops.size())
        return false;
    for (auto a = mDesktops.begin(), b = peer->mDesktops.begin(); a != mDesktops.end(); ++a, ++b) {
        if (a->first != b->first || !a->second.mRootWindow->equals(*b->second.mRootWindow))
            return false;
    }
    return true;
}

template <class t_TypeStore>
void WindowManagerRMI<t_TypeStore>::getRecordingStreamSourceLCI(recording::RecordingStreamSourceLCI** out)
{
    *out = this->HasRecordingAbilities() ? static_cast<recording::RecordingStreamSourceLCI*>(this) : nullptr;
}

template <class t_TypeStore> void WindowManagerRMI<t_TypeStore>::onObjectHomeConnected()
{
    removeDesktops();
    LocalWindowManagerInterface::onObjectHomeConnected();
}

template <class t_TypeStore> void WindowManagerRMI<t_TypeStore>::removeDesktops()
{
    hx::threading::ScopedWriteLock lock(this);
    std::map<std::string, Desktop> const copy = mDesktops;
    for (auto const& entry : copy)
        self().OnRemoveDesktopEvent(entry.first);
}

template <class t_TypeStore> void WindowManagerRMI<t_TypeStore>::OnSelectDesktopEvent(std::string const& name)
{
    hx::threading::ScopedWriteLock lock(this);
    if (name == cInvalidDesktop || mDesktops.count(name) != 0) {
        mActiveDesktop = name;
        return;
    }
    HX_LOG(LogError) << "OnSelectDesktopEvent failed for '" << name << "'" << std::endl;
}

template <class t_TypeStore>
void WindowManagerRMI<t_TypeStore>::OnAddDesktopEvent(
    std::string const& name, NodePtr& root, bool& autoBackground, unsigned int& backgroundColor)
{
    hx::threading::ScopedWriteLock lock(this);
    // The painting and recording layers walk a desktop's root without checking it.
    if (!root || name == cInvalidDesktop || (mDesktops.count(name) == 0 && mDesktops.size() >= cMaxDesktops)) {
        HX_LOG(LogError) << "OnAddDesktopEvent refused for '" << name << "': " << hx::vorna_InvalidParameter
                         << std::endl;
        return;
    }
    Desktop& desktop = mDesktops[name];
    desktop.mRootWindow = root;
    desktop.mAutoBackground = autoBackground;
    desktop.mBackgroundColor = backgroundColor;
}

template <class t_TypeStore> void WindowManagerRMI<t_TypeStore>::OnRemoveDesktopEvent(std::string const& name)
{
    hx::threading::ScopedWriteLock lock(this);
    auto const found = mDesktops.find(name);
    if (found == mDesktops.end())
        return;
    mDesktops.erase(found);
    mActiveDesktop = mDesktops.empty() ? cInvalidDesktop : mDesktops.begin()->first;
}

template <class t_TypeStore> void WindowManagerRMI<t_TypeStore>::OnLockOutputEvent(bool& locked)
{
    hx::threading::ScopedWriteLock lock(this);
    mOutputLocked = locked;
}

template <class t_TypeStore>
void WindowManagerRMI<t_TypeStore>::onChangeResolutionEvent(std::vector<hx::Rect>& monitors)
{
    {
        hx::threading::ScopedWriteLock lock(this);
        if (!window_manager_detail::sameMonitors(monitors, mPhysicallyMonitors))
            mPhysicallyMonitors = monitors;
    }
    remoteInvoke(sl::AddressLabel(), &Manager::onChangeResolutionEvent, monitors);
    mChangedViewEvent();
}

template <class t_TypeStore> void WindowManagerRMI<t_TypeStore>::onChangeViewRegion(hx::Region& region)
{
    {
        hx::threading::ScopedWriteLock lock(this);
        if (!region.equals(mViewRegion))
            mViewRegion.CopyFrom(region);
    }
    remoteInvoke(sl::AddressLabel(), &Manager::onChangeViewRegion, region);
    mChangedViewEvent();
}

} // namespace service
