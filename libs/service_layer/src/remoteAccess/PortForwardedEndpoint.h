// service::PortForwardedEndpoint: what the endpoints that reach their server through a local port
// forwarding of the gateway tunnel (VNC, RDP) have alike. The screen is connected by the first URL
// alone; there is no separate clipboard or pointer-mouse connection, no pointer mouse and no
// recording. The geometry is the derived endpoint's to fill.
#pragma once

#include "delegate/CallBack.h"
#include "remoteAccess/IRemoteAccessEndpoint.h"

namespace service {

class PortForwardedEndpoint : public IRemoteAccessEndpoint, public hx::delegate::CallBack {
public:
    std::vector<QRect> const& monitors() const override { return mMonitors; }
    QRect const& virtualScreen() const override { return mVirtualScreen; }
    QRegion const& monitorRgn() const override { return mMonitorRgn; }

    // connect(appsharing); the remote-control URL is not used.
    void connectAppsharing(sl::Url const& appsharing, sl::Url const&) override { connect(appsharing); }
    void connectClipboard(sl::Url const&) override { }
    void connectPointerMouse(sl::Url const&) override { }
    void pointerMouse(remote_control::MouseAction const&) override { }

    bool isRecordable() const override { return false; }
    bool isRecording() const override { return false; }
    bool isPause() const override { return false; }
    void startRecording(std::string const&, std::string const&) override { }
    void pauseRecording() override { }
    void resumeRecording() override { }
    void stopRecording() override { }
    uint32_t getRecordingDurationMs() const override { return 0; }
    uint32_t getRecordingSizeBytes() const override { return 0; }

    // Ignored when `url` equals the last URL.
    virtual void connect(sl::Url const& url) = 0;
    virtual void disconnect() = 0;

protected:
    std::vector<QRect> mMonitors;
    QRect mVirtualScreen;
    QRegion mMonitorRgn;
};

} // namespace service
