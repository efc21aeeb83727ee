// service::WindowManagerPainting: the painting layer of a window manager, over the layer below it
// (t_Parent). It keeps one desktop bitmap sized to the active desktop, paints that desktop's
// window tree into it, and repaints only what the tree reports through the layer's change
// collector (every desktop node is connected to mExportInterface when the desktop is added).
//
// Schedule: while a desktop is active a layer-timer callback (every 48 ms) posts one flush at a
// time to the main thread, and only while somebody listens to GetInvalidRegionEvent. The flush
// recomputes the painting regions when the tree asked for it, repaints the collected region
// widened to whole 16 by 16 tiles and emits that region.
//
// Threads: desktop and resolution handlers run where the replica's calls are delivered, under the
// object's write lock; the flush runs on the main thread under it; the timer callback takes no
// lock. Lock order: the object's write lock, then the bitmap's lock, then the collector's.
// Destruction never waits on the main thread for a flush queued there: the queued task is
// dropped with the object's slots instead.
#pragma once

#include "ErrorID.h"
#include "LogTiming.h"
#include "Reflection.h"
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/LocalWindowManagerInterface.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "graphic/Bitmap.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"
#include "remote_control/InputActions.h"
#include "threading/CountableEvent.h"
#include "threading/MessageLoop.h"
#include "threading/ReaderWriterLockable.h"
#include "threading/ThreadCheck.h"
#include "threading/ThreadObj.h"
#include "time/LayerTimer.h"
#include "time/Time.h"
#include "unix/MouseCursorBitmap_unix.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace service {

template <class t_Parent> class WindowManagerPainting : public t_Parent {
    SL_REMOTE_REFLECTION(WindowManagerPainting, t_Parent)

public:
    using typename t_Parent::Node;
    using typename t_Parent::NodePtr;

    static constexpr hx::LifeCycleState cShutDownMark = hx::LifeCycleState(0x20000);
    static constexpr hx::LifeCycleState cReleasedMark = hx::LifeCycleState(0x8000000);
    static inline std::string const cPauseDesktop = "TavoluxPauseDesktop";
    static constexpr int cDefaultWidth = 800;
    static constexpr int cDefaultHeight = 600;
    static constexpr uint32_t cPaintPeriodUs = 50000;
    // Repainted regions are whole tiles of the window contents.
    static constexpr hx::Point snap { 16, 16 };
    static constexpr hx::Point nop { 1, 1 };

    WindowManagerPainting();
    ~WindowManagerPainting() override;

    hx::ErrorID HasPaintingAbilities() const override { return hx::NoError; }
    LocalWindowManagerInterface::ReplaceBitmapEvent& GetReplaceBitmapEvent() override { return mReplaceBitmapEvent; }
    LocalWindowManagerInterface::InvalidRegionEvent& GetInvalidRegionEvent() override { return mInvalidRegionEvent; }
    SmartPtr<hx::Bitmap> GetBitmap() override;
    hx::Point getViewOffset() const override;
    // Paints the active desktop into target; what the change collector held before goes with it.
    void Paint(hx::Bitmap& target, int) override;
    // Records the cursor and invalidates its old and new rectangles.
    void OnPaintMouse(remote_control::MouseAction const& action) override;
    void PausePaint(bool pause) override { mPaintPaused.store(pause); }
    bool IsPaintPausing() const override { return mPaintPaused.load(); }

    void OnSelectDesktopEvent(std::string const& name);
    void OnAddDesktopEvent(std::string const& name, NodePtr& root, bool& autoBackground, unsigned int& backgroundColor);
    void OnRemoveDesktopEvent(std::string const& name);
    void onChangeResolutionEvent(std::vector<hx::Rect>& monitors);

    // The flush: repaints what was collected and emits it. Main thread (checked in debug builds
    // once the main loop exists).
    void flushDesktopUpdates();
    static void LayerTimerCallback(void* context, unsigned long const& tick);

    // Only the tests and the cursor switch's owner read these.
    bool timerRunning() const { return mPaintTimer != hx::time::LayerTimer::INVALID_HANDLE; }
    bool mPaintMouse = false;

protected:
    void ConfigureActiveDesktop(bool repaint);
    void AllocateBitmap(hx::Rect const& rect);
    static void SetBitmapToDefault(hx::Bitmap* bitmap);
    void PaintMouse();
    // The desktop's top-left corner on pixel (0, 0), its own region as parent and view.
    void updatePaintingRegion(Node& root, bool visible);
    Node* activeRoot() const;
    void killTimer();

private:
    static hx::Rect whole(hx::Bitmap const& bitmap) { return hx::Rect { 0, 0, bitmap.m_width, bitmap.m_height }; }
    void emitInvalid(hx::Region const& region);
    // True on the main loop's thread, and on any thread while there is no main loop.
    static bool onMainThread()
    {
        hx::MessageLoop const* const loop = hx::MessageLoop::instance();
        return !loop || loop->isOwnThread();
    }

    SmartPtr<hx::Bitmap> mBitmap;
    // GetBitmap reads the pointer without the object lock while a handler may replace it.
    mutable std::mutex mBitmapGuard;
    uint32_t mPaintTimer = hx::time::LayerTimer::INVALID_HANDLE;
    std::atomic<bool> mPaintPaused { false };
    hx::Point mMousePos;
    remote_control::MOUSE_SHAPE_NAME mMouseShape = remote_control::QX_NONE;
    SmartPtr<hx::threading::CountableEvent> mFlushTicket { new hx::threading::CountableEvent(1) };
    LocalWindowManagerInterface::ReplaceBitmapEvent mReplaceBitmapEvent;
    LocalWindowManagerInterface::InvalidRegionEvent mInvalidRegionEvent;
    ExportInterface::ChangeCollector mChangeCollector;
    SmartPtr<ExportInterface::IsValid> mIsValid { new ExportInterface::IsValid() };
    ExportInterface mExportInterface { &mChangeCollector, mIsValid };

    static inline std::atomic<uint64_t> lastFullPaintMs { 0 };
};

template <class t_Parent> void WindowManagerPainting<t_Parent>::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowManagerClient");
    uint64_t const inherited = type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
    type->SetCustomTrait(
        sl::ISerializable::C_BEHAVIOUR_TRAIT, (inherited == ~uint64_t(0) ? 0 : inherited) | sl::IS_CLIENT);
}

template <class t_Parent> WindowManagerPainting<t_Parent>::WindowManagerPainting()
{
    mExportInterface.mVisible = true;
    hx::threading::ScopedWriteLock lock(this);
    AllocateBitmap(hx::Rect {});
}

template <class t_Parent> WindowManagerPainting<t_Parent>::~WindowManagerPainting()
{
    this->addLifeCycleMark(cShutDownMark);
    {
        hx::threading::ScopedWriteLock lock(this);
        mIsValid->valid = false;
        killTimer();
    }
    // Afterwards no flush runs: a queued one does nothing and one running elsewhere has ended.
    // Waiting for the flush's ticket instead would never end when the queue that holds the flush
    // is itself being torn down and its task holds the last reference to us.
    this->disconnect_all();
    this->addLifeCycleMark(cReleasedMark);
}

template <class t_Parent> void WindowManagerPainting<t_Parent>::killTimer()
{
    if (mPaintTimer == hx::time::LayerTimer::INVALID_HANDLE)
        return;
    uint64_t const killedAt = hx::time::time_ms();
    if (hx::time::LayerTimer::get().KillTimer(mPaintTimer) == hx::sl_TimeOut) {
        // The timer thread may still be inside our callback.
        while (hx::time::time_ms() < killedAt + 250)
            hx::threading::SleepEx(1);
    }
    mPaintTimer = hx::time::LayerTimer::INVALID_HANDLE;
}

template <class t_Parent> SmartPtr<hx::Bitmap> WindowManagerPainting<t_Parent>::GetBitmap()
{
    std::lock_guard guard(mBitmapGuard);
    return mBitmap;
}

template <class t_Parent> hx::Point WindowManagerPainting<t_Parent>::getViewOffset() const
{
    hx::threading::ScopedReadLock lock(this);
    hx::Rect const box = this->getViewRegion().GetRgnBox();
    return hx::Point { box.left, box.top };
}

template <class t_Parent>
typename WindowManagerPainting<t_Parent>::Node* WindowManagerPainting<t_Parent>::activeRoot() const
{
    if (this->mActiveDesktop == t_Parent::cInvalidDesktop)
        return nullptr;
    auto const found = this->mDesktops.find(this->mActiveDesktop);
    return found == this->mDesktops.end() ? nullptr : found->second.mRootWindow.get();
}

template <class t_Parent> void WindowManagerPainting<t_Parent>::updatePaintingRegion(Node& root, bool visible)
{
    hx::Region own;
    hx::Point position;
    {
        hx::threading::ScopedReadLock read(&root);
        own.CopyFrom(root.m_properties.m_windowRegion);
        position = root.m_properties.m_position;
    }
    hx::Region covered;
    root.UpdatePaintingRegion(
        hx::Point {} - position, own, covered, own, 0, applicationsharing::ColorFilterUrpAdapter(), visible);
}

template <class t_Parent> void WindowManagerPainting<t_Parent>::AllocateBitmap(hx::Rect const& rect)
{
    // A peer's region may span the whole coordinate range; a size beyond the bitmap's limit leaves
    // it without pixels: nothing is painted, nothing breaks.
    auto const extent = [](int32_t from, int32_t to, int fallback) {
        return from < to ? int(std::min<int64_t>(int64_t(to) - from, INT32_MAX)) : fallback;
    };
    int const width = rect.IsEmpty() ? cDefaultWidth : extent(rect.left, rect.right, cDefaultWidth);
    int const height = rect.IsEmpty() ? cDefaultHeight : extent(rect.top, rect.bottom, cDefaultHeight);
    SmartPtr<hx::Bitmap> fresh(new hx::Bitmap(width, height, false, true));
    std::lock_guard guard(mBitmapGuard);
    mBitmap = fresh;
}

template <class t_Parent> void WindowManagerPainting<t_Parent>::SetBitmapToDefault(hx::Bitmap* bitmap)
{
    if (!bitmap)
        return;
    hx::threading::ScopedLock lock(*bitmap);
    bitmap->SetClipping(hx::Region(whole(*bitmap)));
    bitmap->FillRect(whole(*bitmap), bitmap->m_backgroundColor);
}

template <class t_Parent> void WindowManagerPainting<t_Parent>::emitInvalid(hx::Region const& region)
{
    mInvalidRegionEvent(SmartPtr<hx::Region>(new hx::Region(region)));
}

template <class t_Parent> void WindowManagerPainting<t_Parent>::ConfigureActiveDesktop(bool repaint)
{
    Node* const root = activeRoot();
    if (!root) {
        SetBitmapToDefault(mBitmap.get());
        if (mBitmap)
            emitInvalid(hx::Region(whole(*mBitmap)));
        killTimer();
        if (repaint && mBitmap)
            mExportInterface.AddInvalidRect(whole(*mBitmap));
        return;
    }
    auto const& desktop = this->mDesktops.find(this->mActiveDesktop)->second;
    hx::Rect rect;
    {
        hx::threading::ScopedReadLock read(root);
        rect = root->m_properties.m_windowRegion.GetRgnBox();
    }
    bool replaced = !mBitmap;
    if (mBitmap && !(rect == whole(*mBitmap)))
        replaced = !(rect.IsEmpty() && (mBitmap->m_width <= 0 || mBitmap->m_height <= 0));
    if (replaced)
        AllocateBitmap(rect);
    if (replaced || repaint) {
        hx::threading::ScopedLock lock(*mBitmap);
        mBitmap->SetClipping(hx::Region(rect));
        root->Paint(*mBitmap, LocalWindowManagerInterface::gShowingUpdates);
        mBitmap->m_backgroundColor = desktop.mAutoBackground
            ? hx::RGBQUAD(mBitmap->GetMainColor(hx::Region(rect)).second & 0x00FFFFFFu)
            : hx::RGBQUAD(desktop.mBackgroundColor);
    }
    if (mPaintTimer == hx::time::LayerTimer::INVALID_HANDLE) {
        hx::time::LayerTimer& timer = hx::time::LayerTimer::get();
        mPaintTimer = timer.SetTimer(hx::time::LayerTimer::QP_NORMAL, 1, &WindowManagerPainting::LayerTimerCallback,
            this, int(cPaintPeriodUs / timer.tickLengthQs()), nullptr,
            ::MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, 407));
    }
    if (replaced)
        mReplaceBitmapEvent(mBitmap, whole(*mBitmap));
    if ((replaced || repaint) && mBitmap)
        mExportInterface.AddInvalidRect(whole(*mBitmap));
}

template <class t_Parent> void WindowManagerPainting<t_Parent>::LayerTimerCallback(void* context, unsigned long const&)
{
    auto* const self = static_cast<WindowManagerPainting*>(context);
    if (self->mFlushTicket->ticks() != 0)
        return;
    // Without a main loop (the foundation not started) there is nowhere to paint.
    hx::MessageLoop* const loop = hx::MessageLoop::instance();
    if (!loop || loop->isOwnThread())
        return;
    // This layer's own answers: the layers above may already be gone while the timer is killed.
    if (self->WindowManagerPainting::HasPaintingAbilities() != hx::NoError
        || self->mInvalidRegionEvent.GetNumberConnectedSlots() == 0)
        return;
    loop->post(hx::threading::ThreadObj::Task(hx::delegate::bind_w_args(
        self, &WindowManagerPainting::flushDesktopUpdates, SmartPtr<hx::threading::ThreadInfo>(), self->mFlushTicket)));
}

template <class t_Parent> void WindowManagerPainting<t_Parent>::flushDesktopUpdates()
{
    HX_CHECK_THREAD(
        onMainThread(), hx::MessageLoop::instance()->getSystemId(), "WindowManagerPainting::flushDesktopUpdates");
    if (IsPaintPausing())
        return;
    hx::threading::ScopedWriteLock lock(this);
    if (this->isShutDown() || mPaintTimer == hx::time::LayerTimer::INVALID_HANDLE)
        return;
    Node* const root = activeRoot();
    if (mChangeCollector.GetAndResetRegionChange() != 0) {
        if (root)
            updatePaintingRegion(*root, true);
        mChangeCollector.AddContentChange();
        ConfigureActiveDesktop(false);
    }
    if (LocalWindowManagerInterface::gShowingUpdates && lastFullPaintMs.load() < hx::time::time_ms()) {
        mChangeCollector.AddInvalidRect(whole(*mBitmap));
        lastFullPaintMs.store(hx::time::time_ms() + 1000);
    }
    if (!root)
        return;
    hx::Region collected;
    if (mChangeCollector.GetAndResetContentChange(&collected) == 0)
        return;
    hx::Region repainted(collected);
    {
        hx::threading::ScopedLock bitmapLock(*mBitmap);
        hx::Region const bounds(whole(*mBitmap));
        repainted.AssignIntersect(bounds);
        repainted.AssignScale(nop, snap, false, nop);
        repainted.AssignIntersect(bounds);
        mBitmap->SetClipping(repainted);
        root->Paint(*mBitmap, LocalWindowManagerInterface::gShowingUpdates);
        if (mPaintMouse && this->mActiveDesktop != cPauseDesktop)
            PaintMouse();
    }
    emitInvalid(repainted);
}

template <class t_Parent> void WindowManagerPainting<t_Parent>::Paint(hx::Bitmap& target, int)
{
    hx::threading::ScopedWriteLock lock(this);
    hx::threading::ScopedLock targetLock(target);
    Node* const root = activeRoot();
    if (mChangeCollector.GetAndResetRegionChange() != 0 && root)
        updatePaintingRegion(*root, true);
    // What was collected up to here goes with this paint, taken in one step: a window reports from
    // the thread that delivers its events, and what it reports while the paint runs is for the
    // next flush.
    mChangeCollector.GetAndResetContentChange(nullptr);
    if (root)
        root->Paint(target, LocalWindowManagerInterface::gShowingUpdates);
    else
        SetBitmapToDefault(&target);
}

template <class t_Parent> void WindowManagerPainting<t_Parent>::PaintMouse()
{
    if (mMouseShape == remote_control::QX_NONE)
        return;
    MouseCursorBitmap const& cursors = *MouseCursorBitmap::getSingleton();
    SmartPtr<hx::Bitmap> const image = cursors.GetCursor(mMouseShape);
    hx::Point const at = mMousePos - cursors.GetOffset(mMouseShape);
    hx::threading::ScopedLock lock(*mBitmap);
    mBitmap->BitBltAlpha(at, *image, whole(*image));
}

template <class t_Parent> void WindowManagerPainting<t_Parent>::OnPaintMouse(remote_control::MouseAction const& action)
{
    MouseCursorBitmap const& cursors = *MouseCursorBitmap::getSingleton();
    hx::threading::ScopedWriteLock lock(this);
    if (!mBitmap) {
        mMouseShape = action.mShape;
        return;
    }
    if (action.mPos == mMousePos && action.mShape == mMouseShape)
        return;
    mExportInterface.AddInvalidRect(cursors.CalcMouseRect(mMousePos, mMouseShape));
    mMousePos = action.mPos;
    mMouseShape = action.mShape;
    mExportInterface.AddInvalidRect(cursors.CalcMouseRect(mMousePos, mMouseShape));
}

template <class t_Parent> void WindowManagerPainting<t_Parent>::OnSelectDesktopEvent(std::string const& name)
{
    hx::threading::ScopedWriteLock lock(this);
    std::string const before = this->mActiveDesktop;
    t_Parent::OnSelectDesktopEvent(name);
    if (this->mActiveDesktop == before)
        return;
    ConfigureActiveDesktop(true);
    if (before != t_Parent::cInvalidDesktop) {
        auto const old = this->mDesktops.find(before);
        if (old != this->mDesktops.end())
            updatePaintingRegion(*old->second.mRootWindow, false);
    }
    if (Node* const root = activeRoot())
        updatePaintingRegion(*root, true);
}

template <class t_Parent>
void WindowManagerPainting<t_Parent>::OnAddDesktopEvent(
    std::string const& name, NodePtr& root, bool& autoBackground, unsigned int& backgroundColor)
{
    hx::threading::ScopedWriteLock lock(this);
    std::string const before = this->mActiveDesktop;
    t_Parent::OnAddDesktopEvent(name, root, autoBackground, backgroundColor);
    // Only a root the layer below stored is painted: a refused one may hang in another tree.
    auto const stored = this->mDesktops.find(name);
    if (!root || stored == this->mDesktops.end() || stored->second.mRootWindow != root)
        return;
    root->ConnectPaintingEvents(mExportInterface);
    ConfigureActiveDesktop(this->mActiveDesktop != before);
    if (this->mActiveDesktop == name)
        updatePaintingRegion(*root, true);
}

template <class t_Parent> void WindowManagerPainting<t_Parent>::OnRemoveDesktopEvent(std::string const& name)
{
    hx::threading::ScopedWriteLock lock(this);
    std::string const before = this->mActiveDesktop;
    t_Parent::OnRemoveDesktopEvent(name);
    if (this->mActiveDesktop == before)
        return;
    ConfigureActiveDesktop(true);
    if (Node* const root = activeRoot())
        updatePaintingRegion(*root, true);
}

template <class t_Parent> void WindowManagerPainting<t_Parent>::onChangeResolutionEvent(std::vector<hx::Rect>& monitors)
{
    hx::threading::ScopedWriteLock lock(this);
    t_Parent::onChangeResolutionEvent(monitors);
}

} // namespace service
