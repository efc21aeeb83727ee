#include "remoteAccess/urp/UrpRemoteAccessEndpoint.h"

#include "FullLog.h"
#include "PlatformInfo.h"
#include "applicationsharing/LocalWindowManagerInterface.h"
#include "applicationsharing/WindowManagerTypeLists.h"
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "delegate/Task.h"
#include "graphic/Bitmap.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "recording/FlashRecorderServer.h"
#include "remoteAccess/urp/UrpConnection.h"
#include "remote_control/InputControlClientProxy.h"
#include "remote_control/PointerMouseClientProxy.h"
#include "str_utils.h"
#include "threading/ThreadObj.h"
#include "transport/UrpHub.h"

#include <optional>

#include <unistd.h>

namespace service {

namespace {

constexpr int cReplicaRoles = sl::IS_PROXY | sl::IS_CLIENT;

SmartPtr<hx::threading::ThreadInfo> endpointHome(hx::SingleThreadPolicy const& owner)
{
    return owner.getThreadObj() ? owner.getThreadObj()->getInfo() : SmartPtr<hx::threading::ThreadInfo>();
}

SmartPtr<sl::presentation::WeakReferenceData> weakReferenceFor(
    sl::Url const& url, SmartPtr<sl::IExternizable> const& object)
{
    SmartPtr<sl::presentation::WeakReferenceData> ref(new sl::presentation::WeakReferenceData());
    ref->mResourcePath = url.path();
    ref->mType = object->initTypeInfo()->mXmlName;
    return ref;
}

recording::FlashRecorderServer* flashRecorderOf(SmartPtr<sl::IExternizable> const& object)
{
    return dynamic_cast<recording::FlashRecorderServer*>(object.get());
}

} // namespace

UrpRemoteAccessEndpoint::UrpRemoteAccessEndpoint(ServiceRepository& repository)
    : mRepository(repository)
{
    onCreationDone();
}

UrpRemoteAccessEndpoint::~UrpRemoteAccessEndpoint()
{
    onShutdownBegin();
}

void UrpRemoteAccessEndpoint::onCreationDone()
{
    std::string const name
        = hx::basic_service::GetHostName() + "_client_pid_" + std::to_string(getpid()) + std::createUID("_rnd_id_~~~~");
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
    mRpcServer = sl::RPC_Server::Create(name, false, true, false, types,
        sl::ChannelAttributes { sl::ConnectorBehaviour(1), sl::RPC_Server::cChannelName, endpointHome(*this) });
    mHub = std::make_shared<sl::UrpHub>(*mRpcServer);
    configureDefaultUrpTypes();
    setupClipboardEndpoints();
    setupAppSharingClient();
    mPointerMouse = create("PointerMouse", "PointerMouse", sl::IS_CLIENT);
    setupRecording();
}

void UrpRemoteAccessEndpoint::configureDefaultUrpTypes()
{
    sl::TypeRepository& types = *mRpcServer->getTypeRepository();
    ClipboardServer::configureTypeRepository(types);
    ClipboardClient::configureTypeRepository(types);
    types.SetType(remote_control::InputControlClientProxy::getStaticTypeInfo());
    types.SetType(WindowManager::GetProxy_w_Painting_Recording_StaticTypeInfo(), cReplicaRoles);
    types.SetType(recording::FlashRecorderServer::getStaticTypeInfo());
    types.SetType(remote_control::PointerMouseClientProxy::getStaticTypeInfo());
}

SmartPtr<sl::IExternizable> UrpRemoteAccessEndpoint::create(
    std::string const& path, std::string const& type, int behaviour)
{
    // A failed creation leaves the member empty; every user checks it.
    return mRpcServer->Create(nullptr, path, type, sl::BehaviourTraitsConstants(behaviour), sl::LifeCycleCfg {});
}

void UrpRemoteAccessEndpoint::setupClipboardEndpoints()
{
    mLocalClipboard = std::make_shared<ClipboardState>(SmartPtr<ClipboardRMI>(
        dynamic_cast<ClipboardRMI*>(create(ClipboardRMI::cSystemClipboardName, "UrpClipboard", sl::IS_SERVER).get())));
    mRemoteClipboard = std::make_shared<ClipboardState>(SmartPtr<ClipboardRMI>(
        dynamic_cast<ClipboardRMI*>(create("ClipboardClient", "UrpClipboard", sl::IS_CLIENT).get())));
}

void UrpRemoteAccessEndpoint::setupAppSharingClient()
{
    mWindowManager = create("urpWndMngr", "WindowManager", cReplicaRoles);
    if (mWindowManager) {
        LocalWindowManagerInterface* face = nullptr;
        LocalWindowManagerInterface** out = &face;
        if (mWindowManager->rawInvokeWith("getLocalWindowManagerInterface", out) == hx::NoError)
            mLocalWindowManager = face;
    }
    if (mLocalWindowManager) {
        auto const home = endpointHome(*this);
        mLocalWindowManager->GetInvalidRegionEvent().connect(
            this, &UrpRemoteAccessEndpoint::onInvalidRegionEvent, home);
        mLocalWindowManager->getChangedViewEvent().connect(this, &UrpRemoteAccessEndpoint::onChangedViewEvent, home);
        mLocalWindowManager->getSubscribtionStateChangeEvent().connect(
            this, &UrpRemoteAccessEndpoint::onSubscribtionStateChangeEvent, home);
    }
    mInputControl = create("urpInputControl", "InputControl", cReplicaRoles);
    if (mInputControl) {
        remote_control::LocalInputControlInterface* face = nullptr;
        remote_control::LocalInputControlInterface** out = &face;
        if (mInputControl->rawInvokeWith("getLocalInputControlInterface", out) == hx::NoError)
            mLocalInputControl = face;
    }
    updateGeometry();
}

void UrpRemoteAccessEndpoint::setupRecording()
{
    mRecordingWanted = false;
    mRecorder = create("Recorder", "Recorder", sl::IS_SERVER);
    if (recording::FlashRecorderServer* recorder = flashRecorderOf(mRecorder)) {
        recorder->changeSignal().connect(this, &UrpRemoteAccessEndpoint::notifyChange, endpointHome(*this));
        recorder->notifyChange();
    }
}

void UrpRemoteAccessEndpoint::onShutdownBegin()
{
    if (!mRpcServer)
        return;
    disconnect_all();
    disconnectAll();
    // Answers still queued find the endpoint gone.
    mAlive.reset();
    mWindowManager = nullptr;
    mLocalWindowManager = nullptr;
    mInputControl = nullptr;
    mLocalInputControl = nullptr;
    mPointerMouse = nullptr;
    mRecorder = nullptr;
    if (mLocalClipboard)
        mLocalClipboard->reset();
    if (mRemoteClipboard)
        mRemoteClipboard->reset();
    for (auto& [key, connection] : mConnections)
        connection->exit();
    mConnections.clear();
    mHub->exit();
    mHub.reset();
    sl::RPC_Server::Destroy(mRpcServer);
    mRpcServer = nullptr;
}

SmartPtr<sl::TypeRepository> UrpRemoteAccessEndpoint::typeRepository() const
{
    return mRpcServer ? mRpcServer->getTypeRepository() : SmartPtr<sl::TypeRepository>();
}

std::shared_ptr<QImage> UrpRemoteAccessEndpoint::image() const
{
    if (!mLocalWindowManager)
        return {};
    SmartPtr<hx::Bitmap> const bitmap = mLocalWindowManager->GetBitmap();
    if (!bitmap)
        return {};
    // The painting pass writes the bitmap under its lock: the caller gets a copy taken under it.
    hx::threading::ScopedLock lock(*bitmap);
    QImage const* view = bitmap->image();
    return view ? std::make_shared<QImage>(view->copy()) : std::shared_ptr<QImage>();
}

// ---- connections

std::string UrpRemoteAccessEndpoint::serverIPAndPortFrom(sl::Url const& url)
{
    return url.server() + ":" + url.port();
}

bool UrpRemoteAccessEndpoint::hasUrpConnection(sl::Url const& url) const
{
    return mConnections.count(serverIPAndPortFrom(url)) != 0;
}

void UrpRemoteAccessEndpoint::post(std::function<void()> const& task)
{
    hx::threading::ThreadObj* const home = getThreadObj();
    if (!home)
        return;
    std::weak_ptr<bool> const alive = mAlive;
    home->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(std::function<void()>([alive, task] {
        if (alive.lock())
            task();
    }))));
}

template <class... A>
std::function<void(A...)> UrpRemoteAccessEndpoint::guarded(std::function<void(A...)> const& f) const
{
    std::weak_ptr<bool> const alive = mAlive;
    return [alive, f](A... args) {
        if (alive.lock())
            f(args...);
    };
}

void UrpRemoteAccessEndpoint::connect(sl::Url const& url, Connected const& ok, Failed const& fail)
{
    checkThread("UrpRemoteAccessEndpoint::connect");
    if (!mRpcServer)
        return;
    if (url.server().empty() || url.getPortAsInt() <= 0) {
        post([fail] { fail(hx::sl_InvalidServerAddress); });
        return;
    }
    std::string const key = serverIPAndPortFrom(url);
    auto found = mConnections.find(key);
    if (found == mConnections.end())
        found = mConnections.emplace(key, SmartPtr<UrpConnection>(new UrpConnection(mRepository, *mRpcServer, *mHub)))
                    .first;
    SmartPtr<UrpConnection> const connection = found->second;
    // The connection answers on this thread; the endpoint may have gone by then.
    Failed const closed = guarded(
        Failed([this, fail, connection](hx::ErrorID error) { onUrpConnectionClosed(error, fail, connection); }));
    connection->connect(url, guarded(ok), closed);
}

void UrpRemoteAccessEndpoint::onUrpConnectionClosed(
    hx::ErrorID error, Failed const& fail, SmartPtr<UrpConnection> const& connection)
{
    if (connection->isClosed()) {
        for (auto entry = mConnections.begin(); entry != mConnections.end(); ++entry) {
            if (entry->second == connection) {
                mConnections.erase(entry);
                break;
            }
        }
    }
    fail(error);
}

void UrpRemoteAccessEndpoint::disconnectAll()
{
    checkThread("UrpRemoteAccessEndpoint::disconnectAll");
    for (auto& [key, connection] : mConnections)
        connection->close();
    mAppSharingUrl = sl::Url();
    mClipboardUrl = sl::Url();
    mPointerMouseUrl = sl::Url();
}

void UrpRemoteAccessEndpoint::subscribe(int connector, sl::Url const& url, SmartPtr<sl::IExternizable> const& object)
{
    if (!object)
        return;
    SmartPtr<sl::presentation::WeakReferenceData> const ref = weakReferenceFor(url, object);
    object->setUrpPath(ref->mResourcePath);
    hx::ErrorID const error = object->subscribe(connector, sl::LifeCycleCfg {});
    if (error != hx::NoError) {
        HX_LOG(LogError) << "subscribe failed to channel: " << connector << ", path: " << url.toString()
                         << " due to: " << error << std::endl;
    }
}

void UrpRemoteAccessEndpoint::unsubscribe(SmartPtr<sl::IExternizable> const& object)
{
    if (object)
        object->unsubscribe(hx::sl_DisconnectByUser);
}

// ---- app sharing

void UrpRemoteAccessEndpoint::connectAppsharing(sl::Url const& appsharing, sl::Url const& remoteControl)
{
    if (appsharing.equals(mAppSharingUrl))
        return;
    mAppSharingUrl = appsharing;
    connect(
        appsharing,
        [this, appsharing, remoteControl](int c) { onLogicalConnectAppsharing(c, appsharing, remoteControl); },
        [this, appsharing](hx::ErrorID error) { onLogicalConnectAppsharingFailed(error, appsharing); });
}

void UrpRemoteAccessEndpoint::onLogicalConnectAppsharing(
    int connector, sl::Url const& appsharing, sl::Url const& remoteControl)
{
    HX_LOG(LogProfile) << "Logical connect to " << appsharing.toString() << " over " << mRpcServer->getName()
                       << " success on connector " << connector << std::endl;
    disconnectAppsharingServices();
    subscribe(connector, appsharing, mWindowManager);
    subscribe(connector, remoteControl, mInputControl);
    if (recording::FlashRecorderServer* recorder = flashRecorderOf(mRecorder)) {
        if (mWindowManager) {
            recorder->setStreamDataSource(recording::RecorderRMI::cDefaultDesktopStream,
                weakReferenceFor(appsharing, mWindowManager), mWindowManager, 0);
        }
        if (mInputControl) {
            recorder->setStreamDataSource(recording::RecorderRMI::cDefaultMouseStream,
                weakReferenceFor(remoteControl, mInputControl), mInputControl, 0);
        }
    }
}

void UrpRemoteAccessEndpoint::onLogicalConnectAppsharingFailed(hx::ErrorID error, sl::Url const& appsharing)
{
    disconnectAppsharingServices();
    HX_LOG(LogProfile) << "Logical connect to " << appsharing.toString() << " failed due to " << error << std::endl;
}

void UrpRemoteAccessEndpoint::disconnectAppsharingServices()
{
    unsubscribe(mWindowManager);
    unsubscribe(mInputControl);
}

// ---- clipboard

void UrpRemoteAccessEndpoint::connectClipboard(sl::Url const& clipboard)
{
    if (clipboard.equals(mClipboardUrl))
        return;
    mClipboardUrl = clipboard;
    connect(
        clipboard, [this, clipboard](int c) { onLogicalConnectClipboard(c, clipboard); },
        [this](hx::ErrorID) { disconnectClipboardServices(); });
}

void UrpRemoteAccessEndpoint::onLogicalConnectClipboard(int connector, sl::Url const& url)
{
    disconnectClipboardServices();
    if (mRemoteClipboard && mRemoteClipboard->clipboard())
        subscribe(connector, url, SmartPtr<sl::IExternizable>(mRemoteClipboard->clipboard().get()));
}

void UrpRemoteAccessEndpoint::disconnectClipboardServices()
{
    if (mRemoteClipboard)
        mRemoteClipboard->disconnectAndReset();
    if (mLocalClipboard)
        mLocalClipboard->disconnectAndReset();
}

void UrpRemoteAccessEndpoint::snapshotLocalClipboard()
{
    if (mLocalClipboard)
        mLocalClipboard->makeSnapshot();
}

void UrpRemoteAccessEndpoint::snapshotRemoteClipboard()
{
    if (mRemoteClipboard)
        mRemoteClipboard->makeSnapshot();
}

bool UrpRemoteAccessEndpoint::hasLocalClipboardChanged()
{
    return mLocalClipboard && mLocalClipboard->hasClipboardChanged();
}

bool UrpRemoteAccessEndpoint::hasRemoteClipboardChanged()
{
    return mRemoteClipboard && mRemoteClipboard->hasClipboardChanged();
}

void UrpRemoteAccessEndpoint::offerLocalClipboardRemote()
{
    if (mLocalClipboard && mRemoteClipboard)
        mRemoteClipboard->setClipboardRef(*mLocalClipboard);
}

void UrpRemoteAccessEndpoint::offerRemoteClipboardLocal()
{
    if (mLocalClipboard && mRemoteClipboard)
        mLocalClipboard->setClipboardRef(*mRemoteClipboard);
}

// ---- pointer mouse and input

void UrpRemoteAccessEndpoint::connectPointerMouse(sl::Url const& pointerMouse)
{
    if (pointerMouse.equals(mPointerMouseUrl))
        return;
    mPointerMouseUrl = pointerMouse;
    connect(
        pointerMouse, [this, pointerMouse](int c) { onLogicalConnectPointerMouse(c, pointerMouse); },
        [this](hx::ErrorID) { unsubscribe(mPointerMouse); });
}

void UrpRemoteAccessEndpoint::onLogicalConnectPointerMouse(int connector, sl::Url const& url)
{
    unsubscribe(mPointerMouse);
    subscribe(connector, url, mPointerMouse);
}

hx::delegate::signal1<remote_control::MouseAction const&>& UrpRemoteAccessEndpoint::getMouseEvent()
{
    return mLocalInputControl ? mLocalInputControl->mMouseEvent : mMouseEvent;
}

void UrpRemoteAccessEndpoint::controlKeyboard(remote_control::KeyboardAction const& action)
{
    if (mLocalInputControl)
        mLocalInputControl->controlKeyboard(action);
}

void UrpRemoteAccessEndpoint::controlMouse(remote_control::MouseAction const& action)
{
    if (mLocalInputControl)
        mLocalInputControl->controlMouse(action);
}

void UrpRemoteAccessEndpoint::flushState()
{
    if (mLocalInputControl)
        mLocalInputControl->flushState();
}

void UrpRemoteAccessEndpoint::pointerMouse(remote_control::MouseAction const& action)
{
    if (auto* client = dynamic_cast<remote_control::PointerMouseClientProxy*>(mPointerMouse.get()))
        client->pointerMouse(action);
}

// ---- geometry and the desktop's events

QRect UrpRemoteAccessEndpoint::toQRect(hx::Rect const& rect)
{
    return QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
}

void UrpRemoteAccessEndpoint::updateGeometry()
{
    mMonitors.clear();
    mMonitorRgn = QRegion();
    if (mLocalWindowManager) {
        hx::threading::ScopedWriteLock lock(mLocalWindowManager.get());
        hx::Region const& view = mLocalWindowManager->getVisibleMonitorRegion();
        hx::Rect const viewBox = view.GetRgnBox();
        bool const clip = view.NumRects() > 0;
        for (hx::Rect const& monitor : mLocalWindowManager->getMonitorList()) {
            hx::Rect const visible = clip ? viewBox.Intersect(monitor) : monitor;
            if (visible.IsEmpty())
                continue;
            mMonitors.push_back(toQRect(visible));
            mMonitorRgn += mMonitors.back();
        }
    }
    mVirtualScreen = mMonitorRgn.boundingRect();
}

void UrpRemoteAccessEndpoint::onInvalidRegionEvent(SmartPtr<hx::Region> const& region)
{
    if (!region)
        return;
    hx::Rectlist rects;
    region->GetRegionData(rects, true, true, 0);
    for (hx::Rect const& rect : rects)
        mSurfaceChanged(toQRect(rect));
}

void UrpRemoteAccessEndpoint::onChangedViewEvent()
{
    updateGeometry();
    mGeometryChanged();
}

void UrpRemoteAccessEndpoint::onSubscribtionStateChangeEvent()
{
    updateGeometry();
    if (mRecorder)
        updateRecorder();
    mGeometryChanged();
}

// ---- recording

bool UrpRemoteAccessEndpoint::isWindowManagerConnected() const
{
    return mWindowManager && (mWindowManager->mSubscribtionState.load() & sl::IExternizable::SYNCHRONIZED);
}

void UrpRemoteAccessEndpoint::updateRecorder()
{
    if (recording::FlashRecorderServer* recorder = flashRecorderOf(mRecorder))
        recorder->pause(!(mRecordingWanted && isWindowManagerConnected()));
}

void UrpRemoteAccessEndpoint::startRecording(std::string const& moviePath, std::string const& playerPath)
{
    recording::FlashRecorderServer* recorder = flashRecorderOf(mRecorder);
    if (!recorder)
        return;
    recorder->startRecording(moviePath, playerPath, cKeyFrameBytes, true);
    mRecordingWanted = true;
    updateRecorder();
}

void UrpRemoteAccessEndpoint::pauseRecording()
{
    mRecordingWanted = false;
    if (recording::FlashRecorderServer* recorder = flashRecorderOf(mRecorder))
        recorder->pause(true);
}

void UrpRemoteAccessEndpoint::resumeRecording()
{
    mRecordingWanted = true;
    updateRecorder();
}

void UrpRemoteAccessEndpoint::stopRecording()
{
    mRecordingWanted = false;
    if (recording::FlashRecorderServer* recorder = flashRecorderOf(mRecorder))
        recorder->stopRecording();
}

// The recorder's thread writes its state under the object's lock.
std::optional<recording::RecorderRMI::RecState> UrpRemoteAccessEndpoint::recorderState() const
{
    recording::FlashRecorderServer const* recorder = flashRecorderOf(mRecorder);
    if (!recorder)
        return std::nullopt;
    hx::threading::ScopedReadLock lock(recorder);
    return recorder->mRecState;
}

bool UrpRemoteAccessEndpoint::isRecording() const
{
    return recorderState() == recording::RecorderRMI::RECORDING;
}

bool UrpRemoteAccessEndpoint::isPause() const
{
    auto const state = recorderState();
    return state == recording::RecorderRMI::PREPARED || state == recording::RecorderRMI::PAUSING;
}

uint32_t UrpRemoteAccessEndpoint::getRecordingDurationMs() const
{
    recording::FlashRecorderServer const* recorder = flashRecorderOf(mRecorder);
    return recorder ? recorder->getRecordingDurationMs() : 0;
}

uint32_t UrpRemoteAccessEndpoint::getRecordingSizeBytes() const
{
    recording::FlashRecorderServer const* recorder = flashRecorderOf(mRecorder);
    return recorder ? recorder->getRecordingSizeBytes() : 0;
}

} // namespace service
