#include "domainmodel/computer/PeriodicUpdaterForRemoteHost.h"

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/computer/PeriodicUpdater.h"

#include "FullLog.h"
#include "delegate/Signal.h"
#include "threading/ThreadObj.h"

namespace application::dm {

bool PeriodicUpdaterForRemoteHost::isPrivilegeSufficient(tavolux::PrivilegeOfProcess privilege)
{
    return privilege == tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE;
}

PeriodicUpdaterForRemoteHost::~PeriodicUpdaterForRemoteHost()
{
    disconnect_all();
}

void PeriodicUpdaterForRemoteHost::onCreationDone()
{
    hx::SingleThreadPolicy::checkThread("PeriodicUpdaterForRemoteHost::onCreationDone");
    if (mRepository)
        set(mRepository->instanceOfPeriodicUpdaterWithCurrentProperties());
    if (SmartPtr<LocalComputer> const local = localComputer()) {
        local->changeSignal().connect(
            this, &PeriodicUpdaterForRemoteHost::onWaitForComputer, hx::SingleThreadPolicy::getThreadObj()->getInfo());
        local->notifyChange();
    }
    DomainObjectTraits::onCreationDone();
}

void PeriodicUpdaterForRemoteHost::onShutdownBegin()
{
    hx::SingleThreadPolicy::checkThread("PeriodicUpdaterForRemoteHost::onShutdownBegin");
    DomainObjectTraits::onShutdownBegin();
    disconnect_all();
    exchangeAndSubscribeDO(SmartPtr<PeriodicUpdater>(), &mUpdater, this, &PeriodicUpdaterForRemoteHost::onModelChanged);
}

void PeriodicUpdaterForRemoteHost::set(SmartPtr<PeriodicUpdater> const& updater)
{
    exchangeAndSubscribeDO(updater, &mUpdater, this, &PeriodicUpdaterForRemoteHost::onModelChanged);
}

SmartPtr<LocalComputer> PeriodicUpdaterForRemoteHost::localComputer() const
{
    return mRepository ? mRepository->instance<LocalComputer>() : nullptr;
}

SmartPtr<Computer> PeriodicUpdaterForRemoteHost::computer() const
{
    SmartPtr<LocalComputer> const local = localComputer();
    return local ? local->computer() : nullptr;
}

void PeriodicUpdaterForRemoteHost::onWaitForComputer()
{
    SmartPtr<Computer> const record = computer();
    if (!record || mFollowingComputer)
        return;
    mFollowingComputer = true;
    if (SmartPtr<LocalComputer> const local = localComputer())
        local->changeSignal().disconnect(this, &PeriodicUpdaterForRemoteHost::onWaitForComputer);
    record->changeSignal().connect(
        this, &PeriodicUpdaterForRemoteHost::onModelChanged, hx::SingleThreadPolicy::getThreadObj()->getInfo());
    record->notifyChange();
}

void PeriodicUpdaterForRemoteHost::onModelChanged()
{
    if (!isActive())
        return;
    updateIfRemoteHostAndAutomaticAllowed();
    noteAvailableVersionInComputer();
}

void PeriodicUpdaterForRemoteHost::updateIfRemoteHostAndAutomaticAllowed()
{
    if (!mUpdater || !mUpdater->hasUpdates())
        return;
    SmartPtr<Computer> const record = computer();
    if (!record || record->updateBehaviour() != Computer::InstallAutomatically || mInstallRunning)
        return;
    mInstallRunning = true;
    mUpdater->installUpdatesAsAdminIfPossible(mUpdater->getUpdates().front(), cSilentSetup,
        hx::delegate::bind(this, &PeriodicUpdaterForRemoteHost::onSetupInstallResult,
            hx::SingleThreadPolicy::getThreadObj()->getInfo()));
}

void PeriodicUpdaterForRemoteHost::onSetupInstallResult(hx::ErrorID error, int64_t)
{
    mInstallRunning = false;
    if (error != hx::NoError)
        HX_LOG(LogError) << "[UPDATE]Update could not be installed, due to " << error << std::endl;
}

void PeriodicUpdaterForRemoteHost::noteAvailableVersionInComputer()
{
    if (!mUpdater || !mUpdater->hasUpdates())
        return;
    SmartPtr<Computer> const record = computer();
    if (!record)
        return;
    record->currentAvailableVersion(mUpdater->getUpdates().front().mVersion.asString());
}

} // namespace application::dm
