// service::RdpRemoteAccessEndpoint: the remote-access endpoint for RDP servers. Its client service
// makes it, but the facade selects it for no scheme. Asked to connect, it opens a local port
// forwarding to the server's address through the gateway tunnel and logs the outcome; it shows no
// screen, sends no input and exchanges no clipboard. Each RDP address is forwarded at most once in
// its life: the last URL is never forgotten.
//
// Bound to the creating thread; the forwarding's answers arrive there later.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "remoteAccess/IRemoteAccessEndpoint.h"

namespace service {

class ServiceRepository;

class RdpRemoteAccessEndpoint : public IRemoteAccessEndpoint, public hx::delegate::CallBack {
public:
    explicit RdpRemoteAccessEndpoint(ServiceRepository& repository);
    ~RdpRemoteAccessEndpoint() override;
    RdpRemoteAccessEndpoint(RdpRemoteAccessEndpoint const&) = delete;
    RdpRemoteAccessEndpoint& operator=(RdpRemoteAccessEndpoint const&) = delete;

    std::vector<QRect> const& monitors() const override { return mMonitors; }
    QRect const& virtualScreen() const override { return mVirtualScreen; }
    QRegion const& monitorRgn() const override { return mMonitorRgn; }
    std::shared_ptr<QImage> image() const override { return mImage; }

    // connect(appsharing).
    void connectAppsharing(sl::Url const& appsharing, sl::Url const& remoteControl) override;
    void connectClipboard(sl::Url const&) override { }
    void connectPointerMouse(sl::Url const&) override { }
    void disconnectAll() override { }

    void controlKeyboard(remote_control::KeyboardAction const&) override { }
    void controlMouse(remote_control::MouseAction const&) override { }
    void pointerMouse(remote_control::MouseAction const&) override { }
    void flushState() override { }

    bool isRecordable() const override { return false; }
    bool isRecording() const override { return false; }
    bool isPause() const override { return false; }
    void startRecording(std::string const&, std::string const&) override { }
    void pauseRecording() override { }
    void resumeRecording() override { }
    void stopRecording() override { }
    uint32_t getRecordingDurationMs() const override { return 0; }
    uint32_t getRecordingSizeBytes() const override { return 0; }

    void snapshotLocalClipboard() override { }
    void snapshotRemoteClipboard() override { }
    bool hasLocalClipboardChanged() override { return false; }
    bool hasRemoteClipboardChanged() override { return false; }
    void offerLocalClipboardRemote() override { }
    void offerRemoteClipboardLocal() override { }

    // Forwards the address unless it equals the last URL.
    virtual void connect(sl::Url const& url);
    virtual void disconnect() { }

    // Cuts the answers still to come.
    void onShutdownBegin();

private:
    void onLocalPortForwarding(sl::Url const& localUrl);
    void onFail(hx::ErrorID error);

    ServiceRepository& mRepository;
    sl::Url mUrl;
    std::vector<QRect> const mMonitors;
    QRect const mVirtualScreen;
    QRegion const mMonitorRgn;
    std::shared_ptr<QImage> const mImage;
};

} // namespace service
