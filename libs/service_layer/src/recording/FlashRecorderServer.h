// service::recording::FlashRecorderServer, the session recorder: writes what the registered
// sources send into an SWF movie (SWF_Movie) with an HTML page beside it, drives the states of
// RecorderRMI, makes key frames by size and marks pauses in its control object.
//
// Sources are registered by name as stream data (desktop, mouse) or meta data (the control object
// itself, "cControlSlot"); each is held as a RecStreamDescr and subscribed on the channel of one of
// the two RecorderConnectors while its kind is recorded. The connectors exist while the recorder
// is in an RPC server; the sources must live in that server.
//
// States (RecorderRMI):
//   STOPPED --start--> PREPARED (movie and page written, meta data recorded)
//   PREPARED/PAUSING --resume--> RECORDING (stream data recorded, key-frame check every 250 ms)
//   RECORDING --pause--> PAUSING (key frame, PauseData true); a size-triggered key frame passes
//   through PAUSING for an instant; any --stop--> STOPPED (movie finished).
// A request not allowed in a state reports the unchanged state with sl_WrongState. A failed start
// (no RPC server yet, no folder, no movie file) reports STOPPED with its error and leaves no movie;
// a movie whose meta area is full or whose disk writes fail ends the recording with that error. A
// recorder removed from its server or destroyed while recording finishes its movie first.
//
// Threads: the posting operations take any thread and run or post the request on the recorder's
// working thread ("RecorderRMI_WorkerThread"), where all state, bookkeeping and movie calls live.
// The layer timer only posts. awaitPendingOperations must not run on the working thread.
#pragma once

#include "recording/RecorderConnector.h"
#include "recording/RecorderRMI.h"
#include "recording/flash/SWF_Movie.h"
#include "recording/sources/RecordingStreamSourceLCI.h"

#include "delegate/CallBack.h"
#include "threading/CountableEvent.h"

#include <atomic>
#include <map>
#include <string>

namespace service::recording {

class FlashRecorderServer : public RecorderRMI {
    SL_REMOTE_REFLECTION(FlashRecorderServer, RecorderRMI)

public:
    // One registered source: its object, its stream interface and whether the recorder has
    // subscribed it. Recorder's thread, but for the subscription-state slot, which only forwards.
    class RecStreamDescr : public hx::smart_ptr::Obj, public hx::delegate::CallBack {
    public:
        RecStreamDescr(FlashRecorderServer* recorder, StreamType type);
        // Stops the source when started.
        ~RecStreamDescr() override;

        // 0; hx_NullPointer for no object, or the error of asking it for its stream interface.
        hx::ErrorID setByObj(SmartPtr<sl::IExternizable> const& object);
        // setByObj with the object the server finds or creates for the reference; hx_NullPointer
        // for an empty reference or resource path, else the server's error when it gives none.
        hx::ErrorID setByRef(sl::RPC_Server& server, Reference const& reference);
        // Starts or stops the source as the recorder's state says for its kind.
        void updateRecordingState();
        void startRecording();
        void stopRecording();
        // Stops the source and lets it go.
        void releaseRef();
        void disconnectRef();
        // The source's subscription state changed (on the source's thread).
        void onConnectionChange(sl::IExternizable* object);

        SmartPtr<sl::IExternizable> mSource;
        // Null for a source that cannot be recorded now.
        RecordingStreamSourceLCI* mLCI = nullptr;
        FlashRecorderServer* const mRecorder;
        StreamType const mStreamType;
        bool mStarted = false;

    private:
        int channel() const;
        bool mConnected = false;
    };

    // Stream name to description, in byte order of the names.
    class NativeRecordingStreams : public std::map<std::string, SmartPtr<RecStreamDescr>> {
    public:
        void updateRecordingState();
    };

    static std::string const cControlSlot;
    // The movie's layout, published with the type for those who read recordings.
    static constexpr unsigned int cSwfMetaDataOffset = SWF_Movie::cSwfMetaDataOffset;
    static constexpr unsigned int cSwfMetaDataLen = SWF_Movie::cSwfMetaDataLen;
    static std::string const cRecorderVersion;
    static std::string const cDate;
    static std::string const cMetaData;
    static std::string const cStreamData;
    static std::string const cPlayerLocation;
    static std::string const cStreamDataAsset;
    static std::string const cEmbeddedPlayerAsset;
    static std::string const cMetaDataAsset;
    static constexpr unsigned int cMinKeyFrameDistance = 512000;
    static constexpr unsigned int cKeyFramePeriodMs = 250;

    FlashRecorderServer();
    ~FlashRecorderServer() override;

    // ---- posting operations: any thread
    virtual void startRecording(
        std::string const& moviePath, std::string const& playerPath, unsigned int keyFrameBytes, bool startPaused);
    virtual void pause(bool on);
    virtual void stopRecording();
    virtual void setStreamDataSource(
        std::string const& name, Reference const& reference, SmartPtr<sl::IExternizable> const& object, unsigned int);
    virtual void setMetaDataSource(
        std::string const& name, Reference const& reference, SmartPtr<sl::IExternizable> const& object, unsigned int);
    virtual void onChangedStreamState(SmartPtr<RecStreamDescr> const& description);

    bool hasPendingTasks() const;
    // Not on the recorder's thread, which alone runs what it waits for.
    void awaitPendingOperations() const;
    // The duration and the movie's length as the recorder's thread last published them: at each
    // reported state and each key-frame check (every 250 ms while recording); 0 before the first
    // start. Any thread.
    unsigned int getRecordingDurationMs() const;
    unsigned int getRecordingSizeBytes() const;
    int getDataStreamsChannel() const;
    int getMetaStreamsChannel() const;
    SmartPtr<RecorderConnector> const& dataConnector() const { return mDataConnector; }
    SmartPtr<RecorderConnector> const& metaConnector() const { return mMetaConnector; }
    SmartPtr<SWF_Movie> const& movie() const { return mMovie; }
    // ---- the movie, on the recorder's thread
    // Links both connectors to the movie and sets its content cache as cacheStreams says.
    void setMovie(SWF_Movie* movie);
    // Whether movies keep a copy of every block they write; the current one follows at once.
    void cacheStreams(bool on);
    // The current movie's copies of the blocks written since its start; empty without a movie.
    hx::mem::MemoryAtomList getCachedMetaData() const;
    hx::mem::MemoryAtomList getCachedStreamData() const;

    void onRPC_ServerAdded(SmartPtr<sl::RPC_Server> server) override;
    void onRPC_ServerRemoving() override;

    // ---- requests, on the recorder's thread
    void setStreamDataSourceRequest(std::string const& name, Reference const& reference,
        SmartPtr<sl::IExternizable> const& object, unsigned int flags) override;
    void setMetaDataSourceRequest(std::string const& name, Reference const& reference,
        SmartPtr<sl::IExternizable> const& object, unsigned int flags) override;
    void startRecordingRequest(std::string const& moviePath, std::string const& playerPath, unsigned int keyFrameBytes,
        bool startPaused) override;
    void pauseRequest(bool on) override;
    void stopRecordingRequest() override;
    void setRecordingState(RecState state, std::string const& moviePath, hx::ErrorID error) override;

    NativeRecordingStreams mDataStreams;
    NativeRecordingStreams mMetaStreams;
    unsigned int mKeyFrameDistance = cMinKeyFrameDistance;
    unsigned int mNextKeyFrame = 0;
    KeyFrameData mKeyFrameData;
    StreamData mStreamData;
    PauseData mPauseData;
    bool mCacheStreams = false;

private:
    template <class... P, class... A> void runOrPost(void (FlashRecorderServer::*request)(P...), A const&... args);
    // onStateEvent on itself and on its subscribers.
    void report(RecState state, std::string const& path, hx::ErrorID error);
    // False when the start ended in STOPPED.
    bool prepareRecording(std::string const& moviePath, std::string const& playerPath, unsigned int keyFrameBytes);
    void internPause(bool on);
    hx::ErrorID internStopRecording();
    void setSourceRequest(StreamType type, std::string const& name, Reference const& reference,
        SmartPtr<sl::IExternizable> const& object);
    hx::ErrorID registerWithStream(std::string const& name, Reference const& reference,
        SmartPtr<sl::IExternizable> const& object, StreamType type);
    void unregisterFromStream(std::string const& name, StreamType type);
    void appendNewStreamNotify(std::string const& name, Reference const& reference);
    void appendPauseNotify(bool on);
    void appendKeyFrameNotify();
    void insertKeyFrame();
    unsigned int estimateNextKeyFrame();
    void registerControlObject();
    void linkConnectorsWithMovie();
    void unlinkConnectorsFromMovie();
    void startTimer();
    void killTimer();
    static void onLayerTimerEvent(void* recorder, unsigned long const& tick);
    void tryTriggerKeyFrame();
    // Copies the duration and the movie's length for the getters of other threads.
    void publishProgress();
    // Opens the stream connector's gate behind every request already posted to the sources'
    // thread: what their ended subscriptions sent is queued here before the opening.
    void openDataGateBehindSources();
    void openDataGate(unsigned int generation);
    void onMovieFailure(SmartPtr<SWF_Movie> movie, hx::ErrorID error);
    // Finishes a running recording and drops the channels.
    void leaveServer();
    // Finishes a running movie without reporting.
    hx::ErrorID finishRunningMovie();
    NativeRecordingStreams& streamsOf(StreamType type) { return type == STREAM_DATA ? mDataStreams : mMetaStreams; }
    static NativeRecordingStreams::iterator find(NativeRecordingStreams& streams, RecStreamDescr const& description);

    SmartPtr<hx::threading::ThreadInfo> mThread;
    SmartPtr<SWF_Movie> mMovie;
    SmartPtr<RecorderConnector> mMetaConnector;
    SmartPtr<RecorderConnector> mDataConnector;
    uint32_t mTimerHandle;
    SmartPtr<hx::threading::CountableEvent> mPendingTasks;
    unsigned int mGateGeneration = 0;
    std::atomic<unsigned int> mPublishedDurationMs { 0 };
    std::atomic<unsigned int> mPublishedSizeBytes { 0 };
};

} // namespace service::recording
