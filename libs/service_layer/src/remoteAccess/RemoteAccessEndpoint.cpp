#include "remoteAccess/RemoteAccessEndpoint.h"

#include "FullLog.h"
#include "remoteAccess/ClientServices.h"
#include "service/ServiceRepository.h"

namespace service {

RemoteAccessEndpoint::RemoteAccessEndpoint(ServiceRepository& repository)
    : mRepository(repository)
{
}

RemoteAccessEndpoint::~RemoteAccessEndpoint()
{
    onShutdownBegin();
}

void RemoteAccessEndpoint::onShutdownBegin()
{
    disconnect_all();
    mSelectedEndpoint.reset();
    mUrpEndpoint.reset();
    mVncEndpoint.reset();
}

std::vector<QRect> const& RemoteAccessEndpoint::monitors() const
{
    return mSelectedEndpoint ? mSelectedEndpoint->monitors() : mNoMonitors;
}

QRect const& RemoteAccessEndpoint::virtualScreen() const
{
    return mSelectedEndpoint ? mSelectedEndpoint->virtualScreen() : mNoVirtualScreen;
}

QRegion const& RemoteAccessEndpoint::monitorRgn() const
{
    return mSelectedEndpoint ? mSelectedEndpoint->monitorRgn() : mNoMonitorRgn;
}

std::shared_ptr<QImage> RemoteAccessEndpoint::image() const
{
    return mSelectedEndpoint ? mSelectedEndpoint->image() : nullptr;
}

void RemoteAccessEndpoint::connectAppsharing(sl::Url const& appsharing, sl::Url const& remoteControl)
{
    checkThread("RemoteAccessEndpoint::connectAppsharing");
    selectEndpoint(appsharing);
    if (mSelectedEndpoint)
        mSelectedEndpoint->connectAppsharing(appsharing, remoteControl);
}

void RemoteAccessEndpoint::connectClipboard(sl::Url const& clipboard)
{
    checkThread("RemoteAccessEndpoint::connectClipboard");
    selectEndpoint(clipboard);
    if (mSelectedEndpoint)
        mSelectedEndpoint->connectClipboard(clipboard);
}

void RemoteAccessEndpoint::connectPointerMouse(sl::Url const& pointerMouse)
{
    checkThread("RemoteAccessEndpoint::connectPointerMouse");
    selectEndpoint(pointerMouse);
    if (mSelectedEndpoint)
        mSelectedEndpoint->connectPointerMouse(pointerMouse);
}

void RemoteAccessEndpoint::disconnectAll()
{
    checkThread("RemoteAccessEndpoint::disconnectAll");
    tryDisconnectUrpEndpoint();
    tryDisconnectVncEndpoint();
}

void RemoteAccessEndpoint::controlKeyboard(remote_control::KeyboardAction const& action)
{
    if (mSelectedEndpoint)
        mSelectedEndpoint->controlKeyboard(action);
}

void RemoteAccessEndpoint::controlMouse(remote_control::MouseAction const& action)
{
    if (mSelectedEndpoint)
        mSelectedEndpoint->controlMouse(action);
}

void RemoteAccessEndpoint::pointerMouse(remote_control::MouseAction const& action)
{
    if (mSelectedEndpoint)
        mSelectedEndpoint->pointerMouse(action);
}

void RemoteAccessEndpoint::flushState()
{
    if (mSelectedEndpoint)
        mSelectedEndpoint->flushState();
}

bool RemoteAccessEndpoint::isRecordable() const
{
    return mSelectedEndpoint && mSelectedEndpoint->isRecordable();
}

bool RemoteAccessEndpoint::isRecording() const
{
    return mSelectedEndpoint && mSelectedEndpoint->isRecording();
}

bool RemoteAccessEndpoint::isPause() const
{
    return mSelectedEndpoint && mSelectedEndpoint->isPause();
}

void RemoteAccessEndpoint::startRecording(std::string const& movieBasePath, std::string const& playerPath)
{
    tryCreateUrpEndpoint();
    if (mUrpEndpoint)
        mUrpEndpoint->startRecording(movieBasePath, playerPath);
}

void RemoteAccessEndpoint::pauseRecording()
{
    tryCreateUrpEndpoint();
    if (mUrpEndpoint)
        mUrpEndpoint->pauseRecording();
}

void RemoteAccessEndpoint::resumeRecording()
{
    tryCreateUrpEndpoint();
    if (mUrpEndpoint)
        mUrpEndpoint->resumeRecording();
}

void RemoteAccessEndpoint::stopRecording()
{
    tryCreateUrpEndpoint();
    if (mUrpEndpoint)
        mUrpEndpoint->stopRecording();
}

uint32_t RemoteAccessEndpoint::getRecordingDurationMs() const
{
    return mUrpEndpoint ? mUrpEndpoint->getRecordingDurationMs() : 0;
}

uint32_t RemoteAccessEndpoint::getRecordingSizeBytes() const
{
    return mUrpEndpoint ? mUrpEndpoint->getRecordingSizeBytes() : 0;
}

void RemoteAccessEndpoint::snapshotLocalClipboard()
{
    if (mSelectedEndpoint)
        mSelectedEndpoint->snapshotLocalClipboard();
}

void RemoteAccessEndpoint::snapshotRemoteClipboard()
{
    if (mSelectedEndpoint)
        mSelectedEndpoint->snapshotRemoteClipboard();
}

bool RemoteAccessEndpoint::hasLocalClipboardChanged()
{
    return mSelectedEndpoint && mSelectedEndpoint->hasLocalClipboardChanged();
}

bool RemoteAccessEndpoint::hasRemoteClipboardChanged()
{
    return mSelectedEndpoint && mSelectedEndpoint->hasRemoteClipboardChanged();
}

void RemoteAccessEndpoint::offerLocalClipboardRemote()
{
    if (mSelectedEndpoint)
        mSelectedEndpoint->offerLocalClipboardRemote();
}

void RemoteAccessEndpoint::offerRemoteClipboardLocal()
{
    if (mSelectedEndpoint)
        mSelectedEndpoint->offerRemoteClipboardLocal();
}

void RemoteAccessEndpoint::selectEndpoint(sl::Url const& url)
{
    switch (url.scheme()) {
    case sl::URL_SCHEME_VNC:
        tryDisconnectUrpEndpoint();
        tryCreateVncEndpoint();
        selectEndpoint(mVncEndpoint);
        break;
    case sl::URL_SCHEME_URP:
        tryDisconnectVncEndpoint();
        tryCreateUrpEndpoint();
        selectEndpoint(mUrpEndpoint);
        break;
    default:
        tryDisconnectVncEndpoint();
        tryDisconnectUrpEndpoint();
        resetEndpoint();
        break;
    }
}

void RemoteAccessEndpoint::selectEndpoint(std::shared_ptr<IRemoteAccessEndpoint> const& next)
{
    checkThread("RemoteAccessEndpoint::selectEndpoint");
    if (next == mSelectedEndpoint)
        return;
    if (mSelectedEndpoint) {
        mSelectedEndpoint->mGeometryChanged.disconnect(this, &RemoteAccessEndpoint::onGeometryChangedSignal);
        mSelectedEndpoint->mSurfaceChanged.disconnect(this, &RemoteAccessEndpoint::onSurfaceChangedSignal);
        mSelectedEndpoint->mConnectionStatusChanged.disconnect(
            this, &RemoteAccessEndpoint::onConnectionStatusChangedSignal);
        mSelectedEndpoint->getMouseEvent().disconnect(this, &RemoteAccessEndpoint::onMouseEvent);
        mSelectedEndpoint->changeSignal().disconnect(this, &RemoteAccessEndpoint::onNotifyChangeSignal);
    }
    mSelectedEndpoint = next;
    if (mSelectedEndpoint) {
        mSelectedEndpoint->mGeometryChanged.connect(this, &RemoteAccessEndpoint::onGeometryChangedSignal);
        mSelectedEndpoint->mSurfaceChanged.connect(this, &RemoteAccessEndpoint::onSurfaceChangedSignal);
        mSelectedEndpoint->mConnectionStatusChanged.connect(
            this, &RemoteAccessEndpoint::onConnectionStatusChangedSignal);
        mSelectedEndpoint->getMouseEvent().connect(this, &RemoteAccessEndpoint::onMouseEvent);
        hx::threading::ThreadObj* const home = getThreadObj();
        mSelectedEndpoint->changeSignal().connect(this, &RemoteAccessEndpoint::onNotifyChangeSignal,
            home ? home->getInfo() : SmartPtr<hx::threading::ThreadInfo>());
        mSelectedEndpoint->notifyChange();
    }
    mGeometryChanged();
    mSurfaceChanged(virtualScreen());
    mConnectionStatusChanged();
    getMouseEvent()(remote_control::MouseAction());
    mConnectionStatusChanged();
    notifyChange();
}

void RemoteAccessEndpoint::resetEndpoint()
{
    selectEndpoint(std::shared_ptr<IRemoteAccessEndpoint>());
}

void RemoteAccessEndpoint::tryCreateUrpEndpoint()
{
    if (!mUrpEndpoint)
        createUrpEndpoint();
}

void RemoteAccessEndpoint::tryCreateVncEndpoint()
{
    if (!mVncEndpoint)
        createVncEndpoint();
}

void RemoteAccessEndpoint::tryDisconnectUrpEndpoint()
{
    if (mUrpEndpoint)
        mUrpEndpoint->disconnectAll();
}

void RemoteAccessEndpoint::tryDisconnectVncEndpoint()
{
    if (mVncEndpoint)
        mVncEndpoint->disconnectAll();
}

void RemoteAccessEndpoint::createUrpEndpoint()
{
    SmartPtr<UrpClientService> const service = mRepository.instance<UrpClientService>();
    mUrpEndpoint = service ? service->createRemoteAccessEndpoint() : nullptr;
    if (!service)
        HX_LOG(LogError) << "no " << UrpClientService::cServiceName << " to make the endpoint" << std::endl;
}

void RemoteAccessEndpoint::createVncEndpoint()
{
    SmartPtr<VncClientService> const service = mRepository.instance<VncClientService>();
    mVncEndpoint = service ? service->createRemoteAccessEndpoint() : nullptr;
    if (!service)
        HX_LOG(LogError) << "no " << VncClientService::cServiceName << " to make the endpoint" << std::endl;
}

void RemoteAccessEndpoint::onGeometryChangedSignal()
{
    mGeometryChanged();
}

void RemoteAccessEndpoint::onSurfaceChangedSignal(QRect const& rect)
{
    mSurfaceChanged(rect);
}

void RemoteAccessEndpoint::onConnectionStatusChangedSignal()
{
    mConnectionStatusChanged();
}

void RemoteAccessEndpoint::onMouseEvent(remote_control::MouseAction const& action)
{
    getMouseEvent()(action);
}

void RemoteAccessEndpoint::onNotifyChangeSignal()
{
    notifyChange();
}

} // namespace service
