#include "domainmodel/computer/SwitchProductGeneration.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/SessionIdDeEncoderPolicy.h"

#include "FullLog.h"
#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "process/ExecuteService.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"
#include "threading/Process.h"
#include "threading/ProcessOptions.h"
#include "threading/ThreadObj.h"
#include "threading/ThreadPool.h"
#include "time/PeriodicTimer.h"
#include "time/Time.h"

#include <chrono>
#include <thread>

namespace application::dm {

namespace {

constexpr uint32_t cSwitchProgressPeriodMs = 200;
constexpr int32_t cSwitchHighestMinor = 10000;
// A session ID of the first generation's successor may be served by the first generation.
constexpr SwitchProductGeneration::MajorVersion cSwitchFallbackFrom = 12;
constexpr SwitchProductGeneration::MajorVersion cSwitchFallbackTo = 1;

} // namespace

SmartPtr<hx::threading::ThreadInfo> SwitchProductGeneration::ownThread()
{
    return hx::SingleThreadPolicy::getThreadObj()->getInfo();
}

SwitchProductGeneration::~SwitchProductGeneration()
{
    disconnect_all();
}

void SwitchProductGeneration::onCreationDone()
{
    hx::SingleThreadPolicy::checkThread("SwitchProductGeneration::onCreationDone");
    DomainObjectTraits::onCreationDone();
    if (mServices) {
        mExecuteService = mServices->instance<::service::ExecuteService>();
        mUpdateService = mServices->instance<::service::UpdateService>();
    }
    if (mRepository)
        mConfiguration = mRepository->instance<Configuration>();
}

void SwitchProductGeneration::onShutdownBegin()
{
    hx::SingleThreadPolicy::checkThread("SwitchProductGeneration::onShutdownBegin");
    disconnect_all();
    mUpdateService = nullptr;
    DomainObjectTraits::onShutdownBegin();
}

SwitchProductGeneration::EntryPoint const* SwitchProductGeneration::find(
    EntryPoints const& list, MajorVersion major) const
{
    for (EntryPoint const& entry : list)
        if (entry.mVersion.part(0) == major)
            return &entry;
    if (major == cSwitchFallbackFrom)
        return find(mFoundApps, cSwitchFallbackTo);
    return nullptr;
}

bool SwitchProductGeneration::has(MajorVersion major) const
{
    return has(mFoundApps, major);
}

bool SwitchProductGeneration::has(EntryPoints const& list, MajorVersion major) const
{
    hx::SingleThreadPolicy::checkThread("SwitchProductGeneration::has");
    return find(list, major) != nullptr;
}

SwitchProductGeneration::EntryPoint SwitchProductGeneration::get(MajorVersion major) const
{
    return get(mFoundApps, major);
}

SwitchProductGeneration::EntryPoint SwitchProductGeneration::get(EntryPoints const& list, MajorVersion major) const
{
    hx::SingleThreadPolicy::checkThread("SwitchProductGeneration::get");
    EntryPoint const* const found = find(list, major);
    return found ? *found : EntryPoint();
}

bool SwitchProductGeneration::hasSetup(MajorVersion major) const
{
    return has(mFoundSetups, major);
}

SwitchProductGeneration::EntryPoint SwitchProductGeneration::getSetup(MajorVersion major) const
{
    return get(mFoundSetups, major);
}

vorna::VersionRange SwitchProductGeneration::rangeOf(MajorVersion major)
{
    return { vorna::VersionInfo(major, cSwitchHighestMinor, 0, 0), vorna::VersionInfo(major, 0, 0, 0) };
}

void SwitchProductGeneration::searchNow(MajorVersion major, OnSearchResult const& onResult)
{
    hx::SingleThreadPolicy::checkThread("SwitchProductGeneration::searchNow");
    if (!mUpdateService || !mConfiguration) {
        HX_LOG(LogError) << "[SwitchProductGeneration] no search without the update service and the settings"
                         << std::endl;
        if (onResult)
            hx::threading::post2thread(
                ownThread(), new hx::delegate::FunctionTask([onResult] { onResult(hx::hx_NotInitialized); }));
        return;
    }
    auto const found = hx::delegate::bind(this, &SwitchProductGeneration::onFoundUpdates, ownThread());
    mUpdateService->findApps(role(), rangeOf(major), mConfiguration->getGlobalUpdateAddress(),
        [found, onResult](hx::ErrorID error, ::service::UpdateService::EntryPoints const& entries) {
            found(error, entries, onResult);
        });
}

void SwitchProductGeneration::onFoundUpdates(
    hx::ErrorID error, ::service::UpdateService::EntryPoints const& found, OnSearchResult const& onResult)
{
    mFoundApps.insert(mFoundApps.end(), found.begin(), found.end());
    if (onResult)
        onResult(error);
}

void SwitchProductGeneration::updateNow(
    MajorVersion major, OnProgress const& onProgress, OnSearchResult const& onResult)
{
    hx::SingleThreadPolicy::checkThread("SwitchProductGeneration::updateNow");
    if (!mUpdateService || !mConfiguration) {
        HX_LOG(LogError) << "[SwitchProductGeneration] no update without the update service and the settings"
                         << std::endl;
        if (onResult)
            hx::threading::post2thread(
                ownThread(), new hx::delegate::FunctionTask([onResult] { onResult(hx::hx_NotInitialized); }));
        return;
    }
    Timer const timer = std::make_shared<hx::time::PeriodicTimer>();
    timer->start(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
                     hx::delegate::bind_w_args(this, &SwitchProductGeneration::forewardProgress, onProgress,
                         ownThread(), SmartPtr<hx::threading::CountableEvent>())),
        cSwitchProgressPeriodMs, "SwitchProductGeneration::updateNow", hx::time::LayerTimer::QP_NORMAL);
    // The result callback keeps the timer until the result arrives.
    auto const found = hx::delegate::bind(this, &SwitchProductGeneration::onFoundSetups, ownThread());
    mUpdateService->updateApps(setupRole(), rangeOf(major), mConfiguration->getGlobalUpdateAddress(),
        [found, timer, onProgress, onResult](hx::ErrorID error, ::service::UpdateService::EntryPoints const& entries) {
            found(error, entries, timer, onProgress, onResult);
        });
}

void SwitchProductGeneration::onFoundSetups(hx::ErrorID error, ::service::UpdateService::EntryPoints const& found,
    Timer const& timer, OnProgress const& onProgress, OnSearchResult const& onResult)
{
    timer->stopTimer();
    if (onProgress)
        onProgress(100.0f);
    mFoundSetups.insert(mFoundSetups.end(), found.begin(), found.end());
    if (onResult)
        onResult(error);
}

void SwitchProductGeneration::forewardProgress(OnProgress const& onProgress)
{
    if (onProgress && mUpdateService)
        onProgress(mUpdateService->estimateProgress().second);
}

void SwitchProductGeneration::refuseLater(hx::ErrorID error, OnStarted const& onStarted)
{
    if (onStarted)
        hx::threading::post2thread(
            ownThread(), new hx::delegate::FunctionTask([onStarted, error] { onStarted(error, 0); }));
}

hx::ErrorID SwitchProductGeneration::switchTo(
    MajorVersion major, std::string const& sessionId, OnStarted const& onStarted)
{
    hx::SingleThreadPolicy::checkThread("SwitchProductGeneration::switchTo");
    hx::ErrorID error = hx::NoError;
    if (!has(major)) {
        error = hx::hx_FileDoesNotExists;
    } else if (!SessionIdDeEncoderPolicy::isValidSessionId(sessionId)) {
        // The ID goes into another program's command line: nothing but its eight digits may.
        HX_LOG(LogError) << "[SwitchProductGeneration] refused a session ID that is not eight digits" << std::endl;
        error = hx::hx_WrongName;
    } else if (!mExecuteService) {
        error = hx::hx_NotInitialized;
    }
    if (error != hx::NoError) {
        refuseLater(error, onStarted);
        return error;
    }
    run(completeStartParams(get(major), sessionId), onStarted);
    return hx::NoError;
}

hx::ErrorID SwitchProductGeneration::performSetup(MajorVersion major, OnStarted const& onDone)
{
    hx::SingleThreadPolicy::checkThread("SwitchProductGeneration::performSetup");
    hx::ErrorID const error
        = !hasSetup(major) ? hx::hx_FileDoesNotExists : (!mExecuteService ? hx::hx_NotInitialized : hx::NoError);
    if (error != hx::NoError) {
        refuseLater(error, onDone);
        return error;
    }
    EntryPoint const setup = getSetup(major);
    uint32_t const waitMs = mSetupWaitMs;
    mExecuteService->run(setup.mPath, setup.mStartParameters, hx::threading::CreationFlagsDefault,
        [waitMs, onDone](hx::ErrorID started, int64_t pid) { beginAwaitStop(started, pid, waitMs, onDone); });
    return hx::NoError;
}

SwitchProductGeneration::EntryPoint SwitchProductGeneration::completeStartParams(
    EntryPoint const& entry, std::string const& sessionId)
{
    EntryPoint completed = entry;
    completed.mStartParameters += " --SessionId " + sessionId;
    return completed;
}

void SwitchProductGeneration::run(EntryPoint const& entry, OnStarted const& onStarted)
{
    hx::SingleThreadPolicy::checkThread("SwitchProductGeneration::run");
    if (!mExecuteService) {
        refuseLater(hx::hx_NotInitialized, onStarted);
        return;
    }
    mExecuteService->run(entry.mPath, entry.mStartParameters, hx::threading::CreationFlagsDefault, onStarted);
}

void SwitchProductGeneration::beginAwaitStop(hx::ErrorID error, int64_t pid, uint32_t waitMs, OnStarted const& onDone)
{
    hx::threading::post2pool(
        new hx::delegate::FunctionTask([error, pid, waitMs, onDone] { awaitStop(error, pid, waitMs, onDone); }));
}

void SwitchProductGeneration::awaitStop(hx::ErrorID error, int64_t pid, uint32_t waitMs, OnStarted const& onDone)
{
    hx::threading::Process const process(static_cast<long>(pid));
    uint64_t const deadline = hx::time::time_ms() + waitMs;
    while (process.isRunning() && hx::time::time_ms() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(51));
    if (process.isRunning())
        hx::merge(&error, hx::threading::cStartFailed);
    if (onDone)
        onDone(error, pid);
}

} // namespace application::dm
