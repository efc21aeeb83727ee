#include "startup/Controller/ApplicationStartupController.h"

#include "ApplicationLibrary.h"
#include "FullLog.h"
#include "LogCleaner.h"
#include "LogTiming.h"
#include "Serialization.h"
#include "ServiceLayer.h"
#include "SharedAppElements.h"
#include "delegate/Signal.h"
#include "io/Console.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "manager.h"
#include "threading/LogonSession.h"
#include "threading/MessageLoop.h"
#include "threading/ThreadObj.h"
#include "time/Time.h"

#include <mutex>
#include <string>
#include <vector>

namespace application::controller {

namespace {

// The exit step's report, which may come from any thread, and late.
struct ExitReport {
    std::mutex lock;
    hx::ErrorID result = hx::NoError;
    bool done = false;
};

} // namespace

StartupLibraries programLibraries()
{
    return {
        { "serialization", &sl::InitializeSerialization, &sl::ReleaseSerialization },
        { "service layer", &::service::InitializeServiceLayer, [] { return ::service::ReleaseServiceLayer(); } },
        // Registering resources cannot fail; the answer is true either way.
        { "shared UI elements",
            [] {
                app_elements::InitializeSharedAppElements();
                return hx::NoError;
            },
            [] {
                app_elements::ReleaseSharedAppElements();
                return hx::NoError;
            } },
        { "application",
            [] {
                InitializeApplication();
                return hx::NoError;
            },
            [] {
                ReleaseApplication();
                return hx::NoError;
            } },
    };
}

void onResult(hx::ErrorID result, hx::ErrorID* target, bool* done)
{
    if (target)
        *target = result;
    if (done)
        *done = true;
}

ApplicationStartupController::ApplicationStartupController(StartupLibraries libraries, Clock clock)
    : mLibraries(std::move(libraries))
    , mClock(clock ? std::move(clock) : Clock(&hx::time::time_ms))
{
}

ApplicationStartupController::~ApplicationStartupController()
{
    disconnect_all();
}

void ApplicationStartupController::start(SmartPtr<StartupModel> const& model, OnResult const& callback)
{
    hx::addLogTiming(hx::START_UP_REPORT, "", 0, "App Start");
    hx::addLogTiming(hx::START_UP, "", 0,
        MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__) + " - ApplicationStartupController::start");
    initInfrastructure(model);
    mError = hx::NoError;
    mModel = model;
    mResultCallback = callback;
    mModel->lazyInit();

    SmartPtr<IStartupTemplate> const steps = startupTemplate();
    if (!steps) {
        HX_LOG(LogError) << "no start template serves start mode " << mModel->mStartModeConfig->mStartMode << std::endl;
        onAppPreInitResult(hx::hx_NotSupportedFeature);
        return;
    }
    if (steps->shouldShowConsole(mModel) && hx::io::Console::attach(mModel->mStartModeConfig->mConsole) != hx::NoError)
        hx::io::Console::alloc();
    writeBanner();
    // On the main thread like the later reports: the next step runs where the template lives.
    steps->onAppPreInit(hx::NoError, mModel, onMainThread(&ApplicationStartupController::onAppPreInitResult));
}

hx::ErrorID ApplicationStartupController::stop(hx::ErrorID finalError)
{
    mPolicy->checkThread("ApplicationStartupController::stop");
    wait4allPendingActivities();
    auto const report = std::make_shared<ExitReport>();
    report->result = finalError;
    if (SmartPtr<IStartupTemplate> const steps = startupTemplate()) {
        steps->onAppExit(finalError, [report](hx::ErrorID result) {
            std::lock_guard guard(report->lock);
            onResult(result, &report->result, &report->done);
        });
        waitWhileRunningTasks([&report] {
            std::lock_guard guard(report->lock);
            return report->done;
        });
    }
    releaseInfrastructure();
    std::lock_guard guard(report->lock);
    return report->result;
}

void ApplicationStartupController::initInfrastructure(SmartPtr<StartupModel> const& model)
{
    hx::commandLineInterface::globalInstance(*model->mCommandLine);
    hx::InitializeManager(false, 0, nullptr);
    mPolicy = std::make_unique<hx::SingleThreadPolicy>();
    for (StartupLibrary const& library : mLibraries) {
        if (hx::ErrorID const error = library.initialize(); error != hx::NoError)
            HX_LOG(LogError) << "starting the library '" << library.name << "' answers " << error << std::endl;
    }
}

void ApplicationStartupController::releaseInfrastructure()
{
    for (auto library = mLibraries.rbegin(); library != mLibraries.rend(); ++library) {
        if (hx::ErrorID const error = library->release(); error != hx::NoError)
            HX_LOG(LogError) << "releasing the library '" << library->name << "' answers " << error << std::endl;
    }
    hx::addLogTiming(hx::SHUT_DOWN, "", 0,
        MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__)
            + " - stop VornaMainExit, just before release manager-lib ... ");
    {
        hx::FullLog timing(LogProfile);
        hx::DumpTiming(timing.stream(), hx::SHUT_DOWN, "");
    }
    mPolicy.reset();
    hx::ReleaseManager();
}

void ApplicationStartupController::writeBanner() const
{
    std::vector<std::string> const& all = hx::io::Path::mArguments;
    std::vector<std::string> const arguments(all.empty() ? all.end() : all.begin() + 1, all.end());
    std::string const& program = hx::io::Path::mProcessPathWithName;
    // Cleaned argument by argument: a password value is replaced whole, whatever it holds, and
    // nothing after it goes with it. No prefix of a source position: every line begins with the
    // banner's mark.
    hx::FullLog banner(LogVerbose);
    banner.stream() << "[hello] " << program << "\n"
                    << "[hello]   version: " << hx::io::getModuleVersion(program) << "\n"
                    << "[hello]   args: " << hx::LogCleaner::cleanArguments(arguments) << "\n"
                    << "[hello]   "
                    << (hx::threading::isRunningAsService() ? "running as service" : "running NOT as service") << "\n"
                    << "[hello]   " << (hx::threading::isElevated() ? "running elevated" : "running NOT elevated")
                    << "\n"
                    << "[hello]   " << (hx::threading::isRunningAsAdmin() ? "running as admin-group member" : "")
                    << std::endl;
}

void ApplicationStartupController::awaitMsgWindowSetup()
{
    hx::MessageLoop::getSingleton();
}

void ApplicationStartupController::wait4allPendingActivities()
{
    waitWhileRunningTasks([this] { return !mStrands.hasActiveStrands(); });
}

void ApplicationStartupController::waitWhileRunningTasks(std::function<bool()> const& done)
{
    uint64_t const limit = mClock() + cWaitLimitMs;
    while (!done()) {
        hx::threading::SleepEx(1);
        hx::threading::Sleep(1);
        if (mClock() >= limit)
            return;
    }
}

void ApplicationStartupController::onAppPreInitResult(hx::ErrorID result)
{
    mPolicy->checkThread("ApplicationStartupController::onAppPreInitResult");
    if (result != hx::NoError) {
        hx::merge(&mError, result);
        mResultCallback(result);
        return;
    }
    awaitMsgWindowSetup();
    startupTemplate()->onAppInit(hx::NoError, onMainThread(&ApplicationStartupController::onAppInitResult));
}

void ApplicationStartupController::onAppInitResult(hx::ErrorID result)
{
    mPolicy->checkThread("ApplicationStartupController::onAppInitResult");
    hx::merge(&mError, result);
    hx::addLogTiming(hx::START_UP, "", 0,
        MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__)
            + " - application initialized, just before enter run-loop ... ");
    {
        hx::FullLog timing(LogProfile);
        hx::DumpTiming(timing.stream(), hx::START_UP, "");
    }
    if (result == hx::hx_UserCanceldAction) {
        hx::merge(&mError, result);
        mResultCallback(result);
    }
    startupTemplate()->onAppRun(mError, onMainThread(&ApplicationStartupController::onAppRunResult));
}

void ApplicationStartupController::onAppRunResult(hx::ErrorID result)
{
    mPolicy->checkThread("ApplicationStartupController::onAppRunResult");
    hx::merge(&mError, result);
    mResultCallback(result);
}

OnResult ApplicationStartupController::onMainThread(void (ApplicationStartupController::*receiver)(hx::ErrorID))
{
    hx::delegate::signal<void(hx::ErrorID)> const delivery
        = hx::delegate::bind(this, receiver, mPolicy->getThreadObj()->getInfo());
    return [delivery](hx::ErrorID result) { delivery(result); };
}

SmartPtr<IStartupTemplate> ApplicationStartupController::startupTemplate() const
{
    return mModel ? mModel->mStartupTemplate : nullptr;
}

} // namespace application::controller
