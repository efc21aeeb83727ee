#include "domainmodel/computer/PeriodicUpdater.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/DO_Shortcuts.h"

#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "network/NetworkConnectionService.h"
#include "os_abstraction/SystemRecords.h"
#include "process/ExecuteService.h"
#include "service/ServiceRepository.h"
#include "threading/LogonSession.h"
#include "threading/Post.h"
#include "threading/ProcessOptions.h"
#include "threading/ThreadObj.h"
#include "time/Time.h"

#include <algorithm>

namespace application::dm {

namespace {

constexpr uint32_t cCheckPeriodMs = 1000;
constexpr uint32_t cPollPeriodMs = 4000;
// The check's longest rest: a changed clock moves the next search by this much at most.
constexpr int64_t cLongestCheckRestMs = 60000;
constexpr uint32_t cAdminWaitMs = 30000;

} // namespace

PeriodicUpdater::~PeriodicUpdater()
{
    disconnect_all();
}

void PeriodicUpdater::set(vorna::VersionRange const& versions)
{
    mAcceptedVersions = versions;
}

void PeriodicUpdater::set(vorna::COMPONENT_ROLE const& role)
{
    mRole = role;
}

void PeriodicUpdater::onCreationDone()
{
    hx::SingleThreadPolicy::checkThread("PeriodicUpdater::onCreationDone");
    if (mServices)
        mUpdateService = mServices->instance<::service::UpdateService>();
    if (mServices) {
        bindExchangeAndSubscribeDO(&mNetworkConnection, this, &PeriodicUpdater::onExternalChanges)(
            mServices->instance<::service::NetworkConnectionService>());
        mExecuteService = mServices->instance<::service::ExecuteService>();
    }
    if (mRepository)
        bindExchangeAndSubscribeDO(&mConfiguration, this, &PeriodicUpdater::onExternalChanges)(
            mRepository->instance<Configuration>());
    SmartPtr<hx::threading::ThreadInfo> const home = hx::SingleThreadPolicy::getThreadObj()->getInfo();
    mCheckTimer.start(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                          this, &PeriodicUpdater::onCheckForUpdates, home, SmartPtr<hx::threading::CountableEvent>())),
        cCheckPeriodMs, "PeriodicUpdater::onCheckForUpdates", hx::time::LayerTimer::QP_NORMAL);
    mPollTimer.start(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(this,
                         &PeriodicUpdater::pollForExternalChanges, home, SmartPtr<hx::threading::CountableEvent>())),
        cPollPeriodMs, "PeriodicUpdater::pollForExternalChanges", hx::time::LayerTimer::QP_NORMAL);
    DomainObjectTraits::onCreationDone();
    onExternalChanges();
}

void PeriodicUpdater::onShutdownBegin()
{
    hx::SingleThreadPolicy::checkThread("PeriodicUpdater::onShutdownBegin");
    DomainObjectTraits::onShutdownBegin();
    disconnect_all();
    mCheckTimer.stopTimer();
    mPollTimer.stopTimer();
}

PeriodicUpdater::EntryPoints const& PeriodicUpdater::getUpdates() const
{
    hx::SingleThreadPolicy::checkThread("PeriodicUpdater::getUpdates");
    return mUpdates;
}

bool PeriodicUpdater::hasUpdates() const
{
    hx::SingleThreadPolicy::checkThread("PeriodicUpdater::hasUpdates");
    return !mUpdates.empty();
}

vorna::VersionRange const& PeriodicUpdater::acceptedVersions() const
{
    return mAcceptedVersions;
}

vorna::COMPONENT_ROLE PeriodicUpdater::role() const
{
    return mRole;
}

bool PeriodicUpdater::isUpdateIntervallElapsed() const
{
    hx::SingleThreadPolicy::checkThread("PeriodicUpdater::isUpdateIntervallElapsed");
    return mNextCheck <= DateTime::Current();
}

void PeriodicUpdater::searchNow(OnSearched const& callback)
{
    hx::SingleThreadPolicy::checkThread("PeriodicUpdater::searchNow");
    searchForUpdates(callback);
}

void PeriodicUpdater::restartUpdateIntervall()
{
    hx::SingleThreadPolicy::checkThread("PeriodicUpdater::restartUpdateIntervall");
    mNextCheck = nextCheckFromNow();
    planCheck();
}

void PeriodicUpdater::resetUpdateIntervall()
{
    hx::SingleThreadPolicy::checkThread("PeriodicUpdater::resetUpdateIntervall");
    mNextCheck = DateTime::Current();
    planCheck();
}

void PeriodicUpdater::installUpdates(EntryPoint const& entry, OnInstalled const& callback)
{
    hx::SingleThreadPolicy::checkThread("PeriodicUpdater::installUpdates");
    if (refusedWithoutExecuteService(callback))
        return;
    mExecuteService->run(entry.mPath, entry.mStartParameters, hx::threading::CreationFlagsDefault, callback);
}

void PeriodicUpdater::installUpdatesAsAdminIfPossible(
    EntryPoint const& entry, std::string const& extra, OnInstalled const& callback)
{
    hx::SingleThreadPolicy::checkThread("PeriodicUpdater::installUpdatesAsAdminIfPossible");
    if (refusedWithoutExecuteService(callback))
        return;
    mExecuteService->runAsAdminIfPossible(entry.mPath, entry.mStartParameters + extra, callback);
}

void PeriodicUpdater::installUpdatesAsAdmin(
    EntryPoint const& entry, std::string const& extra, OnInstalled const& callback)
{
    hx::SingleThreadPolicy::checkThread("PeriodicUpdater::installUpdatesAsAdmin");
    if (refusedWithoutExecuteService(callback))
        return;
    mExecuteService->runAsAdmin(entry.mPath, entry.mStartParameters + extra, ::service::SystemAccount(),
        hx::threading::CurrentSessionId, hx::threading::CreationFlagsDefault, callback, cAdminWaitMs);
}

bool PeriodicUpdater::refusedWithoutExecuteService(OnInstalled const& callback)
{
    if (mExecuteService)
        return false;
    if (callback)
        postToOwnThread([callback] { callback(hx::hx_NotInitialized, -1); });
    return true;
}

void PeriodicUpdater::postToOwnThread(std::function<void()> task)
{
    hx::threading::post2thread(hx::SingleThreadPolicy::getThreadObj()->getInfo(),
        SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctorBox<std::function<void()>>(std::move(task))));
}

void PeriodicUpdater::onCheckForUpdates()
{
    if (mNextCheck <= DateTime::Current()) {
        searchForUpdates({});
        mNextCheck = nextCheckFromNow();
    }
    planCheck();
}

void PeriodicUpdater::planCheck()
{
    // The check's periods before the next search's time have nothing to do and wake no thread.
    int64_t const left = mNextCheck.toPosixValueMs() - DateTime::Current().toPosixValueMs();
    mCheckTimer.idleUntil(hx::time::time_qs() + uint64_t(std::clamp<int64_t>(left, 0, cLongestCheckRestMs)) * 1000);
}

void PeriodicUpdater::pollForExternalChanges()
{
    onExternalChanges();
}

void PeriodicUpdater::onExternalChanges()
{
    if (!isActive() || !mConfiguration || !mNetworkConnection)
        return;
    mConfiguration->sync();
    sl::Url const address = mConfiguration->getGlobalUpdateAddress();
    bool const addressChanged = !address.equals(mUpdateAddress);
    mUpdateAddress = address;
    uint32_t const period = mConfiguration->getUpdateCheckPeriod();
    bool const periodChanged = period != mUpdatePeriod;
    mUpdatePeriod = period;
    bool const connected = mNetworkConnection->isConnected();
    bool const connectionChanged = connected != mWasConnected;
    mWasConnected = connected;
    if (addressChanged || periodChanged || connectionChanged) {
        mNextCheck = DateTime::Current();
        planCheck();
    }
}

void PeriodicUpdater::searchForUpdates(OnSearched const& callback)
{
    if (!mUpdateService || !mConfiguration) {
        // No search can start: the caller still gets its answer.
        if (callback)
            postToOwnThread([callback] { callback(hx::hx_NotInitialized); });
        return;
    }
    // The answer is cut with the updater's slots at shutdown.
    auto found
        = hx::delegate::bind(this, &PeriodicUpdater::onFoundUpdates, hx::SingleThreadPolicy::getThreadObj()->getInfo());
    mUpdateService->updateApps(mRole, mAcceptedVersions, mConfiguration->getGlobalUpdateAddress(),
        [found, callback](hx::ErrorID error, EntryPoints const& entries) { found(error, entries, callback); });
}

void PeriodicUpdater::onFoundUpdates(hx::ErrorID error, EntryPoints const& found, OnSearched const& callback)
{
    if (error == hx::NoError) {
        bool const changed
            = found.size() != mUpdates.size() || !std::equal(found.begin(), found.end(), mUpdates.begin());
        mUpdates = found;
        if (changed)
            notifyChange();
    }
    if (callback)
        callback(error);
}

DateTime PeriodicUpdater::nextCheckFromNow() const
{
    DateTime next = DateTime::Current();
    uint32_t const period = mConfiguration ? mConfiguration->getUpdateCheckPeriod() : 0;
    next.addMs(static_cast<long>(int64_t(period) * 1000));
    return next;
}

} // namespace application::dm
