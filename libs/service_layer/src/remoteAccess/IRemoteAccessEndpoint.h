// service::IRemoteAccessEndpoint: the remote screen of a session's current resource, as far as its
// recording goes. Its change notification reports every change of the endpoint, recording progress
// included. Called on the thread that owns the endpoint; the operations report nothing back.
#pragma once

#include "delegate/Observable.h"

#include <cstdint>
#include <string>

namespace service {

class IRemoteAccessEndpoint : public hx::delegate::Observable {
public:
    // Whether the screen now shown can be recorded; false while no inner endpoint is selected.
    virtual bool isRecordable() = 0;
    // Whether the endpoint's recorder runs; false while no inner endpoint is selected.
    virtual bool isRecording() = 0;
    // Records into movieBasePath + ".swf" and writes the page movieBasePath + ".html" that embeds
    // the player movie at playerPath.
    virtual void startRecording(std::string const& movieBasePath, std::string const& playerPath) = 0;
    virtual void pauseRecording() = 0;
    virtual void resumeRecording() = 0;
    virtual void stopRecording() = 0;
    // The recording so far.
    virtual uint32_t getRecordingDurationMs() = 0;
    virtual uint32_t getRecordingSizeBytes() = 0;
};

} // namespace service
