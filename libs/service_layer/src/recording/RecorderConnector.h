// service::recording::RecorderConnector: one of the recorder's two in-process channels of its RPC
// server ("Recorder"). The recorder subscribes sources on this channel; whatever the server sends
// here is appended to the linked movie, as meta content or as stream content by the connector's
// kind. Without a movie, messages are counted and dropped.
//
// The stream connector also drops what arrives while its gate is shut: the recorder shuts it when
// stream data stops being recorded and opens it just before the sources' new subscriptions send
// their full state, so what ended subscriptions still had on their way never follows a key frame.
//
// A movie that answers hx_OutOfRessource or reports a failed disk write is handed to the failure
// callback once; the recorder then ends the recording.
//
// Thread: the recorder's working thread (the connector's work thread) for everything but the
// construction; the server delivers here, posting when it writes from another thread.
#pragma once

#include "recording/RecorderRMI.h"
#include "recording/flash/SWF_Movie.h"

#include "transport/SourceSinkConnector.h"

#include <functional>
#include <string>

namespace sl {
class RPC_Server;
}

namespace service::recording {

class RecorderConnector : public sl::SourceSinkConnector {
public:
    using FailureCallback = std::function<void(SmartPtr<SWF_Movie> const& movie, hx::ErrorID error)>;

    static std::string const cChannelName;

    // Joins the server at once, as one more numbered channel: the connector's id.
    RecorderConnector(RecorderRMI::StreamType type, sl::RPC_Server& server,
        SmartPtr<hx::threading::ThreadInfo> const& thread, FailureCallback onFailure);
    ~RecorderConnector() override;

    uint64_t getPendingBytes(sl::PriorityLevel) const override { return 0; }
    void logProfile(sl::PriorityLevel) override { }
    void onAddedConnector(int) override { }
    void onRemovedConnector(int, std::string const&) override { }
    void onWriteEvent(Message& message) override;

    void link(SmartPtr<SWF_Movie> const& movie);
    void unlink();
    // Stream connector only: whether arriving messages are written.
    void setGateOpen(bool open);

    // Messages appended to a movie, and those dropped (no movie, or the gate shut).
    unsigned int writtenCount() const { return mWrittenCount; }
    unsigned int droppedCount() const { return mDroppedCount; }

private:
    // Debug builds: ends the process when called off the work thread (a connector without one
    // runs everything on its caller's).
    void checkOnWorkThread(char const* entry) const;

    SmartPtr<SWF_Movie> mMovie;
    RecorderRMI::StreamType const mStreamType;
    FailureCallback const mOnFailure;
    unsigned int mWrittenCount = 0;
    unsigned int mDroppedCount = 0;
    bool mGateOpen = false;
    // The linked movie's failure was handed on already.
    bool mFailureReported = false;
};

} // namespace service::recording
