#include "domainmodel/authentication/CompanyAccount.h"

#include "domainmodel/StoredForm.h"

namespace application::dm {

namespace {

char const cDefaults[] = "RemoteHostDefault";

} // namespace

CompanyAccount::~CompanyAccount()
{
    disconnect_all();
}

void CompanyAccount::onShutdownBegin()
{
    disconnect_all();
    ServerDO::onShutdownBegin();
}

std::string CompanyAccount::assignedComputersIdentity() const
{
    return Identity::createIdentifier("AssignedComputers", Identity(getIdentity()).name());
}

bool CompanyAccount::isToTurnOffMonitorAtDefault() const
{
    return flag(createKey(cDefaults, "TurnOffMonitor"), false);
}

bool CompanyAccount::isToTurnOffLocalInputAtDefault() const
{
    return flag(createKey(cDefaults, "TurnOffLocalInput"), false);
}

bool CompanyAccount::isToTurnWallpaperAtDefault() const
{
    return flag(createKey(cDefaults, "TurnOffWallpaper"), true);
}

bool CompanyAccount::isRHAccessByPasswordDefault() const
{
    return number(createKey(cDefaults, "AccessPolicy"), 1) == 1;
}

unsigned CompanyAccount::sessionEndPolicy() const
{
    return unsigned(number(createKey("PostSessionPolicy"), 0));
}

bool CompanyAccount::flag(std::string const& key, bool absent) const
{
    bool value = absent;
    if (mValues.count(key))
        fromJsonString(get(key), value);
    return value;
}

int CompanyAccount::number(std::string const& key, int absent) const
{
    int value = absent;
    if (mValues.count(key))
        fromJsonString(get(key), value);
    return value;
}

} // namespace application::dm
