#include "domainmodel/authentication/AssignedComputerFactory.h"

#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/computer/ComputerIODevicesPolicy.h"

namespace application::service {

std::unique_ptr<AssignedComputerFactory> AssignedComputerFactory::create()
{
    return std::make_unique<AssignedComputerFactory>();
}

SmartPtr<dm::AssignedComputer> AssignedComputerFactory::createAssignedComputer(dm::ComputerIdentity const& computer,
    SmartPtr<dm::CompanyAccount> const& account, dm::AssignedComputers* list,
    ::service::ServiceRepository& services) const
{
    using namespace dm;
    SmartPtr<AssignedComputer> const entry = AssignedComputer::create(computer, list, services);
    if (account && account->isToTurnOffLocalInputAtDefault())
        entry->setComputerIoDevicePolicy(Viewable_noInput, IODevicesDefault);
    else
        entry->setComputerIoDevicePolicy(IODevicesDefault, Viewable_noInput | Blackscreen_noInput);
    if (account && account->isToTurnOffMonitorAtDefault())
        entry->setComputerIoDevicePolicy(Blackscreen_noInput, IODevicesDefault | Viewable_noInput);
    else if (entry->mIoDevicePolicy & Blackscreen_noInput)
        entry->setComputerIoDevicePolicy(Viewable_noInput, Blackscreen_noInput);
    if (account && account->isToTurnWallpaperAtDefault())
        entry->addAnIoDevicePolicy(DisableWallpaper);
    else
        entry->removeAnIoDevicePolicy(DisableWallpaper);
    entry->updateInThisInAssignedComputers();
    entry->mAccessPolicy = !account || account->isRHAccessByPasswordDefault() ? 1 : 0;
    entry->updateInThisInAssignedComputers();
    entry->mSessionEndPolicy = account && account->isRemoteHostUserIsLockedAtSessionEnd() ? 1
        : account && account->isRemoteHostUserIsLoggedOutAtSessionEnd()                   ? 2
                                                                                          : 0;
    entry->updateInThisInAssignedComputers();
    return entry;
}

} // namespace application::service
