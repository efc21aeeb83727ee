/*
 * Records named data and metadata sources into a movie and tells local and remote listeners how
 * the recording goes. The public calls pass through runOrPost to the recorder's thread, where the
 * request methods check the state and report the outcome. A change of state starts or stops the
 * sources' streams, works the gate of the data connector and places key frames; while recording, a
 * timer looks for the moment when the stream has grown enough for another one. Recording needs
 * both connectors, which exist from joining an RPC server until leaving it.
 */
#include "recording/FlashRecorderServer.h"

#include "recording/RecorderControlObject.h"
#include "recording/RecordingHtmlPage.h"
#include "recording/flash/RecorderWorkerThread.h"

#include "FullLog.h"
#include "LogTiming.h"
#include "Reflection.h"
#include "delegate/Signal.h"
#include "io/Path.h"
#include "presentation/AddressLabel.h"
#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "threading/ThreadObj.h"
#include "time/LayerTimer.h"

#include <algorithm>
#include <pthread.h>

namespace service::recording {

// The slot name under which registerControlObject enters the recorder's own control object among
// the metadata sources.
std::string const FlashRecorderServer::cControlSlot = "cControlSlot";
std::string const FlashRecorderServer::cRecorderVersion = SWF_Movie::cRecorderVersion;
std::string const FlashRecorderServer::cDate = SWF_Movie::cDate;
std::string const FlashRecorderServer::cMetaData = SWF_Movie::cMetaData;
std::string const FlashRecorderServer::cStreamData = SWF_Movie::cStreamData;
std::string const FlashRecorderServer::cPlayerLocation = SWF_Movie::cPlayerLocation;
std::string const FlashRecorderServer::cStreamDataAsset = SWF_Movie::cStreamDataAsset;
std::string const FlashRecorderServer::cEmbeddedPlayerAsset = SWF_Movie::cEmbeddedPlayerAsset;
std::string const FlashRecorderServer::cMetaDataAsset = SWF_Movie::cMetaDataAsset;

namespace {

using Task = SmartPtr<hx::delegate::Foo_w_ArgsBase>;

// Empty when there is no worker; mThread is then empty too, and runOrPost carries out requests
// directly on the calling thread.
SmartPtr<hx::threading::ThreadInfo> recorderThread()
{
    SmartPtr<hx::threading::ThreadObj> worker = sl::WorkerThread<RecorderRMI_WorkerThread_Type>::getSingleton();
    return worker ? worker->getInfo() : SmartPtr<hx::threading::ThreadInfo>();
}

// Two distinct reference objects count as one source when type and path agree, so setting an equal
// reference again does not tear down a running subscription. Two empty references are equal by the
// first test.
bool sameSource(RecorderRMI::Reference const& a, RecorderRMI::Reference const& b)
{
    if (a == b)
        return true;
    return a && b && a->mType == b->mType && a->mResourcePath == b->mResourcePath;
}

} // namespace

void FlashRecorderServer::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_SERVER);
    // A peer's replica knows the recorder by the remote object's wire name.
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, RecorderRMI::getStaticTypeInfo()->mXmlName);
    SL_STATIC_PROPERTY(type, FlashRecorderServer, cControlSlot);
    SL_STATIC_PROPERTY(type, FlashRecorderServer, cSwfMetaDataOffset);
    SL_STATIC_PROPERTY(type, FlashRecorderServer, cSwfMetaDataLen);
    SL_STATIC_PROPERTY(type, FlashRecorderServer, cRecorderVersion);
    SL_STATIC_PROPERTY(type, FlashRecorderServer, cDate);
    SL_STATIC_PROPERTY(type, FlashRecorderServer, cMetaData);
    SL_STATIC_PROPERTY(type, FlashRecorderServer, cStreamData);
    SL_STATIC_PROPERTY(type, FlashRecorderServer, cPlayerLocation);
    SL_STATIC_PROPERTY(type, FlashRecorderServer, cStreamDataAsset);
    SL_STATIC_PROPERTY(type, FlashRecorderServer, cEmbeddedPlayerAsset);
    SL_STATIC_PROPERTY(type, FlashRecorderServer, cMetaDataAsset);
}

// ---- stream descriptions

FlashRecorderServer::RecStreamDescr::RecStreamDescr(FlashRecorderServer* recorder, StreamType type)
    : mRecorder(recorder)
    , mStreamType(type)
{
}

// Stopping a started stream asks the recorder for a channel. The recorder's destructor therefore
// releases its descriptions itself; one that a queued notice keeps longer is then already stopped
// and no longer touches the recorder here.
FlashRecorderServer::RecStreamDescr::~RecStreamDescr()
{
    releaseRef();
    disconnect_all();
}

// Asked anew for each start and stop because the connectors come and go with the RPC server; -1
// while there is none.
int FlashRecorderServer::RecStreamDescr::channel() const
{
    return mStreamType == STREAM_DATA ? mRecorder->getDataStreamsChannel() : mRecorder->getMetaStreamsChannel();
}

hx::ErrorID FlashRecorderServer::RecStreamDescr::setByObj(SmartPtr<sl::IExternizable> const& object)
{
    if (!object)
        return hx::hx_NullPointer;
    if (object == mSource)
        return hx::NoError;
    // Must come before mSource is replaced, because disconnectRef cuts the signal of whatever
    // mSource holds.
    if (mSource)
        disconnectRef();
    mSource = object;
    hx::ErrorID const error = RecordingStreamSourceHelperRMI::find(*object, mLCI);
    if (error != hx::NoError)
        return error;
    if (!mConnected) {
        // Sources change their subscriptions on their own threads, also while the recorder is being
        // destroyed on its thread: the notice is taken there, where the disconnection happens.
        object->mSubscribtionChangedEvent.connect(this, &RecStreamDescr::onConnectionChange, mRecorder->mThread);
        mConnected = true;
    }
    // A source that is added in the middle of a recording starts its stream here; otherwise it
    // waits for the next change of state.
    updateRecordingState();
    return hx::NoError;
}

hx::ErrorID FlashRecorderServer::RecStreamDescr::setByRef(sl::RPC_Server& server, Reference const& reference)
{
    if (!reference || reference->mResourcePath.empty())
        return hx::hx_NullPointer;
    hx::ErrorID error = hx::NoError;
    SmartPtr<sl::IExternizable> const object = server.Create(&error, reference, sl::LifeCycleCfg());
    if (!object)
        return error;
    return setByObj(object);
}

void FlashRecorderServer::RecStreamDescr::updateRecordingState()
{
    if (mRecorder->shouldRecord(mStreamType))
        startRecording();
    else
        stopRecording();
}

void FlashRecorderServer::RecStreamDescr::startRecording()
{
    // mStarted pairs the calls: updateRecordingState may run any number of times in one state, yet
    // the stream gets one start and later one stop.
    if (mStarted)
        return;
    mStarted = true;
    if (mLCI)
        mLCI->start(channel());
}

void FlashRecorderServer::RecStreamDescr::stopRecording()
{
    if (!mStarted)
        return;
    mStarted = false;
    if (mLCI)
        mLCI->stop(channel());
}

void FlashRecorderServer::RecStreamDescr::releaseRef()
{
    // The order matters: stopping needs mLCI and disconnecting needs mSource, so both are cleared
    // last. A second call finds nothing left to do.
    stopRecording();
    disconnectRef();
    mSource = SmartPtr<sl::IExternizable>();
    mLCI = nullptr;
}

void FlashRecorderServer::RecStreamDescr::disconnectRef()
{
    if (mSource && mConnected)
        mSource->mSubscribtionChangedEvent.disconnect(this, &RecStreamDescr::onConnectionChange);
    mConnected = false;
}

void FlashRecorderServer::RecStreamDescr::onConnectionChange(sl::IExternizable*)
{
    // The smart pointer keeps the description alive while the notice is on its way, even if its
    // slot is removed meanwhile.
    mRecorder->onChangedStreamState(SmartPtr<RecStreamDescr>(this));
}

void FlashRecorderServer::NativeRecordingStreams::updateRecordingState()
{
    for (auto& [name, description] : *this)
        description->updateRecordingState();
}

// Matches by the stream helper and not by slot name, because a notice brings only the description;
// entries that share a helper count as the same.
FlashRecorderServer::NativeRecordingStreams::iterator FlashRecorderServer::find(
    NativeRecordingStreams& streams, RecStreamDescr const& description)
{
    return std::find_if(
        streams.begin(), streams.end(), [&](auto const& entry) { return entry.second->mLCI == description.mLCI; });
}

// ---- life

FlashRecorderServer::FlashRecorderServer()
    : RecorderRMI(recorderThread())
    , mThread(recorderThread())
    , mTimerHandle(hx::time::LayerTimer::INVALID_HANDLE)
    , mPendingTasks(new hx::threading::CountableEvent(1))
{
    setRootObject(new RecorderControlObject());
}

FlashRecorderServer::~FlashRecorderServer()
{
    // No timer call may make a task of this object from here on, and the posted ones are dropped.
    killTimer();
    disconnect_all();
    // Has to run while the connectors are still members, because finishing unlinks them from the
    // movie.
    if (finishRunningMovie() != hx::NoError)
        HX_LOG(LogError) << "the recording '" << mMoviePath << "' was finished with errors" << std::endl;
    // The sources' signals reach this object through the descriptions: they are cut while every
    // member is still there, also for a description a pending notice still holds.
    for (NativeRecordingStreams* streams : { &mDataStreams, &mMetaStreams }) {
        for (auto& [name, description] : *streams) {
            description->releaseRef();
            description->disconnect_all();
        }
        streams->clear();
    }
    addLifeCycleMark(hx::LifeCycleState(0x10000));
}

// Answers NoError when no movie runs, so the destructor and the stop and failure paths can call it
// without asking first. The connectors let go of the movie before it is stopped.
hx::ErrorID FlashRecorderServer::finishRunningMovie()
{
    if (!mMovie || !mMovie->isRunning())
        return hx::NoError;
    unlinkConnectorsFromMovie();
    killTimer();
    return mMovie->stop();
}

void FlashRecorderServer::onRPC_ServerAdded(SmartPtr<sl::RPC_Server> server)
{
    server->assignObject(mRecordingStreamProperties.get());
    // Always behind the current task: a failing write may come in the middle of a change of state.
    auto const failure = [this](SmartPtr<SWF_Movie> const& movie, hx::ErrorID error) {
        if (!mThread) {
            onMovieFailure(movie, error);
            return;
        }
        hx::threading::ThreadObj::postByInfo(mThread,
            Task(hx::delegate::bind_w_args(
                this, &FlashRecorderServer::onMovieFailure, movie, error, mThread, mPendingTasks)));
    };
    // Until both connectors are made, startRecordingRequest refuses with sl_WrongState.
    mMetaConnector = new RecorderConnector(META_DATA, *server, mThread, failure);
    mDataConnector = new RecorderConnector(STREAM_DATA, *server, mThread, failure);
    sl::IExternizable::onRPC_ServerAdded(server);
}

void FlashRecorderServer::onRPC_ServerRemoving()
{
    runOrPost(&FlashRecorderServer::leaveServer);
    sl::IExternizable::onRPC_ServerRemoving();
}

void FlashRecorderServer::leaveServer()
{
    // Without its channels the recording cannot go on: the movie is finished while they exist.
    if (mMovie && mMovie->isRunning()) {
        hx::ErrorID const error = internStopRecording();
        report(STOPPED, mMoviePath, error);
    }
    // Stopping unlinks the connectors, and the descriptions take their channel numbers from them,
    // so they are dropped last. From here on both channels read -1.
    mDataConnector = SmartPtr<RecorderConnector>();
    mMetaConnector = SmartPtr<RecorderConnector>();
}

// ---- posting operations

template <class... P, class... A>
void FlashRecorderServer::runOrPost(void (FlashRecorderServer::*request)(P...), A const&... args)
{
    // On the recorder's thread, or without one, the request is finished when this returns. From
    // any other thread it is merely queued, and the caller learns the outcome from the events that
    // the request raises.
    if (!mThread || isCurrentThread()) {
        (this->*request)(args...);
        return;
    }
    // A recorder that is shutting down takes no new tasks; the request is dropped without a
    // report.
    if (isShutDown())
        return;
    // mPendingTasks goes along with the task; hasPendingTasks reads its tick count.
    hx::threading::ThreadObj::postByInfo(
        mThread, Task(hx::delegate::bind_w_args(this, request, args..., mThread, mPendingTasks)));
}

void FlashRecorderServer::startRecording(
    std::string const& moviePath, std::string const& playerPath, unsigned int keyFrameBytes, bool startPaused)
{
    runOrPost(&FlashRecorderServer::startRecordingRequest, moviePath, playerPath, keyFrameBytes, startPaused);
}

void FlashRecorderServer::pause(bool on)
{
    runOrPost(&FlashRecorderServer::pauseRequest, on);
}

void FlashRecorderServer::stopRecording()
{
    runOrPost(&FlashRecorderServer::stopRecordingRequest);
}

void FlashRecorderServer::setStreamDataSource(
    std::string const& name, Reference const& reference, SmartPtr<sl::IExternizable> const& object, unsigned int flags)
{
    runOrPost(&FlashRecorderServer::setStreamDataSourceRequest, name, reference, object, flags);
}

void FlashRecorderServer::setMetaDataSource(
    std::string const& name, Reference const& reference, SmartPtr<sl::IExternizable> const& object, unsigned int flags)
{
    runOrPost(&FlashRecorderServer::setMetaDataSourceRequest, name, reference, object, flags);
}

bool FlashRecorderServer::hasPendingTasks() const
{
    return mPendingTasks->ticks() > 0;
}

void FlashRecorderServer::awaitPendingOperations() const
{
    // Polls with a short sleep and has no time limit; tasks posted by others during the wait
    // prolong it.
    while (hasPendingTasks())
        hx::threading::SleepEx(1);
}

unsigned int FlashRecorderServer::getRecordingDurationMs() const
{
    // Callable from any thread, but only as fresh as the last publishProgress, which runs with
    // each report and each check for a key frame. Duration and size are separate atomics, so a
    // pair read together may stem from two different moments.
    return mPublishedDurationMs.load(std::memory_order_relaxed);
}

unsigned int FlashRecorderServer::getRecordingSizeBytes() const
{
    return mPublishedSizeBytes.load(std::memory_order_relaxed);
}

void FlashRecorderServer::publishProgress()
{
    // The state and the movie belong to this thread; other threads read these copies.
    mPublishedDurationMs.store(unsigned(mDurationMs), std::memory_order_relaxed);
    mPublishedSizeBytes.store(mMovie ? mMovie->currentLen() : 0, std::memory_order_relaxed);
}

int FlashRecorderServer::getDataStreamsChannel() const
{
    return mDataConnector ? mDataConnector->connectorId() : -1;
}

int FlashRecorderServer::getMetaStreamsChannel() const
{
    return mMetaConnector ? mMetaConnector->connectorId() : -1;
}

// ---- states

void FlashRecorderServer::report(RecState state, std::string const& path, hx::ErrorID error)
{
    // The local event comes first because the remote call sends mRecState and mMoviePath, the
    // members as the local handling has left them, and not the arguments. The progress is
    // published last, from the same result.
    onStateEvent(state, path, static_cast<unsigned long>(mDurationMs), error);
    remoteInvoke(sl::AddressLabel(), &RecorderRMI::onStateEvent, mRecState, mMoviePath,
        static_cast<unsigned long>(mDurationMs), error);
    publishProgress();
}

void FlashRecorderServer::startRecordingRequest(
    std::string const& moviePath, std::string const& playerPath, unsigned int keyFrameBytes, bool startPaused)
{
    checkOnWorkingThread("FlashRecorderServer::startRecordingRequest");
    // Keeps the recorder alive to the end of the request, even if a listener reached through
    // report lets go of the last outside reference.
    hx::smart_ptr::HoldAlive const hold(this);
    // A start during a running recording changes nothing: the current state is reported again,
    // with the error beside it.
    if (mRecState != STOPPED) {
        report(mRecState, mMoviePath, hx::sl_WrongState);
        return;
    }
    if (!mDataConnector || !mMetaConnector) {
        HX_LOG(LogError) << "the recorder '" << getInstanceName() << "' cannot record '" << moviePath
                         << "' before it is in an RPC server" << std::endl;
        report(STOPPED, mMoviePath, hx::sl_WrongState);
        return;
    }
    // A failed start stays STOPPED with its own error, not one of a resume that cannot follow.
    if (prepareRecording(moviePath, playerPath, keyFrameBytes) && !startPaused)
        internPause(false);
}

// Makes the folder, the HTML page and the movie, in this order. Each failure reports the state
// unchanged with its own error and returns false, which keeps the caller from resuming.
bool FlashRecorderServer::prepareRecording(
    std::string const& moviePath, std::string const& playerPath, unsigned int keyFrameBytes)
{
    std::string const swfPath = asSwfPath(moviePath);
    hx::io::Path folder(swfPath, false);
    // Drops the file name, so that what gets created is the folder around the movie.
    folder.PopBack();
    hx::ErrorID error = folder.CreatePathWithNetConnect();
    if (error != hx::NoError) {
        HX_LOG(LogError) << "could not create path '" << moviePath << "' due to: " << hx::lastError << std::endl;
        // Cleared before the report, so that the published size becomes 0 and not that of the
        // preceding recording, whose movie was still held here.
        mMovie = SmartPtr<SWF_Movie>();
        report(mRecState, mMoviePath, error);
        return false;
    }
    createHtmlWrapper(moviePath);
    // Links the connectors to the new movie before it starts; a failed start therefore has to
    // unlink them again below.
    setMovie(new SWF_Movie());
    SmartPtr<sl::RPC_Server> const server = getRpcServer();
    // The address under which the control object is reached: the server's network address followed
    // by the object's instance name.
    std::string const control
        = (server ? server->getNetworkAddress() : std::string()) + mRecordingStreamProperties->getInstanceName();
    error = mMovie->start(hx::io::Path(swfPath, true), hx::io::Path(playerPath, true), control);
    if (error != hx::NoError) {
        unlinkConnectorsFromMovie();
        mMovie = SmartPtr<SWF_Movie>();
        report(mRecState, mMoviePath, error);
        return false;
    }
    // Small requests are raised to the minimum; a keyFrameBytes of 0 therefore gives
    // cMinKeyFrameDistance and not a key frame at every check.
    mKeyFrameDistance = std::max(keyFrameBytes, cMinKeyFrameDistance);
    // Done before PREPARED is reported, so that the control object is already among the metadata
    // sources when they are next told to update.
    registerControlObject();
    report(PREPARED, swfPath, hx::NoError);
    return true;
}

// Runs when a recording is prepared and again when it stops. While the reference keeps its type
// and path, sameSource makes the repeat leave the existing subscription alone.
void FlashRecorderServer::registerControlObject()
{
    SmartPtr<sl::IExternizable> const control(mRecordingStreamProperties.get());
    setMetaDataSourceRequest(cControlSlot, control->createWeakReference(), control, 0);
}

void FlashRecorderServer::pauseRequest(bool on)
{
    checkOnWorkingThread("FlashRecorderServer::pauseRequest");
    hx::smart_ptr::HoldAlive const hold(this);
    internPause(on);
}

void FlashRecorderServer::internPause(bool on)
{
    // Refused are a pause before recording has begun, a second pause, and either request while
    // STOPPED. Resuming from PREPARED is how a recording begins, and resuming while RECORDING is
    // accepted and merely reports that state again.
    if ((on && (mRecState == PREPARED || mRecState == PAUSING)) || mRecState == STOPPED) {
        report(mRecState, mMoviePath, hx::sl_WrongState);
        return;
    }
    if (on) {
        report(PAUSING, mMoviePath, hx::NoError);
        killTimer();
        // Written after PAUSING is reported, while the matching record on resume is written before
        // RECORDING is reported; both thus fall inside the reported pause.
        appendPauseNotify(true);
        return;
    }
    // A first start comes from PREPARED and has no pause record to close, so it writes none.
    if (mRecState == PAUSING)
        appendPauseNotify(false);
    report(RECORDING, mMoviePath, hx::NoError);
    // A resume while already recording finds its timer in place and must not set a second one.
    if (mTimerHandle == hx::time::LayerTimer::INVALID_HANDLE)
        startTimer();
}

void FlashRecorderServer::stopRecordingRequest()
{
    checkOnWorkingThread("FlashRecorderServer::stopRecordingRequest");
    hx::smart_ptr::HoldAlive const hold(this);
    if (mRecState == STOPPED) {
        report(STOPPED, mMoviePath, hx::sl_WrongState);
        return;
    }
    hx::ErrorID const error = internStopRecording();
    report(STOPPED, mMoviePath, error);
}

hx::ErrorID FlashRecorderServer::internStopRecording()
{
    hx::ErrorID const error = finishRunningMovie();
    // Not covered by the call above in every case: finishRunningMovie returns early, with the
    // timer untouched, when the movie has already ceased to run.
    killTimer();
    registerControlObject();
    return error;
}

void FlashRecorderServer::onMovieFailure(SmartPtr<SWF_Movie> movie, hx::ErrorID error)
{
    hx::smart_ptr::HoldAlive const hold(this);
    // The notice is queued, so by now the recording may have been stopped or another movie begun.
    // A late failure of an earlier movie must not end the current one.
    if (movie != mMovie || mRecState == STOPPED)
        return;
    HX_LOG(LogError) << "the recording '" << mMoviePath << "' ends: the movie answered " << error << std::endl;
    // The result of stopping is ignored here, because the report below carries the failure that
    // caused it.
    internStopRecording();
    report(STOPPED, mMoviePath, error);
}

void FlashRecorderServer::setRecordingState(RecState state, std::string const& moviePath, hx::ErrorID error)
{
    checkOnWorkingThread("FlashRecorderServer::setRecordingState");
    // Both answers are taken before the base class changes the state; comparing them with the
    // answers afterwards shows which kind of stream has to be started or stopped.
    bool const meta = shouldRecord(META_DATA);
    bool const data = shouldRecord(STREAM_DATA);
    RecState const old = mRecState;
    RecorderRMI::setRecordingState(state, moviePath, error);
    if (shouldRecord(STREAM_DATA) != data) {
        // On the way out the gate shuts before the streams are told to stop, so data still under
        // way from them meets a closed gate. On the way in, the opening is queued behind such
        // leftovers.
        if (data && mDataConnector)
            mDataConnector->setGateOpen(false);
        else if (!data)
            openDataGateBehindSources();
        mDataStreams.updateRecordingState();
    }
    if (shouldRecord(META_DATA) != meta)
        mMetaStreams.updateRecordingState();
    // Key frames concern only a step into or out of RECORDING; from STOPPED to PREPARED, for
    // example, nothing happens here.
    if ((old == RECORDING) == (state == RECORDING))
        return;
    // RECORDING to PAUSING writes a key frame. PAUSING to RECORDING sets the mark for the next
    // one, and so does RECORDING to STOPPED, which writes no key frame.
    if (state == PREPARED || state == PAUSING)
        insertKeyFrame();
    else
        estimateNextKeyFrame();
}

void FlashRecorderServer::openDataGateBehindSources()
{
    // Each request to open outdates the earlier ones. If data recording ends and begins again
    // while opening 1 is still queued, that task finds the generation at 2 and does nothing;
    // opening 2 does the work.
    unsigned int const generation = ++mGateGeneration;
    Task open(hx::delegate::bind_w_args(this, &FlashRecorderServer::openDataGate, generation, mThread, mPendingTasks));
    SmartPtr<sl::RPC_Server> const server = getRpcServer();
    SmartPtr<hx::threading::ThreadInfo> const sources
        = server ? server->workThread() : SmartPtr<hx::threading::ThreadInfo>();
    // The opening travels through the server's work thread and back, so it arrives behind what
    // that thread had already queued for the recorder. The detour is pointless when this is that
    // thread, and impossible when it is no longer alive.
    if (sources && sources->isAlive() && !pthread_equal(sources->getSystemId(), pthread_self())) {
        std::function<void()> relay
            = [open, thread = mThread]() { hx::threading::ThreadObj::postByInfo(thread, open); };
        // The second value tells whether the thread took the task; if it did not, the opening goes
        // the direct way below, so the gate does not stay shut.
        if (hx::threading::ThreadObj::postByInfo(sources, Task(hx::delegate::bind_w_args(relay))).second)
            return;
    }
    if (!mThread || isCurrentThread()) {
        // The subscriptions run at once on this thread: nothing of the ended ones is on its way.
        openDataGate(generation);
        return;
    }
    hx::threading::ThreadObj::postByInfo(mThread, open);
}

void FlashRecorderServer::openDataGate(unsigned int generation)
{
    // A later change out of RECORDING shut the gate again; its own opening follows.
    if (generation == mGateGeneration && shouldRecord(STREAM_DATA) && mDataConnector)
        mDataConnector->setGateOpen(true);
}

// ---- key frames and records

void FlashRecorderServer::insertKeyFrame()
{
    if (!mMovie || !mMovie->isRunning())
        return;
    // The sync comes before the record, so the time and stream position noted there are those the
    // movie has after it.
    mMovie->fullSync(false);
    appendKeyFrameNotify();
}

unsigned int FlashRecorderServer::estimateNextKeyFrame()
{
    // The mark is counted from the present end of the stream data: at a length of 700000 and a
    // distance of 500000 it lies at 1200000. tryTriggerKeyFrame acts only beyond the mark, so a
    // length of exactly 1200000 still waits.
    unsigned int const length = mMovie ? mMovie->getStreamDataLocation().second : 0;
    mNextKeyFrame = length + mKeyFrameDistance;
    return mNextKeyFrame;
}

void FlashRecorderServer::appendKeyFrameNotify()
{
    // Needs a movie and does not test for one; insertKeyFrame has done so.
    mKeyFrameData.mTimeMs = unsigned(mMovie->getRecordingDurationMs());
    mKeyFrameData.mStreamPos = mMovie->getStreamDataLocation().second;
    mRecordingStreamProperties->setSlot(cKeyFrame, messaging::DataFormat::STRING, &mKeyFrameData);
}

void FlashRecorderServer::appendPauseNotify(bool on)
{
    mPauseData.mTimeMs = mMovie ? unsigned(mMovie->getRecordingDurationMs()) : 0;
    mPauseData.mOnOff = on;
    mRecordingStreamProperties->setSlot(cPause, messaging::DataFormat::STRING, &mPauseData);
}

void FlashRecorderServer::startTimer()
{
    // The timer holds a bare pointer to this recorder, so it must be killed before the recorder
    // goes.
    mTimerHandle = hx::time::LayerTimer::get().SetTimer(hx::time::LayerTimer::QP_NORMAL, 16,
        &FlashRecorderServer::onLayerTimerEvent, this,
        int(hx::time::LayerTimer::getTicksFromPeriodMs(cKeyFramePeriodMs)), nullptr,
        MakeMSVCLikeFuncAndLine("void service::recording::FlashRecorderServer::internPause(bool)", 695));
}

void FlashRecorderServer::killTimer()
{
    if (mTimerHandle != hx::time::LayerTimer::INVALID_HANDLE)
        hx::time::LayerTimer::get().KillTimer(mTimerHandle);
}

void FlashRecorderServer::onLayerTimerEvent(void* recorder, unsigned long const&)
{
    // The state lives on the recorder's thread: the check runs there.
    static_cast<FlashRecorderServer*>(recorder)->runOrPost(&FlashRecorderServer::tryTriggerKeyFrame);
}

void FlashRecorderServer::tryTriggerKeyFrame()
{
    // Published even when no key frame is due, so other threads see the size grow between two
    // reports.
    publishProgress();
    if (mRecState != RECORDING || !mMovie || !mMovie->isRunning())
        return;
    if (mMovie->getStreamDataLocation().second <= mNextKeyFrame)
        return;
    // A key frame is made by leaving RECORDING for a moment: the first call writes it, the second
    // sets the next mark from the new stream length. report and internPause are bypassed, so
    // neither a pause record nor a remote state event is sent from here.
    setRecordingState(PAUSING, mMoviePath, hx::NoError);
    setRecordingState(RECORDING, mMoviePath, hx::NoError);
}

// ---- sources

void FlashRecorderServer::setStreamDataSourceRequest(
    std::string const& name, Reference const& reference, SmartPtr<sl::IExternizable> const& object, unsigned int)
{
    checkOnWorkingThread("FlashRecorderServer::setStreamDataSourceRequest");
    setSourceRequest(STREAM_DATA, name, reference, object);
}

void FlashRecorderServer::setMetaDataSourceRequest(
    std::string const& name, Reference const& reference, SmartPtr<sl::IExternizable> const& object, unsigned int)
{
    checkOnWorkingThread("FlashRecorderServer::setMetaDataSourceRequest");
    setSourceRequest(META_DATA, name, reference, object);
}

void FlashRecorderServer::setSourceRequest(
    StreamType type, std::string const& name, Reference const& reference, SmartPtr<sl::IExternizable> const& object)
{
    hx::smart_ptr::HoldAlive const hold(this);
    StreamRefs& refs = type == STREAM_DATA ? mDataStreamRefs : mMetaStreamRefs;
    // Read before anything is changed, because it is compared below with the outcome of this
    // request.
    hx::ErrorID const last = type == STREAM_DATA ? mStreamDataSourceError : mMetaDataSourceError;
    hx::ErrorID error = hx::NoError;
    bool made = false;
    Reference const old = setReference(refs, name, reference);
    // An equal reference leaves the subscription alone, even if another object comes with it. A
    // different one replaces the old source, and an empty one only removes it.
    if (!sameSource(old, reference)) {
        unregisterFromStream(name, type);
        if (reference) {
            error = registerWithStream(name, reference, object, type);
            made = error == hx::NoError;
        }
    }
    // An event is raised for a new source or for an outcome unlike the last one. If the last error
    // is hx_NullPointer, another new reference without an object fails the same way and stays
    // silent; removing a source then yields NoError and is told.
    if (!made && error == last)
        return;
    if (type == STREAM_DATA)
        onStreamDataSourceEvent(name, reference, object, error);
    else
        onMetaDataSourceEvent(name, reference, object, error);
}

hx::ErrorID FlashRecorderServer::registerWithStream(
    std::string const& name, Reference const& reference, SmartPtr<sl::IExternizable> const& object, StreamType type)
{
    SmartPtr<RecStreamDescr> description(new RecStreamDescr(this, type));
    hx::ErrorID const error = description->setByObj(object);
    // A failed description never reaches the map; it is destroyed on return, and its destructor
    // undoes any connection.
    if (error != hx::NoError)
        return error;
    appendNewStreamNotify(name, reference);
    // emplace does not replace an entry, so the name must be free; setSourceRequest unregisters it
    // beforehand.
    streamsOf(type).emplace(name, description);
    return hx::NoError;
}

void FlashRecorderServer::unregisterFromStream(std::string const& name, StreamType type)
{
    NativeRecordingStreams& streams = streamsOf(type);
    auto const found = streams.find(name);
    if (found == streams.end())
        return;
    // Gives up the map's hold only. The stream is stopped by the description's destructor, which
    // waits for any queued notice that still holds it.
    streams.erase(found);
    mStreamData.mSlot = name;
    mStreamData.mUrpPath.clear();
    mRecordingStreamProperties->removeSlot(name);
}

void FlashRecorderServer::appendNewStreamNotify(std::string const& name, Reference const& reference)
{
    SmartPtr<sl::RPC_Server> const server = getRpcServer();
    mStreamData.mSlot = name;
    // With a server the slot carries a full address that peers can resolve; without one there is
    // just the reference's own path. The reference must not be empty.
    mStreamData.mUrpPath = server
        ? server->getNetworkAddress() + server->getNameResolution()->ResolveWeakReference(nullptr, reference)
        : reference->mResourcePath;
    mRecordingStreamProperties->setSlot(name, messaging::DataFormat::STRING, &mStreamData);
}

void FlashRecorderServer::onChangedStreamState(SmartPtr<RecStreamDescr> const& description)
{
    // The stream maps and the two error fields belong to the recorder's thread, so a notice from
    // elsewhere is sent there first.
    if (mThread && !isCurrentThread()) {
        runOrPost(&FlashRecorderServer::onChangedStreamState, description);
        return;
    }
    // Only the loss of a stream is noted; an available one leaves the stored error as it is.
    if (description->mSource && description->mLCI && description->mLCI->isStreamAvailable())
        return;
    hx::ErrorID const reason = description->mSource ? description->mSource->mStateChangeReason.load() : hx::NoError;
    // A late notice whose helper is in neither map changes no error. A helper used for both kinds
    // of stream sets both.
    if (find(mDataStreams, *description) != mDataStreams.end())
        mStreamDataSourceError = reason;
    if (find(mMetaStreams, *description) != mMetaStreams.end())
        mMetaDataSourceError = reason;
}

// ---- the movie

void FlashRecorderServer::setMovie(SWF_Movie* movie)
{
    checkOnWorkingThread("FlashRecorderServer::setMovie");
    mMovie = movie;
    linkConnectorsWithMovie();
    if (mMovie)
        mMovie->mCacheStreams = mCacheStreams;
}

void FlashRecorderServer::cacheStreams(bool on)
{
    checkOnWorkingThread("FlashRecorderServer::cacheStreams");
    // Kept here besides the movie because every recording gets a new movie, to which setMovie
    // passes the setting on.
    mCacheStreams = on;
    if (mMovie)
        mMovie->mCacheStreams = on;
}

hx::mem::MemoryAtomList FlashRecorderServer::getCachedMetaData() const
{
    checkOnWorkingThread("FlashRecorderServer::getCachedMetaData");
    // A stop leaves mMovie in place, so the cache can still be read afterwards, until the next
    // start replaces or drops the movie. Without a movie the list is empty.
    return mMovie ? mMovie->mMetaCache : hx::mem::MemoryAtomList();
}

hx::mem::MemoryAtomList FlashRecorderServer::getCachedStreamData() const
{
    checkOnWorkingThread("FlashRecorderServer::getCachedStreamData");
    return mMovie ? mMovie->mStreamCache : hx::mem::MemoryAtomList();
}

// ---- connectors

void FlashRecorderServer::linkConnectorsWithMovie()
{
    // Each connector is tested on its own, since both are missing while the recorder is in no RPC
    // server.
    if (mMetaConnector)
        mMetaConnector->link(mMovie);
    if (mDataConnector)
        mDataConnector->link(mMovie);
}

void FlashRecorderServer::unlinkConnectorsFromMovie()
{
    if (mMetaConnector)
        mMetaConnector->unlink();
    if (mDataConnector)
        mDataConnector->unlink();
}

} // namespace service::recording
