#include "recording/RecorderRMI.h"

#include "FullLog.h"
#include "Reflection.h"
#include "presentation/AddressLabel.h"
#include "presentation/SerializationContext.h"
#include "threading/ThreadCheck.h"
#include "time/Time.h"

namespace service::recording {

std::string const RecorderRMI::cKeyFrame = "cKeyFrame";
std::string const RecorderRMI::cPause = "cPause";
std::string const RecorderRMI::cDefaultDesktopStream = "DefaultDesktop";
std::string const RecorderRMI::cDefaultMouseStream = "DefaultMouse";
std::string const RecorderRMI::cKeyFrameDataTypeName = "KeyFrameData";
std::string const RecorderRMI::cPauseDataTypeName = "PauseData";
std::string const RecorderRMI::cStreamDataTypeName = "StreamData";

// A remote request that runs only for calls made in this process. The check sits in the method
// record, so that no override of the request can skip it.
template <class F> class LocalOnlyCall : public sl::RpcCall<F> {
public:
    using sl::RpcCall<F>::RpcCall;

    void rawInvoke(sl::IExternizable* object, sl::ArgContainer const& args) const override
    {
        auto* recorder = dynamic_cast<RecorderRMI*>(object);
        if (recorder && recorder->refusedFromChannel(this->mName))
            return;
        sl::RpcCall<F>::rawInvoke(object, args);
    }
};

namespace {

template <class F> void addLocalOnlyMethod(sl::TypeInfo* type, char const* name, F function)
{
    type->AddMethod(new LocalOnlyCall<F>(name, sl::HOME_CHANNEL, function));
}

void setUpRecord(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::cDataBehaviour);
}

} // namespace

void RecorderRMI::KeyFrameData::reflectionSetup(sl::TypeInfo* type)
{
    setUpRecord(type);
    SL_PROPERTY(type, KeyFrameData, mTimeMs);
    SL_PROPERTY(type, KeyFrameData, mStreamPos);
}

void RecorderRMI::PauseData::reflectionSetup(sl::TypeInfo* type)
{
    setUpRecord(type);
    SL_PROPERTY(type, PauseData, mTimeMs);
    SL_PROPERTY(type, PauseData, mOnOff);
}

void RecorderRMI::StreamData::reflectionSetup(sl::TypeInfo* type)
{
    setUpRecord(type);
    SL_PROPERTY(type, StreamData, mSlot);
    SL_PROPERTY(type, StreamData, mUrpPath);
}

void RecorderRMI::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_INTERFACE);
    addLocalOnlyMethod(type, "startRecordingRequest", &RecorderRMI::startRecordingRequest);
    addLocalOnlyMethod(type, "pauseRequest", &RecorderRMI::pauseRequest);
    addLocalOnlyMethod(type, "stopRecordingRequest", &RecorderRMI::stopRecordingRequest);
    addLocalOnlyMethod(type, "getStateRequest", &RecorderRMI::getStateRequest);
    // Only the home channel may send it (the subscriber rule of every remote object); the recorder
    // itself calls it locally.
    SL_METHOD(type, RecorderRMI, onStateEvent, sl::ALL_SUBSCRIBERS);
    SL_PROPERTY(type, RecorderRMI, mDataStreamRefs);
    SL_PROPERTY(type, RecorderRMI, mMetaStreamRefs);
    SL_PROPERTY(type, RecorderRMI, mRecState);
    SL_PROPERTY(type, RecorderRMI, mMoviePath);
    SL_PROPERTY(type, RecorderRMI, mRecordingStreamProperties);
    SL_STATIC_PROPERTY(type, RecorderRMI, cKeyFrame);
    SL_STATIC_PROPERTY(type, RecorderRMI, cPause);
    SL_STATIC_PROPERTY(type, RecorderRMI, cDefaultDesktopStream);
    SL_STATIC_PROPERTY(type, RecorderRMI, cDefaultMouseStream);
    SL_STATIC_PROPERTY(type, RecorderRMI, cKeyFrameDataTypeName);
    SL_STATIC_PROPERTY(type, RecorderRMI, cPauseDataTypeName);
    SL_STATIC_PROPERTY(type, RecorderRMI, cStreamDataTypeName);
    type->AddEnumProperty(std::to_string(STOPPED), "STOPPED", nullptr);
    type->AddEnumProperty(std::to_string(PREPARED), "PREPARED", nullptr);
    type->AddEnumProperty(std::to_string(RECORDING), "RECORDING", nullptr);
    type->AddEnumProperty(std::to_string(PAUSING), "PAUSING", nullptr);
}

RecorderRMI::RecorderRMI() = default;

RecorderRMI::RecorderRMI(SmartPtr<hx::threading::ThreadInfo> const& thread)
    : sl::IExternizable(thread)
{
}

RecorderRMI::~RecorderRMI()
{
    disconnect_all();
}

// ---- source registration

void RecorderRMI::setStreamDataSourceRequest(
    std::string const&, Reference const&, SmartPtr<sl::IExternizable> const&, unsigned int)
{
}

void RecorderRMI::onStreamDataSourceEvent(
    std::string const& name, Reference const& reference, SmartPtr<sl::IExternizable> const&, hx::ErrorID error)
{
    checkOnWorkingThread("RecorderRMI::onStreamDataSourceEvent");
    setReference(mDataStreamRefs, name, reference);
    mStreamDataSourceError = error;
}

void RecorderRMI::setMetaDataSourceRequest(
    std::string const&, Reference const&, SmartPtr<sl::IExternizable> const&, unsigned int)
{
}

void RecorderRMI::onMetaDataSourceEvent(
    std::string const& name, Reference const& reference, SmartPtr<sl::IExternizable> const&, hx::ErrorID error)
{
    checkOnWorkingThread("RecorderRMI::onMetaDataSourceEvent");
    setReference(mMetaStreamRefs, name, reference);
    mMetaDataSourceError = error;
}

// ---- requests

void RecorderRMI::startRecordingRequest(std::string const&, std::string const&, unsigned int, bool)
{
}

void RecorderRMI::pauseRequest(bool)
{
}

void RecorderRMI::stopRecordingRequest()
{
}

void RecorderRMI::getStateRequest()
{
}

void RecorderRMI::onStateEvent(RecState state, std::string const& moviePath, unsigned long, hx::ErrorID error)
{
    setRecordingState(state, moviePath, error);
}

bool RecorderRMI::refusedFromChannel(std::string const& method)
{
    int32_t const channel = sl::SerializationContext::PeekCurrentChannel();
    if (channel < 0)
        return false;
    HX_LOG(LogWarning) << "'" << method << "' of the recorder '" << getInstanceName() << "' from channel " << channel
                       << " refused: only this process may drive a recording" << std::endl;
    remoteInvoke(sl::AddressLabel(channel), &RecorderRMI::onStateEvent, mRecState, mMoviePath,
        static_cast<unsigned long>(mDurationMs), hx::sl_ConnectionRefused);
    return true;
}

// ---- state

void RecorderRMI::checkOnWorkingThread([[maybe_unused]] char const* entry) const
{
    HX_CHECK_THREAD(isCurrentThread(), getOwnerThreadId(), entry);
}

void RecorderRMI::setRecordingState(RecState state, std::string const& moviePath, hx::ErrorID error)
{
    checkOnWorkingThread("RecorderRMI::setRecordingState");
    RecState const old = mRecState;
    mRecState = state;
    mMoviePath = moviePath;
    mLastError = error;
    if (state == old)
        return;
    if (old == STOPPED)
        mDurationMs = 0;
    if (mRecordingSinceMs != 0)
        mDurationMs += hx::time::time_ms() - mRecordingSinceMs;
    mRecordingSinceMs = state == RECORDING ? hx::time::time_ms() : 0;
    notifyChange();
}

bool RecorderRMI::shouldRecord(StreamType type) const
{
    if (type == STREAM_DATA)
        return mRecState == RECORDING;
    return mRecState != STOPPED;
}

RecorderRMI::Reference RecorderRMI::setReference(StreamRefs& refs, std::string const& name, Reference const& reference)
{
    Reference old = refs[name];
    if (reference)
        refs[name] = reference;
    else
        refs.erase(name);
    return old;
}

RecorderRMI::Reference RecorderRMI::getReference(StreamRefs const& refs, std::string const& name)
{
    auto const found = refs.find(name);
    return found == refs.end() ? Reference() : found->second;
}

void RecorderRMI::setRootObject(messaging::SharedPropertyRMI* control)
{
    mRecordingStreamProperties = SmartPtr<messaging::SharedPropertyRMI>(control);
}

} // namespace service::recording
