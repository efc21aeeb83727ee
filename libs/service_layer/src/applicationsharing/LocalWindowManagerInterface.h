// service::LocalWindowManagerInterface: the local face of a shared desktop, the window manager of a
// sharing peer that this side keeps as a replica, paints, records and may serve again. Local
// components (the remote-access endpoint, the recording) never see the layer classes; they hold the
// object as this interface, read the painted desktop, the monitors and the view region through it
// and listen to its events. It is not replicated itself: its one remote method is private, a local
// call by name through which a holder of the remote object finds this interface.
//
// Every operation has the default of a desktop that is only viewed: the layers of a type store
// (WindowTypeStore.h) replace what they provide. The capture operations keep their defaults in
// every store: this system views and relays shared desktops and never captures one.
//
// Threads: the signals are delegate signals, each slot running on the thread its connection names.
// Callers reading the view region or the monitor list hold the object's write lock while they use
// the references; the layers take the same lock in every handler.
#pragma once

#include "ErrorID.h"
#include "applicationsharing/LocalWindowNodeInterface.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"
#include "presentation/IExternizableDecl.h"
#include "recording/sources/RecordingStreamSourceLCI.h"
#include "remote_control/InputActions.h"

#include <list>
#include <vector>

namespace hx {
class Bitmap;
namespace io {
class File;
} // namespace io
} // namespace hx

namespace service {

class LocalWindowManagerInterface : public sl::IExternizable {
    SL_REMOTE_REFLECTION(LocalWindowManagerInterface, sl::IExternizable)

public:
    using ReplaceBitmapEvent = hx::delegate::signal2<SmartPtr<hx::Bitmap> const&, hx::Rect const&>;
    using InvalidRegionEvent = hx::delegate::signal1<SmartPtr<hx::Region> const&>;
    using NodePtr = SmartPtr<LocalWindowNodeInterface>;

    LocalWindowManagerInterface();
    ~LocalWindowManagerInterface() override;

    // Both emit the subscription-state signal after the base has updated the subscription.
    void onObjectHomeConnected() override;
    void onObjectHomeDisconnected(hx::ErrorID reason) override;

    virtual bool isClient() const { return false; }
    virtual hx::delegate::signal0<>& getSubscribtionStateChangeEvent() { return mSubscribtionStateChangeEvent; }
    virtual bool equals(LocalWindowManagerInterface const& other) const = 0;
    // 100413 without a painting layer.
    virtual hx::ErrorID InsertSnapshot(hx::io::File&) { return hx::dl_ServiceNotSupported; }
    virtual hx::ErrorID HasPaintingAbilities() const { return hx::dl_ServiceNotSupported; }
    // The defaults are process-wide signals that nothing emits.
    virtual ReplaceBitmapEvent& GetReplaceBitmapEvent();
    virtual InvalidRegionEvent& GetInvalidRegionEvent();
    virtual hx::delegate::signal0<>& getChangedViewEvent();
    virtual SmartPtr<hx::Bitmap> GetBitmap() { return {}; }
    virtual hx::Point getViewOffset() const { return {}; }
    virtual void* GetRootLayer() { return nullptr; }
    virtual void Paint(hx::Bitmap&, int) { }
    virtual void OnPaintMouse(remote_control::MouseAction const&) { }
    virtual void PausePaint(bool) { }
    virtual bool IsPaintPausing() const { return false; }

    // ---- capture: defaults in every store
    virtual bool HasCapturingAbilities() const { return false; }
    virtual int ActivateVisualGrabbing(bool) { return 0; }
    virtual int PauseVisualGrabbing(bool) { return 0; }
    virtual void SetVisibleMonitorRegion(hx::Region const&) { }
    virtual void ConfigureCapturingWindow(unsigned int, SHOW_STATE, unsigned int) { }
    virtual void RefreshFocusedWindow() { }
    virtual bool IsGrabbing() const { return false; }
    virtual bool IsGrabbingPausing() const { return false; }
    virtual bool IsGrabbingPausingByUser() const { return false; }

    // A process-wide empty region and list unless the replicated layer holds the peer's.
    virtual hx::Region const& getVisibleMonitorRegion() const;
    virtual std::vector<hx::Rect> const& getMonitorList() const;

    virtual void* GetCapturingWindowEvent() { return nullptr; }
    virtual void GetWindowList(std::list<unsigned int>&) const { }
    virtual NodePtr GetWindowFromPos(SHOW_STATE, hx::Point const&) const { return {}; }
    virtual NodePtr GetWindowNode(unsigned int) { return {}; }
    virtual bool HasRecordingAbilities() const { return false; }
    // Whether this object serves the desktop to subscribers of its own.
    virtual bool isServer() const { return false; }
    virtual void* GetSystemCapturing() { return nullptr; }

    // The local call "getLocalWindowManagerInterface" writes this interface into *out.
    void getLocalWindowManagerInterface(LocalWindowManagerInterface** out) { *out = this; }

    // Showing-updates diagnostic mode, read by the painting layers; nothing sets it.
    static bool gShowingUpdates;

private:
    hx::delegate::signal0<> mSubscribtionStateChangeEvent;
};

// The interface with the recordable-stream face: a recording is an ordinary subscriber of the
// desktop under its stream number, and whether a stream is available is decided by isServer()
// first. The replicated manager layer derives from this.
using LocalWindowManagerStreamSource = recording::RecordingStreamSourceBase<LocalWindowManagerInterface>;

} // namespace service
