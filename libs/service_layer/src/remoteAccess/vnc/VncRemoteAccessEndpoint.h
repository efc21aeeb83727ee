// service::VncRemoteAccessEndpoint: the remote-access endpoint for "vnc" URLs. It asks the
// network-connection service for a local port forwarding to the server through the gateway tunnel,
// connects its VncViewerRecord to the local end and runs the RFB message loop on a thread of its
// own ("VncRemoteAccessEndpoint"). Updated rectangles are drawn into the image and announced by
// mSurfaceChanged; keys and mouse steps become RFB key and pointer events; the clipboard travels as
// RFB cut text. It records nothing and has no pointer mouse.
//
// States (owner thread):
//   idle        -> forwarding   connect with a URL other than the last one
//   forwarding  -> connecting   the forwarding is ready (same attempt only)
//   forwarding  -> idle         the forwarding failed (onFail logs it)
//   connecting  -> running      the handshake succeeded: the loop starts on the viewer thread
//   connecting  -> idle         the handshake failed: sl_InvalidServerAddress
//   running     -> idle         the loop ends (server closed, timeout, disconnect): onFail logs why
// Every connect and disconnect starts a new attempt: a forwarding that becomes ready for an older
// attempt is dropped, so a disconnect during the forwarding is final.
//
// Bound to the creating thread: every interface call, the forwarding's answers, the handshake
// (which blocks for the TCP connect and the RFB handshake) and the results. The viewer thread runs
// the loop and its hooks: mSurfaceChanged and mMouseEvent are raised there; the geometry is
// updated, and mGeometryChanged raised, on the owner thread.
#pragma once

#include "remoteAccess/PortForwardedEndpoint.h"
#include "remoteAccess/vnc/VncViewerRecord.h"

#include "ErrorID.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace hx::threading {
class ThreadObj;
}

namespace service {

class ServiceRepository;

class VncRemoteAccessEndpoint : public PortForwardedEndpoint {
public:
    explicit VncRemoteAccessEndpoint(ServiceRepository& repository);
    ~VncRemoteAccessEndpoint() override;
    VncRemoteAccessEndpoint(VncRemoteAccessEndpoint const&) = delete;
    VncRemoteAccessEndpoint& operator=(VncRemoteAccessEndpoint const&) = delete;

    // A copy of the last picture; it stays after the connection ends.
    std::shared_ptr<QImage> image() const override { return mRecord.image(); }

    // The clipboard travels over the RFB connection itself.
    // disconnect(), then forgets the URL so that the same one connects again.
    void disconnectAll() override;

    // The key's keysym and down flag.
    void controlKeyboard(remote_control::KeyboardAction const& action) override;
    // Wheel steps as buttons 4 and 5, then the held buttons at the action's position.
    void controlMouse(remote_control::MouseAction const& action) override;
    // No button at the last position; the held buttons are remembered for the next step.
    void flushState() override;

    // The local side is the text of the system clipboard (the X display's CLIPBOARD selection),
    // the remote side the last cut text the server sent. RFB carries Latin-1: characters beyond it
    // go as '?'. A local text above 1 MiB is not offered (logged): servers drop such a viewer. An
    // owner of the local clipboard that does not answer within 1 s leaves it out: the snapshot
    // stays, no change is seen and nothing is offered (logged once until it answers again).
    // Qt's clipboard works only on the application's thread, so the owner thread must be that one
    // (the main thread, as for the facade).
    void snapshotLocalClipboard() override;
    void snapshotRemoteClipboard() override;
    bool hasLocalClipboardChanged() override;
    bool hasRemoteClipboardChanged() override;
    void offerLocalClipboardRemote() override;
    void offerRemoteClipboardLocal() override;

    // Ignored when `url` equals the last URL (also after a failure, until disconnectAll).
    void connect(sl::Url const& url) override;
    // Ends a running connection and waits for the loop to end.
    void disconnect() override;

    // The next RFB button mask after a mouse step with these modifier bits: down bits press,
    // up bits release; a button named both ways ends up released.
    static int nextButtonMask(int mask, uint32_t modifiers);

private:
    using Fail = std::function<void(hx::ErrorID)>;

    void startAttempt(sl::Url const& url);
    void onLocalPortForwarding(sl::Url const& localUrl, uint64_t attempt);
    void onForwardingFailed(hx::ErrorID error, uint64_t attempt);
    void runMessageLoop();
    void onSuc();
    void onFail(hx::ErrorID error);
    void updateGeometry(int width, int height);
    void finishViewerThread();
    void onShutdownBegin();
    // The text of the local clipboard as RFB carries it; none while its owner does not answer.
    std::optional<std::string> currentLocalClipboard();

    ServiceRepository& mRepository;
    std::unique_ptr<hx::threading::ThreadObj> mViewerThread;
    sl::Url mUrl;
    // Counts the attempts; an answer carries the number of its own.
    uint64_t mAttempt = 0;
    std::string mRemoteClipboardSnapshot;
    std::string mLocalClipboardSnapshot;
    // Set while the local clipboard's owner does not answer, so that its silence is logged once.
    bool mLocalClipboardOwnerSilent = false;
    remote_control::MouseAction mLastControlAction;
    int mButtonMask = 0;
    // Written and read on the viewer thread only.
    remote_control::MouseAction mRemoteCursor;
    // Cleared on the owner thread to stop the loop, which reads it every round.
    std::atomic<bool> mRunning { false };
    VncViewerRecord mRecord;
};

} // namespace service
