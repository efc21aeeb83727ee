// application::dm::InstallRemoteHostService: installs the remote host while a session runs, a local
// singleton. It has the update service fetch the remote host's setup from the settings' update
// address, reports the download's progress every second, runs the setup with administrator rights
// and reports the outcome: the success callback gets "[]" and the result callback 0, or the result
// callback gets 100200 (no setup), 100202 (cancelled) or 100505 (the setup did not start, or still
// ran when the wait limit of 600000 ms passed; it is not stopped). Each start reports exactly one
// result; whatever arrives after it (the end of a cancelled download, the setup after a cancel)
// reaches no callback. A cancel, a failed download and a failed setup are written to the session
// log as log events 35, 37 and 38.
//
// Only a setup the update service installed, its archive checked against the description, is run,
// from an argument vector: its start parameters, then each setup argument as one word. The
// elevated start splits its command line at blanks, so an argument that is empty or holds a blank
// is refused at start with 100518, before anything is fetched.
//
// The limit bounds the execute service's wait for the setup's end. This platform's elevated start
// answers as soon as the service manager has the setup and waits for no end, so there "0" says the
// setup was handed over.
//
// Lives on the main thread: the operations, the progress ticks and both results run there (the
// download's result is handed over from the update service's thread first) and are checked. At
// shutdown every slot is cut, and a running progress report ends.
#pragma once

#include "domainmodel/DomainObject.h"
#include "domainmodel/LogID.h"

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "time/PeriodicTimer.h"
#include "update/UpdateService.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hx::threading {
class ThreadInfo;
}

namespace application::dm {

class LogEventService;

class InstallRemoteHostService : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>,
                                 public hx::delegate::CallBack {
public:
    using OnProgress = std::function<void(int)>;
    using OnStopProgress = std::function<void()>;
    using OnSuccess = std::function<void(std::string const&)>;
    using OnResult = std::function<void(hx::ErrorID)>;
    using SetupArguments = std::vector<std::string>;

    // How long the setup may run before it counts as failed.
    static constexpr uint32_t cSetupWaitMs = 600000;

    static std::string type() { return "InstallRemoteHostService"; }

    ~InstallRemoteHostService() override;
    std::string getType() const override { return type(); }
    void onCreationDone() override;
    void onShutdownBegin() override;

    // The creator's set-up, before start: the progress callback and the setup arguments.
    void set(OnProgress const& onProgress);
    void set(SetupArguments const& setupArguments);
    void setStopProgressCallback(OnStopProgress const& onStopProgress);

    // Stores both callbacks (neither may be empty) and starts the download; returns at once.
    void start(OnSuccess const& onSuccess, OnResult const& onResult);
    // Logs event 35, cancels the download and reports 100202 at once.
    void cancelDownload();

    // For tests: the wait limit of the setup.
    void setSetupWaitLimit(uint32_t ms) { mSetupWaitMs = ms; }

private:
    SmartPtr<hx::threading::ThreadInfo> ownThread();
    void startDownloadSetup();
    void startRequestProgressTimer();
    void stopRequestProgressTimer();
    void onProgressRequestTimer();
    void reportProgress(int percent);
    void reportStopProgress();
    void onSetupDownloadResult(
        uint64_t attempt, hx::ErrorID error, ::service::UpdateService::EntryPoints const& entries);
    void onSetupResult(uint64_t attempt, hx::ErrorID error, int64_t processId);
    // The one result of the running start; nothing once it was given.
    void report(hx::ErrorID error);
    void logEvent(LogID id);

    SmartPtr<::service::UpdateService> mUpdateService;
    SmartPtr<LogEventService> mLogEventService;
    OnProgress mProgressCallback;
    OnStopProgress mStopProgressCallback;
    OnSuccess mSuccessCallback;
    OnResult mResultCallback;
    SetupArguments mSetupArguments;
    uint32_t mSetupWaitMs = cSetupWaitMs;
    hx::time::PeriodicTimer mProgressTimer;
    // Counts the starts: a result of an earlier start is not this one's.
    uint64_t mAttempt = 0;
    bool mReported = true;
};

} // namespace application::dm
