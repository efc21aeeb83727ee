// application::controller::ApplicationStartupController: runs the start chain of every start mode.
// main creates one, calls start once before the main loop runs and stop once after it has ended.
//
// start initialises the foundation and then the program's libraries in order, completes the
// start-up model (which picks the start template), writes the start banner and calls the
// template's first step. Each step reports through a callback; the next begins only when that
// report has arrived:
//   onAppPreInit: 0 leads to onAppInit; an error goes to main's callback and ends the chain.
//   onAppInit: any result leads to onAppRun, which gets the gathered error; 100540 also goes to
//     main's callback at once.
//   onAppRun: every report goes to main's callback.
// The results of the first three steps are delivered on the main thread, wherever the template
// reports them; the exit step's report is taken on any thread. stop waits for the active strands, runs onAppExit and
// waits for its report, each wait at most cWaitLimitMs while the main thread's queued tasks keep running, then releases
// the libraries in the reverse order and the foundation last.
//
// Everything runs on the main thread. In the program the controller is never deleted; deleting it
// drops the reports still on their way.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"
#include "startup/Controller/StartupModel.h"
#include "startup/Templates/IStartupTemplate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace application::controller {

// A library that the controller starts after the foundation and releases before it.
struct StartupLibrary {
    char const* name;
    std::function<hx::ErrorID()> initialize;
    std::function<hx::ErrorID()> release;
};
using StartupLibraries = std::vector<StartupLibrary>;

// The program's libraries in the order they start.
StartupLibraries programLibraries();

// Stores the result where `target` points and sets the flag `done` points to; a null pointer is
// left alone.
void onResult(hx::ErrorID result, hx::ErrorID* target, bool* done);

class ApplicationStartupController : public hx::delegate::CallBack {
public:
    // Monotonic milliseconds.
    using Clock = std::function<uint64_t()>;
    // The longest wait for the active strands, and for the exit step's report.
    static constexpr uint64_t cWaitLimitMs = 60000;

    explicit ApplicationStartupController(StartupLibraries libraries = programLibraries(), Clock clock = {});
    ~ApplicationStartupController() override;
    ApplicationStartupController(ApplicationStartupController const&) = delete;
    ApplicationStartupController& operator=(ApplicationStartupController const&) = delete;

    void start(SmartPtr<StartupModel> const& model, OnResult const& callback);
    // The exit step's report, or `finalError` when none came in time.
    hx::ErrorID stop(hx::ErrorID finalError);

private:
    void initInfrastructure(SmartPtr<StartupModel> const& model);
    void releaseInfrastructure();
    void writeBanner() const;
    void awaitMsgWindowSetup();
    void wait4allPendingActivities();
    // Runs the main thread's queued tasks in slices of 1 ms until `done` holds or the limit passes.
    void waitWhileRunningTasks(std::function<bool()> const& done);
    void onAppPreInitResult(hx::ErrorID result);
    void onAppInitResult(hx::ErrorID result);
    void onAppRunResult(hx::ErrorID result);
    // A callback that calls `receiver` on the main thread.
    OnResult onMainThread(void (ApplicationStartupController::*receiver)(hx::ErrorID));
    SmartPtr<IStartupTemplate> startupTemplate() const;

    hx::delegate::SyncStrands mStrands;
    SmartPtr<StartupModel> mModel;
    std::unique_ptr<hx::SingleThreadPolicy> mPolicy;
    hx::ErrorID mError = hx::NoError;
    OnResult mResultCallback;
    StartupLibraries mLibraries;
    Clock mClock;
};

} // namespace application::controller
