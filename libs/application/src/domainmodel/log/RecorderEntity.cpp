#include "domainmodel/log/RecorderEntity.h"

#include "FullLog.h"
#include "domainmodel/computer/CurrentResource.h"
#include "domainmodel/log/LogPaths.h"
#include "remoteAccess/IRemoteAccessEndpoint.h"

namespace application::dm {

namespace {

std::shared_ptr<::service::IRemoteAccessEndpoint> endpointOf(SmartPtr<CurrentResource> const& resource)
{
    return resource ? resource->remoteAccessEndpoint() : nullptr;
}

} // namespace

RecorderEntity::~RecorderEntity()
{
    stop();
    disconnect_all();
    if (!isShutdownBegun())
        DomainObjectTraits::onShutdownBegin();
}

void RecorderEntity::onCreationDone()
{
    checkThread("RecorderEntity::onCreationDone");
    DomainObjectTraits::onCreationDone();
    if (!mResource)
        return;
    mResource->onChangesNotify(this, &RecorderEntity::evualateRecordingConditions);
    if (auto const endpoint = mResource->remoteAccessEndpoint()) {
        hx::threading::ThreadObj* home = getThreadObj();
        endpoint->changeSignal().connect(
            this, &RecorderEntity::notifyOwnChange, home ? home->getInfo() : SmartPtr<hx::threading::ThreadInfo>());
    }
}

void RecorderEntity::onShutdownBegin()
{
    checkThread("RecorderEntity::onShutdownBegin");
    disconnect_all();
    DomainObjectTraits::onShutdownBegin();
}

void RecorderEntity::set(SmartPtr<CurrentResource> const& resource)
{
    checkThread("RecorderEntity::set");
    mResource = resource;
}

void RecorderEntity::set(ControlPolicy policy)
{
    checkThread("RecorderEntity::set");
    mPolicy = policy;
}

void RecorderEntity::set(std::shared_ptr<LogPaths> const& paths)
{
    checkThread("RecorderEntity::set");
    mPaths = paths;
}

void RecorderEntity::changePolicyTo(ControlPolicy policy)
{
    checkThread("RecorderEntity::changePolicyTo");
    mPolicy = policy;
}

void RecorderEntity::userWishStart()
{
    checkThread("RecorderEntity::userWishStart");
    if (mState == IDLE || mState == PAUSED)
        mUserWish = WISH_RECORD;
    mPolicy = USER_CONTROLLED;
    evualateRecordingConditions();
}

void RecorderEntity::userWishPause()
{
    checkThread("RecorderEntity::userWishPause");
    if (mState == RECORDING)
        mUserWish = WISH_PAUSE;
    mPolicy = USER_CONTROLLED;
    evualateRecordingConditions();
}

void RecorderEntity::userWishResume()
{
    checkThread("RecorderEntity::userWishResume");
    if (mState == PAUSED)
        mUserWish = WISH_RECORD;
    mPolicy = USER_CONTROLLED;
    evualateRecordingConditions();
}

void RecorderEntity::start()
{
    checkThread("RecorderEntity::start");
    setCurrenState(RECORDING);
    auto const endpoint = endpointOf(mResource);
    if (!endpoint)
        return;
    // A peer's session ID must not place a movie outside the log root.
    if (!mPaths || !mPaths->isValid()) {
        HX_LOG(LogError) << "no recording for a session without a documentation folder" << std::endl;
        return;
    }
    endpoint->startRecording(mPaths->recordingFile().GetCanonicalPath(), mPaths->embeddedPlayer().GetCanonicalPath());
}

void RecorderEntity::pause()
{
    checkThread("RecorderEntity::pause");
    setCurrenState(PAUSED);
    if (auto const endpoint = endpointOf(mResource))
        endpoint->pauseRecording();
}

void RecorderEntity::resume()
{
    checkThread("RecorderEntity::resume");
    setCurrenState(RECORDING);
    if (auto const endpoint = endpointOf(mResource))
        endpoint->resumeRecording();
}

void RecorderEntity::stop()
{
    checkThread("RecorderEntity::stop");
    setCurrenState(STOPPED);
    if (auto const endpoint = endpointOf(mResource))
        endpoint->stopRecording();
}

void RecorderEntity::finallyStop()
{
    checkThread("RecorderEntity::finallyStop");
    stop();
}

void RecorderEntity::setCurrenState(RecorderState state)
{
    checkThread("RecorderEntity::setCurrenState");
    RecorderState const old = mState;
    mState = state;
    if (old != state)
        notifyChange();
}

void RecorderEntity::evualateRecordingConditions()
{
    checkThread("RecorderEntity::evualateRecordingConditions");
    if (!isActive() || !mResource)
        return;
    bool const available = mResource->presenterIsAvailable();
    switch (mPolicy) {
    case AUTOMATIC:
        if (available && mState == PAUSED)
            resume();
        else if (available && mState == IDLE)
            start();
        else if (!available && mState == RECORDING)
            pause();
        break;
    case USER_CONTROLLED:
        if (!available) {
            if (mState == RECORDING)
                pause();
        } else if (mUserWish == WISH_RECORD) {
            if (mState == IDLE)
                start();
            if (mState == PAUSED)
                resume();
        } else if (mUserWish == WISH_PAUSE && mState == RECORDING) {
            pause();
        }
        break;
    case NO_POLICY:
        break;
    }
}

bool RecorderEntity::isRecording() const
{
    checkThread("RecorderEntity::isRecording");
    if (isInternRecording())
        return true;
    auto const endpoint = endpointOf(mResource);
    return endpoint && endpoint->isRecording();
}

bool RecorderEntity::isRecordingPossible() const
{
    checkThread("RecorderEntity::isRecordingPossible");
    auto const endpoint = endpointOf(mResource);
    return endpoint && endpoint->isRecordable();
}

bool RecorderEntity::streamForRecordAvailable() const
{
    checkThread("RecorderEntity::streamForRecordAvailable");
    return mResource && mResource->presenterIsAvailable();
}

uint32_t RecorderEntity::getRecordingDurationMs() const
{
    checkThread("RecorderEntity::getRecordingDurationMs");
    auto const endpoint = endpointOf(mResource);
    return endpoint ? endpoint->getRecordingDurationMs() : 0;
}

uint32_t RecorderEntity::getRecordingSizeBytes() const
{
    checkThread("RecorderEntity::getRecordingSizeBytes");
    auto const endpoint = endpointOf(mResource);
    return endpoint ? endpoint->getRecordingSizeBytes() : 0;
}

void RecorderEntity::notifyOwnChange()
{
    notifyChange();
}

} // namespace application::dm
