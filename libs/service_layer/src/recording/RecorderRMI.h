// service::recording::RecorderRMI, wire type "Recorder": the remote face of a session recorder. It
// holds the replicated state (recording state, movie path, the references to the recorded streams,
// the control object whose slots carry the records below), the rule of which kind of stream is
// recorded in which state, and the time spent recording. It writes nothing: its requests do nothing
// here; the recorder implementation derives from it and overrides them.
//
// States (the implementation drives them; a request not allowed in a state changes nothing):
//   STOPPED -> PREPARED (a movie is open), PREPARED/PAUSING -> RECORDING (resume or start),
//   RECORDING -> PAUSING (pause, and for an instant at each key frame), any -> STOPPED (stop).
// Meta-data streams are recorded in every state but STOPPED, stream data only in RECORDING.
//
// The remote requests run only for calls made in this process: a peer could otherwise start a
// recording with paths of its choosing. One from a channel is answered with onStateEvent carrying
// the unchanged state and sl_ConnectionRefused, and changes nothing, whatever an implementation
// overrides. A peer may subscribe and read the state.
//
// Thread: the object's working thread; the state, the reference maps and the duration members are
// used there only (their setters check it in debug builds; the control object is set while the
// object is made). Local observers hear a state change through the Observable
// change signal.
#pragma once

#include "ErrorID.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "depreciated/messaging/SharedPropertyRMI.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/IProperty.h"
#include "presentation/WeakReferenceData.h"

#include <cstdint>
#include <map>
#include <string>

namespace service::recording {

class RecorderRMI : public sl::IExternizable, public hx::delegate::Observable {
    SL_REMOTE_REFLECTION(RecorderRMI, sl::IExternizable)

public:
    enum RecState : int32_t { STOPPED = 0, PREPARED = 1, RECORDING = 2, PAUSING = 3 };
    // META_DATA: the control object and the sources set as meta data; STREAM_DATA: desktop, mouse.
    enum StreamType : int32_t { META_DATA = 0, STREAM_DATA = 1 };

    using Reference = SmartPtr<sl::presentation::WeakReferenceData>;
    // Stream name to source reference.
    using StreamRefs = std::map<std::string, Reference>;

    // The movie time of a key frame and the length of the movie's stream data there.
    class KeyFrameData : public sl::IProperty {
        SL_VALUE_REFLECTION(KeyFrameData, sl::IProperty)

    public:
        unsigned int mTimeMs = 0;
        unsigned int mStreamPos = 0;
    };

    // The movie time of a pause (mOnOff true) or of the resume after it.
    class PauseData : public sl::IProperty {
        SL_VALUE_REFLECTION(PauseData, sl::IProperty)

    public:
        unsigned int mTimeMs = 0;
        bool mOnOff = false;
    };

    // A registered stream: its name and the full URP address of its source.
    class StreamData : public sl::IProperty {
        SL_VALUE_REFLECTION(StreamData, sl::IProperty)

    public:
        std::string mSlot;
        std::string mUrpPath;
    };

    // Slot names of the last records in the control object.
    static std::string const cKeyFrame;
    static std::string const cPause;
    // Stream names under which the remote-access endpoint registers desktop and mouse.
    static std::string const cDefaultDesktopStream;
    static std::string const cDefaultMouseStream;
    static std::string const cKeyFrameDataTypeName;
    static std::string const cPauseDataTypeName;
    static std::string const cStreamDataTypeName;

    RecorderRMI();
    explicit RecorderRMI(SmartPtr<hx::threading::ThreadInfo> const& thread);
    ~RecorderRMI() override;

    // ---- source registration; nothing here, the implementation registers
    virtual void setStreamDataSourceRequest(
        std::string const& name, Reference const& reference, SmartPtr<sl::IExternizable> const& object, unsigned int);
    // Stores the reference under the name (an empty one removes it) and the error as the last one.
    virtual void onStreamDataSourceEvent(std::string const& name, Reference const& reference,
        SmartPtr<sl::IExternizable> const& object, hx::ErrorID error);
    virtual void setMetaDataSourceRequest(
        std::string const& name, Reference const& reference, SmartPtr<sl::IExternizable> const& object, unsigned int);
    virtual void onMetaDataSourceEvent(std::string const& name, Reference const& reference,
        SmartPtr<sl::IExternizable> const& object, hx::ErrorID error);

    // ---- remote methods (registered in this order); the requests do nothing here
    virtual void startRecordingRequest(
        std::string const& moviePath, std::string const& playerPath, unsigned int keyFrameBytes, bool startPaused);
    virtual void pauseRequest(bool on);
    virtual void stopRecordingRequest();
    // The state is read from the replicated mRecState; nothing to do, here or in the recorder.
    virtual void getStateRequest();
    // setRecordingState with the state, path and error; the duration is the sender's and not used.
    virtual void onStateEvent(
        RecState state, std::string const& moviePath, unsigned long durationMs, hx::ErrorID error);

    // Takes state, path and error; on a change of state it accounts the time spent in RECORDING and
    // notifies the observers. An implementation calls this first.
    virtual void setRecordingState(RecState state, std::string const& moviePath, hx::ErrorID error);

    bool shouldRecord(StreamType type) const;
    // The value held for the name (empty when none); then the reference stored under the name, or
    // the name erased when the reference is empty.
    static Reference setReference(StreamRefs& refs, std::string const& name, Reference const& reference);
    // The value held for the name, or empty; the map is not changed.
    static Reference getReference(StreamRefs const& refs, std::string const& name);
    // Set by an implementation while it is made, on the making thread.
    void setRootObject(messaging::SharedPropertyRMI* control);

    // Reflected, in this order.
    StreamRefs mDataStreamRefs;
    StreamRefs mMetaStreamRefs;
    RecState mRecState = STOPPED;
    // The path last reported with a state: the movie file's while a recording exists.
    std::string mMoviePath;
    SmartPtr<messaging::SharedPropertyRMI> mRecordingStreamProperties;

    // Milliseconds in RECORDING in the periods closed since the last start from STOPPED.
    uint64_t mDurationMs = 0;
    // hx::time::time_ms() when the current RECORDING period began; 0 outside RECORDING.
    uint64_t mRecordingSinceMs = 0;
    hx::ErrorID mMetaDataSourceError = hx::NoError;
    hx::ErrorID mStreamDataSourceError = hx::NoError;
    // The error of the last state change.
    hx::ErrorID mLastError = hx::NoError;

protected:
    // Debug builds: ends the process when called off the working thread.
    void checkOnWorkingThread(char const* entry) const;

private:
    template <class F> friend class LocalOnlyCall;
    // Whether the call being handled came from a channel; if so it is answered refused and logged.
    bool refusedFromChannel(std::string const& method);
};

} // namespace service::recording
