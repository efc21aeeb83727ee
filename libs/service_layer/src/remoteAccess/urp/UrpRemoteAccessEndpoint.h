// service::UrpRemoteAccessEndpoint: a remote screen served over the object-replication protocol.
// It owns a private RPC server with its own types and hub and six local objects of fixed names:
// the desktop replica (painted), the input-control replica, the pointer-mouse client, the local
// clipboard server, the remote-clipboard client and the local recorder. Connect calls subscribe
// the replicas to the remote objects their URLs name, over one UrpConnection per server address.
//
// Bound to the thread that creates it: every operation runs there and every result (connects,
// closes, the desktop's events, the recorder's changes) is delivered there. Nothing is answered
// inside a call. After a failed creation or once shutdown has begun an object member may be empty:
// every operation checks the object it uses and then does nothing, answering false or 0.
#pragma once

#include "ErrorID.h"
#include "clipboard/ClipboardRMI.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "graphic/Region.h"
#include "recording/RecorderRMI.h"
#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "transport/Url.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sl {
class IExternizable;
class RPC_Server;
class TypeRepository;
class UrpHub;
} // namespace sl

namespace service {

class LocalWindowManagerInterface;
class ServiceRepository;
class UrpConnection;
namespace remote_control {
class LocalInputControlInterface;
} // namespace remote_control

class UrpRemoteAccessEndpoint : public IRemoteAccessEndpoint, public hx::delegate::CallBack {
public:
    // One clipboard object's last own content and the snapshot taken of it (ClipboardState.cpp).
    class ClipboardState : public ClipboardRMI::IClipboardEvent {
    public:
        static constexpr unsigned int cNone = 0xFFFFFFFF;

        explicit ClipboardState(SmartPtr<ClipboardRMI> const& clipboard);
        ~ClipboardState() override;
        ClipboardState(ClipboardState const&) = delete;
        ClipboardState& operator=(ClipboardState const&) = delete;

        // Keeps content the object holds itself: a server's own, or a client's home's.
        void onChangedContentEvent(
            ClipboardFormatList const& formats, unsigned int number, ClipboardRMI::Reference const& source) override;
        void makeSnapshot() { mSnapshotNumber = mContentNumber; }
        bool hasClipboardChanged() const { return mContentNumber != mSnapshotNumber; }
        // Offers the other state's content to this state's object by reference.
        void setClipboardRef(ClipboardState const& other);
        void set(ClipboardFormatList const& formats, unsigned int number, ClipboardRMI::Reference const& source);
        void reset();
        void disconnect();
        void disconnectAndReset();
        bool isConnected() const;
        void clear();

        SmartPtr<ClipboardRMI> const& clipboard() const { return mClipboard; }
        unsigned int contentNumber() const { return mContentNumber; }
        ClipboardFormatList const& formats() const { return mFormats; }
        ClipboardRMI::Reference const& source() const { return mSource; }

    private:
        SmartPtr<ClipboardRMI> mClipboard;
        unsigned int mContentNumber = cNone;
        unsigned int mSnapshotNumber = cNone;
        ClipboardFormatList mFormats;
        ClipboardRMI::Reference mSource;
    };

    static constexpr unsigned int cKeyFrameBytes = 2000000;

    explicit UrpRemoteAccessEndpoint(ServiceRepository& repository);
    ~UrpRemoteAccessEndpoint() override;
    UrpRemoteAccessEndpoint(UrpRemoteAccessEndpoint const&) = delete;
    UrpRemoteAccessEndpoint& operator=(UrpRemoteAccessEndpoint const&) = delete;

    std::vector<QRect> const& monitors() const override { return mMonitors; }
    QRect const& virtualScreen() const override { return mVirtualScreen; }
    QRegion const& monitorRgn() const override { return mMonitorRgn; }
    // A view of the painted desktop; empty without a desktop replica.
    std::shared_ptr<QImage> image() const override;

    // Ignored while the URL equals the last one given; only the remote-control URL's path is used.
    void connectAppsharing(sl::Url const& appsharing, sl::Url const& remoteControl) override;
    void connectClipboard(sl::Url const& clipboard) override;
    void connectPointerMouse(sl::Url const& pointerMouse) override;
    void disconnectAll() override;

    // The input-control replica's mouse signal (the interface's own while it is missing).
    hx::delegate::signal1<remote_control::MouseAction const&>& getMouseEvent() override;

    void controlKeyboard(remote_control::KeyboardAction const& action) override;
    void controlMouse(remote_control::MouseAction const& action) override;
    void pointerMouse(remote_control::MouseAction const& action) override;
    void flushState() override;

    bool isRecordable() const override { return true; }
    bool isRecording() const override;
    bool isPause() const override;
    // Prepared and paused; it records only while wanted and the desktop is connected.
    void startRecording(std::string const& moviePath, std::string const& playerPath) override;
    void pauseRecording() override;
    void resumeRecording() override;
    void stopRecording() override;
    uint32_t getRecordingDurationMs() const override;
    uint32_t getRecordingSizeBytes() const override;

    void snapshotLocalClipboard() override;
    void snapshotRemoteClipboard() override;
    bool hasLocalClipboardChanged() override;
    bool hasRemoteClipboardChanged() override;
    void offerLocalClipboardRemote() override;
    void offerRemoteClipboardLocal() override;

    // Cuts every slot, closes the connections, drops the objects, ends the hub and the server.
    void onShutdownBegin();

    sl::RPC_Server* rpcServer() const { return mRpcServer; }
    SmartPtr<sl::TypeRepository> typeRepository() const;
    bool hasUrpConnection(sl::Url const& url) const;
    SmartPtr<sl::IExternizable> const& windowManager() const { return mWindowManager; }
    SmartPtr<sl::IExternizable> const& inputControl() const { return mInputControl; }
    SmartPtr<sl::IExternizable> const& pointerMouseClient() const { return mPointerMouse; }
    SmartPtr<sl::IExternizable> const& recorder() const { return mRecorder; }
    std::shared_ptr<ClipboardState> const& localClipboard() const { return mLocalClipboard; }
    std::shared_ptr<ClipboardState> const& remoteClipboard() const { return mRemoteClipboard; }

    // Window-manager events, on the owner thread.
    void onInvalidRegionEvent(SmartPtr<hx::Region> const& region);
    void onChangedViewEvent();
    void onSubscribtionStateChangeEvent();

    // "server:port" of a URL, the key of its connection.
    static std::string serverIPAndPortFrom(sl::Url const& url);
    // Exclusive right and bottom edges become the inclusive ones of QRect.
    static QRect toQRect(hx::Rect const& rect);

private:
    using Connected = std::function<void(int)>;
    using Failed = std::function<void(hx::ErrorID)>;

    void onCreationDone();
    void configureDefaultUrpTypes();
    void setupClipboardEndpoints();
    void setupAppSharingClient();
    void setupRecording();
    SmartPtr<sl::IExternizable> create(std::string const& path, std::string const& type, int behaviour);

    void connect(sl::Url const& url, Connected const& ok, Failed const& fail);
    void onUrpConnectionClosed(hx::ErrorID error, Failed const& fail, SmartPtr<UrpConnection> const& connection);
    // Runs `task` later on the owner thread, unless the endpoint has gone or begun its shutdown.
    void post(std::function<void()> const& task);
    // `f` as a call that does nothing once the endpoint has gone or begun its shutdown.
    template <class... A> std::function<void(A...)> guarded(std::function<void(A...)> const& f) const;

    void onLogicalConnectAppsharing(int connector, sl::Url const& appsharing, sl::Url const& remoteControl);
    void onLogicalConnectAppsharingFailed(hx::ErrorID error, sl::Url const& appsharing);
    void disconnectAppsharingServices();
    void onLogicalConnectClipboard(int connector, sl::Url const& url);
    void disconnectClipboardServices();
    void onLogicalConnectPointerMouse(int connector, sl::Url const& url);
    void subscribe(int connector, sl::Url const& url, SmartPtr<sl::IExternizable> const& object);
    static void unsubscribe(SmartPtr<sl::IExternizable> const& object);

    void updateGeometry();
    bool isWindowManagerConnected() const;
    void updateRecorder();
    std::optional<recording::RecorderRMI::RecState> recorderState() const;

    ServiceRepository& mRepository;
    sl::RPC_Server* mRpcServer = nullptr;
    std::shared_ptr<sl::UrpHub> mHub;
    std::map<std::string, SmartPtr<UrpConnection>> mConnections;
    sl::Url mAppSharingUrl;
    sl::Url mClipboardUrl;
    sl::Url mPointerMouseUrl;
    SmartPtr<sl::IExternizable> mWindowManager;
    SmartPtr<LocalWindowManagerInterface> mLocalWindowManager;
    SmartPtr<sl::IExternizable> mInputControl;
    SmartPtr<remote_control::LocalInputControlInterface> mLocalInputControl;
    SmartPtr<sl::IExternizable> mPointerMouse;
    SmartPtr<sl::IExternizable> mRecorder;
    bool mRecordingWanted = false;
    std::shared_ptr<ClipboardState> mLocalClipboard;
    std::shared_ptr<ClipboardState> mRemoteClipboard;
    std::vector<QRect> mMonitors;
    QRect mVirtualScreen;
    QRegion mMonitorRgn;
    // Posted answers hold it weakly: one that arrives after the endpoint has gone does nothing.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

} // namespace service
