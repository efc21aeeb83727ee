#include "domainmodel/ProductRole.h"

namespace application::dm {

std::string ProductRole::getType() const
{
    return type();
}

void ProductRole::set(vorna::COMPONENT_ROLE role)
{
    mRole = role;
}

void ProductRole::set(tavolux::PrivilegeOfProcess privilege)
{
    mPrivilege = privilege;
}

void ProductRole::set(tavolux::UsageMode mode)
{
    mUsageMode = mode;
}

vorna::COMPONENT_ROLE ProductRole::setupRole() const
{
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
    return mPrivilege == tavolux::STARTED_BY_SERVICE_AS_INTERACTIVE
        || mPrivilege == tavolux::STARTED_BY_USER_AS_INTERACTIVE;
}

bool ProductRole::isInstalledMode() const
{
    return mUsageMode == tavolux::UndefinedUsagemode;
}

bool ProductRole::isUSBMode() const
{
    return mUsageMode == tavolux::FromMemStick;
}

bool ProductRole::isWebMode() const
{
    return mUsageMode == tavolux::FromInternet;
}

} // namespace application::dm
