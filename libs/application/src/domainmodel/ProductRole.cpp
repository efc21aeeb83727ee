#include "domainmodel/ProductRole.h"

namespace application::dm {

std::string ProductRole::getType() const
{
    return type();
}

void ProductRole::set(vorna::COMPONENT_ROLE role)
{
    checkThread("ProductRole::set");
    mRole = role;
}

void ProductRole::set(tavolux::PrivilegeOfProcess privilege)
{
    checkThread("ProductRole::set");
    mPrivilege = privilege;
}

void ProductRole::set(tavolux::UsageMode mode)
{
    checkThread("ProductRole::set");
    mUsageMode = mode;
}

vorna::COMPONENT_ROLE ProductRole::setupRole() const
{
    checkThread("ProductRole::setupRole");
    switch (mRole) {
    case vorna::guest:
        return vorna::guestSetup;
    case vorna::remoteHost:
        return vorna::remoteHostSetup;
    case vorna::host:
        return vorna::hostSetup;
    default:
        return mRole;
    }
}

bool ProductRole::isInteractiveMode() const
{
    checkThread("ProductRole::isInteractiveMode");
    return mPrivilege == tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE
        || mPrivilege == tavolux::STARTED_BY_USER_AS_INTERACTIVE;
}

bool ProductRole::isInstalledMode() const
{
    checkThread("ProductRole::isInstalledMode");
    return mUsageMode == tavolux::UndefinedUsagemode;
}

bool ProductRole::isUSBMode() const
{
    checkThread("ProductRole::isUSBMode");
    return mUsageMode == tavolux::FromMemStick;
}

bool ProductRole::isWebMode() const
{
    checkThread("ProductRole::isWebMode");
    return mUsageMode == tavolux::FromInternet;
}

} // namespace application::dm
