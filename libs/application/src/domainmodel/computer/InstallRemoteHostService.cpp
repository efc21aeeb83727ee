#include "domainmodel/computer/InstallRemoteHostService.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/LogEventService.h"

#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "os_abstraction/SystemRecords.h"
#include "process/ExecuteService.h"
#include "service/ServiceRepository.h"
#include "threading/LogonSession.h"
#include "threading/Post.h"
#include "threading/ProcessOptions.h"
#include "threading/ThreadObj.h"
#include "vorna/VornaEnums.h"

#include <algorithm>

namespace application::dm {

namespace {

constexpr uint32_t cInstallProgressPeriodMs = 1000;

} // namespace

SmartPtr<hx::threading::ThreadInfo> InstallRemoteHostService::ownThread()
{
    return hx::SingleThreadPolicy::getThreadObj()->getInfo();
}

InstallRemoteHostService::~InstallRemoteHostService()
{
    disconnect_all();
    mProgressTimer.stopTimer();
}

void InstallRemoteHostService::onCreationDone()
{
    hx::SingleThreadPolicy::checkThread("InstallRemoteHostService::onCreationDone");
    DomainObjectTraits::onCreationDone();
    if (mServices)
        mUpdateService = mServices->instance<::service::UpdateService>();
    if (mRepository)
        mLogEventService = mRepository->instance<LogEventService>();
}

void InstallRemoteHostService::onShutdownBegin()
{
    hx::SingleThreadPolicy::checkThread("InstallRemoteHostService::onShutdownBegin");
    disconnect_all();
    stopRequestProgressTimer();
    DomainObjectTraits::onShutdownBegin();
}

void InstallRemoteHostService::set(OnProgress const& onProgress)
{
    mProgressCallback = onProgress;
}

void InstallRemoteHostService::set(SetupArguments const& setupArguments)
{
    mSetupArguments = setupArguments;
}

void InstallRemoteHostService::setStopProgressCallback(OnStopProgress const& onStopProgress)
{
    mStopProgressCallback = onStopProgress;
}

void InstallRemoteHostService::start(OnSuccess const& onSuccess, OnResult const& onResult)
{
    hx::SingleThreadPolicy::checkThread("InstallRemoteHostService::start");
    mSuccessCallback = onSuccess;
    mResultCallback = onResult;
    ++mAttempt;
    mReported = false;
    bool const oneWordEach = std::all_of(mSetupArguments.begin(), mSetupArguments.end(),
        [](std::string const& argument) { return !argument.empty() && argument.find(' ') == std::string::npos; });
    if (!oneWordEach) {
        report(hx::hx_WrongParameter);
        return;
    }
    startDownloadSetup();
}

void InstallRemoteHostService::cancelDownload()
{
    hx::SingleThreadPolicy::checkThread("InstallRemoteHostService::cancelDownload");
    logEvent(LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTER);
    if (mUpdateService)
        mUpdateService->cancelUpdates();
    report(hx::sl_ConnectionRefused);
}

void InstallRemoteHostService::startDownloadSetup()
{
    SmartPtr<Configuration> const configuration = mRepository ? mRepository->instance<Configuration>() : nullptr;
    if (!mUpdateService || !configuration) {
        logEvent(LOG_SESSION_INSTALL_RH_COULD_NOT_DOWNLOAD);
        report(hx::sl_ConnectionClosed);
        return;
    }
    vorna::VersionRange const any { vorna::VersionInfo("*"), vorna::VersionInfo("*") };
    // The result comes on the update service's thread: it is handed to this object's own thread,
    // where the timer, the log-event channel and the callbacks live.
    auto const found = hx::delegate::bind(this, &InstallRemoteHostService::onSetupDownloadResult, ownThread());
    uint64_t const attempt = mAttempt;
    mUpdateService->updateApps(vorna::remoteHostSetup, any, configuration->getGlobalUpdateAddress(),
        [found, attempt](hx::ErrorID error, ::service::UpdateService::EntryPoints const& entries) {
            found(attempt, error, entries);
        });
    startRequestProgressTimer();
}

void InstallRemoteHostService::startRequestProgressTimer()
{
    mProgressTimer.start(
        SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(this,
            &InstallRemoteHostService::onProgressRequestTimer, ownThread(), SmartPtr<hx::threading::CountableEvent>())),
        cInstallProgressPeriodMs, "InstallRemoteHostService::onProgressRequestTimer", hx::time::LayerTimer::QP_NORMAL);
}

void InstallRemoteHostService::stopRequestProgressTimer()
{
    if (!mProgressTimer.isRunning())
        return;
    mProgressTimer.stopTimer();
    if (mStopProgressCallback)
        hx::threading::post2thread(ownThread(),
            SmartPtr<hx::delegate::Foo_w_ArgsBase>(
                hx::delegate::bind_w_args(this, &InstallRemoteHostService::reportStopProgress, ownThread(),
                    SmartPtr<hx::threading::CountableEvent>())));
}

void InstallRemoteHostService::onProgressRequestTimer()
{
    if (!mUpdateService)
        return;
    // Truncated toward zero: 37.9 percent are 37.
    int const percent = static_cast<int>(mUpdateService->estimateProgress().second);
    hx::threading::post2thread(ownThread(),
        SmartPtr<hx::delegate::Foo_w_ArgsBase>(
            hx::delegate::bind_w_args(this, &InstallRemoteHostService::reportProgress, percent, ownThread(),
                SmartPtr<hx::threading::CountableEvent>())));
}

void InstallRemoteHostService::reportProgress(int percent)
{
    if (mProgressCallback)
        mProgressCallback(percent);
}

void InstallRemoteHostService::reportStopProgress()
{
    if (mStopProgressCallback)
        mStopProgressCallback();
}

void InstallRemoteHostService::onSetupDownloadResult(
    uint64_t attempt, hx::ErrorID error, ::service::UpdateService::EntryPoints const& entries)
{
    if (attempt != mAttempt)
        return;
    stopRequestProgressTimer();
    if (error != hx::NoError || entries.empty()) {
        if (error != hx::hx_UserCanceldAction)
            logEvent(LOG_SESSION_INSTALL_RH_COULD_NOT_DOWNLOAD);
        report(hx::sl_ConnectionClosed);
        return;
    }
    // A cancelled start runs nothing.
    if (mReported)
        return;
    SmartPtr<::service::ExecuteService> const execute
        = mServices ? mServices->instance<::service::ExecuteService>() : nullptr;
    if (!execute) {
        logEvent(LOG_SESSION_INSTALL_RH_COULD_NOT_RUN);
        report(hx::hx_CouldNotStartService);
        return;
    }
    ::service::IUpdateComponent::EntryPoint const& setup = entries.front();
    auto const done = hx::delegate::bind(this, &InstallRemoteHostService::onSetupResult, ownThread());
    std::string commandLine = setup.mStartParameters;
    for (std::string const& argument : mSetupArguments)
        commandLine.append(commandLine.empty() ? "" : " ").append(argument);
    execute->runAsAdmin(
        setup.mPath, commandLine, ::service::SystemAccount(), hx::threading::CurrentSessionId,
        hx::threading::CreationFlagsDefault,
        [done, attempt](hx::ErrorID started, int64_t processId) { done(attempt, started, processId); }, mSetupWaitMs);
}

void InstallRemoteHostService::onSetupResult(uint64_t attempt, hx::ErrorID error, int64_t)
{
    if (attempt != mAttempt || mReported)
        return;
    if (error != hx::NoError) {
        logEvent(LOG_SESSION_INSTALL_RH_COULD_NOT_RUN);
        report(hx::hx_CouldNotStartService);
        return;
    }
    mReported = true;
    mSuccessCallback("[]");
    mResultCallback(hx::NoError);
}

void InstallRemoteHostService::report(hx::ErrorID error)
{
    if (mReported)
        return;
    mReported = true;
    mResultCallback(error);
}

void InstallRemoteHostService::logEvent(LogID id)
{
    if (mLogEventService)
        mLogEventService->mLogEvent(LogEvent { id, {} });
}

} // namespace application::dm
