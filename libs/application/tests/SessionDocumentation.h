// The neighbours of the session documentation as the tests make them: a session with a fixed
// creation time, ID and duration; a current resource whose presenter comes and goes; an endpoint
// that records the calls made to it, in order. All live on the test's worker thread.
#pragma once

#include "SettableResource.h"

#include "domainmodel/computer/CurrentResource.h"
#include "domainmodel/log/ChatToFileService.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/log/RecorderEntity.h"
#include "domainmodel/session/ChatImpl.h"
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
    void close(std::string const&, OnResult const&, OnFailure const&) override { }
    // Never published here.
    void serialize(sl::Message&) const override { }

private:
    dm::DateTime mCreated;
    std::string mIdentity;
    int64_t mDuration;
};

class CallRecordingEndpoint : public ::service::IRemoteAccessEndpoint {
public:
    bool isRecordable() const override { return record("isRecordable"), recordable; }
    bool isRecording() const override { return record("isRecording"), recording; }
    bool isPause() const override { return record("isPause"), false; }
    void startRecording(std::string const& movieBasePath, std::string const& playerPath) override
    {
        record("startRecording " + movieBasePath + " " + playerPath);
    }
    void pauseRecording() override { record("pauseRecording"); }
    void resumeRecording() override { record("resumeRecording"); }
    void stopRecording() override { record("stopRecording"); }
    uint32_t getRecordingDurationMs() const override { return record("getRecordingDurationMs"), durationMs; }
    uint32_t getRecordingSizeBytes() const override { return record("getRecordingSizeBytes"), sizeBytes; }

    // The documentation never shows or steers the screen: these only leave their trace.
    std::vector<QRect> const& monitors() const override { return record("monitors"), mMonitors; }
    QRect const& virtualScreen() const override { return record("virtualScreen"), mScreen; }
    QRegion const& monitorRgn() const override { return record("monitorRgn"), mRegion; }
    std::shared_ptr<QImage> image() const override { return record("image"), nullptr; }
    void connectAppsharing(sl::Url const&, sl::Url const&) override { record("connectAppsharing"); }
    void connectClipboard(sl::Url const&) override { record("connectClipboard"); }
    void connectPointerMouse(sl::Url const&) override { record("connectPointerMouse"); }
    void disconnectAll() override { record("disconnectAll"); }
    void controlKeyboard(::service::remote_control::KeyboardAction const&) override { record("controlKeyboard"); }
    void controlMouse(::service::remote_control::MouseAction const&) override { record("controlMouse"); }
    void pointerMouse(::service::remote_control::MouseAction const&) override { record("pointerMouse"); }
    void flushState() override { record("flushState"); }
    void snapshotLocalClipboard() override { record("snapshotLocalClipboard"); }
    void snapshotRemoteClipboard() override { record("snapshotRemoteClipboard"); }
    bool hasLocalClipboardChanged() override { return record("hasLocalClipboardChanged"), false; }
    bool hasRemoteClipboardChanged() override { return record("hasRemoteClipboardChanged"), false; }
    void offerLocalClipboardRemote() override { record("offerLocalClipboardRemote"); }
    void offerRemoteClipboardLocal() override { record("offerRemoteClipboardLocal"); }

    // Queries are const; their calls are recorded all the same.
    mutable std::vector<std::string> calls;
    bool recordable = true;
    bool recording = false;
    uint32_t durationMs = 0;
    uint32_t sizeBytes = 0;

private:
    void record(std::string const& call) const { calls.push_back(call); }
    std::vector<QRect> mMonitors;
    QRect mScreen;
    QRegion mRegion;
};

// A presenter's resource whose endpoint records the calls made of it.
class PresenterResource : public SettableResource {
public:
    PresenterResource() { endpoint = recording; }
    // Changes the presenter and tells the observers, as the real resource does.
    void setPresenter(bool available)
    {
        presenter = available;
        notifyChange();
    }

    std::shared_ptr<CallRecordingEndpoint> recording = std::make_shared<CallRecordingEndpoint>();
};

// A domain model thread with its repository facade, where the documentation's objects are made as
// the session makes them. Every step of a test runs there and has run, with the tasks it posted
// before, when run() returns; settle() lets the change notifications those tasks posted run too.
class DocumentationModel {
public:
    DocumentationModel()
    {
        run([this] {
            // Bound to the thread that makes it, as in the program: the model's thread.
            mServices = std::make_unique<::service::ServiceRepository>();
            mFacade.reset(service::DO_Repository::createIsolated_Repository(mServices.get()));
            auto& creator = mFacade->localRepo()->creator();
            creator.registerType<dm::ChatImpl>();
            creator.registerType<dm::ChatToFileService>();
            creator.registerType<dm::LogEventToChatService>();
            creator.registerType<dm::RecorderEntity>();
        });
    }
    ~DocumentationModel()
    {
        run([this] {
            mFacade.reset();
            mServices.reset();
        });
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
    std::unique_ptr<::service::ServiceRepository> mServices;
    std::unique_ptr<service::DO_Repository> mFacade;
};

} // namespace application::test
