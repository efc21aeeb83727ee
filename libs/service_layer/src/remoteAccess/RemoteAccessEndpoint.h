// service::RemoteAccessEndpoint: the facade the rest of the program holds. It forwards every call
// to one selected endpoint, chosen by the scheme of the URL given to a connect call ("urp": the
// object-protocol endpoint, "vnc": the VNC viewer, anything else: none), and re-emits the selected
// endpoint's signals as its own, so a view connects once and keeps working across switches.
//
// The two endpoints are made on first need by the client services "UrpClientService" and
// "VncClientService" of the repository, and kept until shutdown; switching never destroys one.
// Recording always goes to the object-protocol endpoint, whatever is selected.
//
// Bound to the creating thread; the forwarded signals are re-emitted on whichever thread the
// selected endpoint raises them. Nothing is locked.
#pragma once

#include "delegate/CallBack.h"
#include "remoteAccess/IRemoteAccessEndpoint.h"

#include <memory>

namespace service {

class ServiceRepository;

class RemoteAccessEndpoint : public IRemoteAccessEndpoint, public hx::delegate::CallBack {
public:
    explicit RemoteAccessEndpoint(ServiceRepository& repository);
    ~RemoteAccessEndpoint() override;
    RemoteAccessEndpoint(RemoteAccessEndpoint const&) = delete;
    RemoteAccessEndpoint& operator=(RemoteAccessEndpoint const&) = delete;

    std::vector<QRect> const& monitors() const override;
    QRect const& virtualScreen() const override;
    QRegion const& monitorRgn() const override;
    std::shared_ptr<QImage> image() const override;

    // Select by the first URL's scheme, then forward to the selected endpoint, if any.
    void connectAppsharing(sl::Url const& appsharing, sl::Url const& remoteControl) override;
    void connectClipboard(sl::Url const& clipboard) override;
    void connectPointerMouse(sl::Url const& pointerMouse) override;
    // The object-protocol endpoint first, then the VNC viewer, each when made.
    void disconnectAll() override;

    void controlKeyboard(remote_control::KeyboardAction const& action) override;
    void controlMouse(remote_control::MouseAction const& action) override;
    void pointerMouse(remote_control::MouseAction const& action) override;
    void flushState() override;

    bool isRecordable() const override;
    bool isRecording() const override;
    bool isPause() const override;
    // These four make the object-protocol endpoint when it is missing.
    void startRecording(std::string const& movieBasePath, std::string const& playerPath) override;
    void pauseRecording() override;
    void resumeRecording() override;
    void stopRecording() override;
    // 0 while the object-protocol endpoint has not been made.
    uint32_t getRecordingDurationMs() const override;
    uint32_t getRecordingSizeBytes() const override;

    void snapshotLocalClipboard() override;
    void snapshotRemoteClipboard() override;
    bool hasLocalClipboardChanged() override;
    bool hasRemoteClipboardChanged() override;
    void offerLocalClipboardRemote() override;
    void offerRemoteClipboardLocal() override;

    // "vnc" selects the VNC viewer, "urp" the object-protocol endpoint (each made when missing),
    // anything else none; the endpoint of the other kind is told to disconnect every time.
    void selectEndpoint(sl::Url const& url);
    // Moves the facade's slots to `next` and announces the switch; nothing when already selected.
    void selectEndpoint(std::shared_ptr<IRemoteAccessEndpoint> const& next);
    void resetEndpoint();

    bool hasSelectedEndpoint() const { return mSelectedEndpoint != nullptr; }
    IRemoteAccessEndpoint* selectedEndpoint() const { return mSelectedEndpoint.get(); }
    bool hasUrpEndpoint() const { return mUrpEndpoint != nullptr; }
    bool hasVncEndpoint() const { return mVncEndpoint != nullptr; }

    // Ends all connections to the selected endpoint and releases the endpoints without telling
    // them to disconnect; the destructor runs it first.
    void onShutdownBegin();

private:
    void tryCreateUrpEndpoint();
    void tryCreateVncEndpoint();
    void tryDisconnectUrpEndpoint();
    void tryDisconnectVncEndpoint();
    // Replace the endpoint with a new one from its client service; empty when that is missing.
    void createUrpEndpoint();
    void createVncEndpoint();

    void onGeometryChangedSignal();
    void onSurfaceChangedSignal(QRect const& rect);
    void onConnectionStatusChangedSignal();
    void onMouseEvent(remote_control::MouseAction const& action);
    void onNotifyChangeSignal();

    ServiceRepository& mRepository;
    std::shared_ptr<IRemoteAccessEndpoint> mUrpEndpoint;
    std::shared_ptr<IRemoteAccessEndpoint> mVncEndpoint;
    std::shared_ptr<IRemoteAccessEndpoint> mSelectedEndpoint;
    // What the queries return while nothing is selected.
    std::vector<QRect> const mNoMonitors;
    QRect const mNoVirtualScreen;
    QRegion const mNoMonitorRgn;
};

} // namespace service
