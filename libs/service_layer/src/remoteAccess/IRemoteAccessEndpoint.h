// service::IRemoteAccessEndpoint: a remote screen seen from the viewer's side: its image and
// monitors, the remote pointer, keyboard and mouse control, the pointer mouse, clipboard exchange
// and the recording of what is shown. Views draw and steer it; the facade RemoteAccessEndpoint
// forwards to one of the concrete endpoints (object protocol, VNC viewer, RDP).
//
// Bound to the thread that creates it (the main thread in the program); every operation is called
// there and reports nothing back inside the call. The four signals may be raised on another thread
// (the VNC viewer draws on its own); listeners that name their thread receive posted calls.
#pragma once

#include "delegate/Observable.h"
#include "delegate/Signal.h"
#include "policies/CallPolicy.h"
#include "remote_control/InputActions.h"
#include "transport/Url.h"

#include <QImage>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace service {

class IRemoteAccessEndpoint : public hx::delegate::Observable, public hx::SingleThreadPolicy {
public:
    ~IRemoteAccessEndpoint() override = default;

    // The remote monitors, the rectangle around them all and their union.
    virtual std::vector<QRect> const& monitors() const = 0;
    virtual QRect const& virtualScreen() const = 0;
    virtual QRegion const& monitorRgn() const = 0;
    // The current remote picture; shared with the endpoint, empty before the first one.
    virtual std::shared_ptr<QImage> image() const = 0;

    // Connect the screen (and its remote control), the clipboard and the pointer mouse to the
    // remote objects named by the URLs; results show only in the state and the signals.
    virtual void connectAppsharing(sl::Url const& appsharing, sl::Url const& remoteControl) = 0;
    virtual void connectClipboard(sl::Url const& clipboard) = 0;
    virtual void connectPointerMouse(sl::Url const& pointerMouse) = 0;
    // Ends every connection; the same URLs connect again afterwards.
    virtual void disconnectAll() = 0;

    // Raised when the remote pointer moves or changes shape.
    virtual hx::delegate::signal1<remote_control::MouseAction const&>& getMouseEvent() { return mMouseEvent; }

    // Input for the remote side; flushState releases what is held so far.
    virtual void controlKeyboard(remote_control::KeyboardAction const& action) = 0;
    virtual void controlMouse(remote_control::MouseAction const& action) = 0;
    virtual void pointerMouse(remote_control::MouseAction const& action) = 0;
    virtual void flushState() = 0;

    // Whether the screen now shown can be recorded, is recorded, is paused.
    virtual bool isRecordable() const = 0;
    virtual bool isRecording() const = 0;
    virtual bool isPause() const = 0;
    // Records into movieBasePath + ".swf" and writes the page movieBasePath + ".html" that embeds
    // the player movie at playerPath.
    virtual void startRecording(std::string const& movieBasePath, std::string const& playerPath) = 0;
    virtual void pauseRecording() = 0;
    virtual void resumeRecording() = 0;
    virtual void stopRecording() = 0;
    // The recording so far.
    virtual uint32_t getRecordingDurationMs() const = 0;
    virtual uint32_t getRecordingSizeBytes() const = 0;

    // Clipboard exchange: a snapshot remembers the side's current content, "changed" compares with
    // it, an offer copies one side's content to the other.
    virtual void snapshotLocalClipboard() = 0;
    virtual void snapshotRemoteClipboard() = 0;
    virtual bool hasLocalClipboardChanged() = 0;
    virtual bool hasRemoteClipboardChanged() = 0;
    virtual void offerLocalClipboardRemote() = 0;
    virtual void offerRemoteClipboardLocal() = 0;

    // Lets an endpoint draw the pointer itself; does nothing here.
    virtual void OnPaintMouse(remote_control::MouseAction const&) { }

    // The monitors or the virtual screen changed.
    hx::delegate::signal0<void> mGeometryChanged;
    // This rectangle of the image changed (virtual-screen coordinates).
    hx::delegate::signal1<QRect const&> mSurfaceChanged;
    hx::delegate::signal0<void> mConnectionStatusChanged;
    hx::delegate::signal1<remote_control::MouseAction const&> mMouseEvent;
};

} // namespace service
