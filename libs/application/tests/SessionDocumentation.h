// The neighbours of the session documentation as the tests make them: a session with a fixed
// creation time, ID and duration; a current resource whose presenter comes and goes; an endpoint
// that records the calls made to it, in order. All live on the test's worker thread.
#pragma once

#include "domainmodel/computer/CurrentResource.h"
#include "domainmodel/log/ChatToFileService.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/log/RecorderEntity.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Session.h"
#include "hx_test/Workers.h"
#include "remoteAccess/IRemoteAccessEndpoint.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace application::test {

class DocumentedSession : public dm::Session {
public:
    DocumentedSession(dm::DateTime created, std::string const& sessionId, int64_t duration = 0)
        : mCreated(created)
        , mIdentity("SessionName~" + sessionId)
        , mDuration(duration)
    {
    }
    dm::DateTime creationTime() const override { return mCreated; }
    std::string sessionNameIdentity() const override { return mIdentity; }
    int64_t durationSec() const override { return mDuration; }
    // Never published here.
    void serialize(sl::Message&) const override { }

private:
    dm::DateTime mCreated;
    std::string mIdentity;
    int64_t mDuration;
};

class CallRecordingEndpoint : public ::service::IRemoteAccessEndpoint {
public:
    bool isRecordable() override { return record("isRecordable"), recordable; }
    bool isRecording() override { return record("isRecording"), recording; }
    void startRecording(std::string const& movieBasePath, std::string const& playerPath) override
    {
        record("startRecording " + movieBasePath + " " + playerPath);
    }
    void pauseRecording() override { record("pauseRecording"); }
    void resumeRecording() override { record("resumeRecording"); }
    void stopRecording() override { record("stopRecording"); }
    uint32_t getRecordingDurationMs() override { return record("getRecordingDurationMs"), durationMs; }
    uint32_t getRecordingSizeBytes() override { return record("getRecordingSizeBytes"), sizeBytes; }

    std::vector<std::string> calls;
    bool recordable = true;
    bool recording = false;
    uint32_t durationMs = 0;
    uint32_t sizeBytes = 0;

private:
    void record(std::string const& call) { calls.push_back(call); }
};

class PresenterResource : public dm::CurrentResource {
public:
    std::shared_ptr<::service::IRemoteAccessEndpoint> remoteAccessEndpoint() const override { return endpoint; }
    bool presenterIsAvailable() const override { return presenter; }
    // Changes the presenter and tells the observers, as the real resource does.
    void setPresenter(bool available)
    {
        presenter = available;
        notifyChange();
    }

    std::shared_ptr<CallRecordingEndpoint> endpoint = std::make_shared<CallRecordingEndpoint>();
    bool presenter = false;
};

// A domain model thread with its repository facade, where the documentation's objects are made as
// the session makes them. Every step of a test runs there and has run, with the tasks it posted
// before, when run() returns; settle() lets the change notifications those tasks posted run too.
class DocumentationModel {
public:
    DocumentationModel()
    {
        run([this] {
            mFacade.reset(service::DO_Repository::createIsolated_Repository(&mServices));
            auto& creator = mFacade->localRepo()->creator();
            creator.registerType<dm::Chat>();
            creator.registerType<dm::ChatToFileService>();
            creator.registerType<dm::LogEventToChatService>();
            creator.registerType<dm::RecorderEntity>();
        });
    }
    ~DocumentationModel()
    {
        run([this] { mFacade.reset(); });
    }
    DocumentationModel(DocumentationModel const&) = delete;
    DocumentationModel& operator=(DocumentationModel const&) = delete;

    void run(std::function<void()> body) { hx::test::runOn(mWorker, std::move(body)); }
    // Two passes: a notification's handler may post one more.
    void settle()
    {
        run([] {});
        run([] {});
    }
    service::DO_Repository& repository() { return *mFacade; }

private:
    hx::test::Worker mWorker { "domain model" };
    ::service::ServiceRepository mServices;
    std::unique_ptr<service::DO_Repository> mFacade;
};

} // namespace application::test
