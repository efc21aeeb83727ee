// The owner's session and its recorder: the user's wishes go to the recorder, its running and
// paused flags come back into the session (published, and holding the close chain at 1).
#include "domainmodel/session/SessionImpl.h"

#include "domainmodel/computer/CurrentResource.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/RecorderEntity.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"

#include <cstdint>
#include <string>

namespace application::dm {

void SessionImpl::setupRecorder()
{
    mRecorder = new RecorderEntity();
    mRecorder->setIdentity(mSessionNameIdentity);
    mRecorder->setServices(services());
    mRecorder->setRepository(repository());
    mRecorder->set(mCurrentResource);
    mRecorder->set(
        mConfiguration->mAutomaticRecordingStart ? RecorderEntity::AUTOMATIC : RecorderEntity::USER_CONTROLLED);
    mRecorder->set(mLogPaths);
    mRecorder->onCreationDone();
    // Notifies once, so the flags are read a first time.
    mRecorder->onChangesNotify(this, &SessionImpl::onRecorderChanged);
}

void SessionImpl::onRecorderChanged()
{
    if (!mRecorder || !isActive())
        return;
    std::string const owner = mOwner ? mOwner->displayName() : std::string();
    bool const recording = mRecorder->isRecording();
    bool const recordingChanged = recording != mIsRecording;
    mIsRecording = recording;
    if (recordingChanged && recording)
        writeToChatOrDirectToFile(LogEvent(LOG_RECORDING_STARTED, { owner, "ROLE_SUPPORTER" }));
    if (recordingChanged && !recording) {
        writeToChatOrDirectToFile(LogEvent(LOG_RECORDING_STOPPED,
            { std::to_string(recordingSeconds(mRecorder->getRecordingDurationMs())),
                std::to_string(mRecorder->getRecordingSizeBytes()) }));
    }
    bool const paused = mRecorder->isPause();
    if (paused != mIsRecordingPaused) {
        mIsRecordingPaused = paused;
        if (isRecording())
            writeToChatOrDirectToFile(
                LogEvent(paused ? LOG_RECORDING_PAUSED : LOG_RECORDING_CONTINUE, { owner, "ROLE_SUPPORTER" }));
        notifyChange();
    }
    if (recordingChanged)
        notifyChange();
}

hx::ErrorID SessionImpl::startRecording()
{
    if (!mRecorder)
        return hx::sl_WrongState;
    mRecorder->userWishStart();
    return mRecorder->isRecordingPossible() ? hx::NoError : hx::vorna_NotImplemented;
}

void SessionImpl::pauseRecording()
{
    if (mRecorder)
        mRecorder->userWishPause();
}

void SessionImpl::resumeRecording()
{
    if (mRecorder)
        mRecorder->userWishResume();
}

void SessionImpl::stopRecording()
{
    if (mRecorder)
        mRecorder->finallyStop();
}

bool SessionImpl::isRecordingHidden() const
{
    return mConfiguration->mRecordingHidden;
}

} // namespace application::dm
