// application::dm::CompanyAccount: the server object of a company ("CompanyAccount~A1"), the
// company-wide settings in the server's key-value store. This is the part that the computer list
// reads: the defaults a newly assigned computer gets, and the identity of that list. Absent or
// unreadable keys read as their defaults.
//
// Lives on the domain model's thread like every server object; no lock.
#pragma once

#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"

#include <string>

namespace application::dm {

class CompanyAccount : public ServerDO {
public:
    static std::string type() { return cCompanyAccountType; }

    ~CompanyAccount() override;

    std::string getType() const override { return type(); }
    using ServerDO::getVersion;
    std::string getVersion() const override { return "1.0"; }
    void onShutdownBegin() override;

    // "AssignedComputers~" and the account's name.
    std::string assignedComputersIdentity() const;

    // Defaults of a new computer: false, false, true, true when absent.
    bool isToTurnOffMonitorAtDefault() const;
    bool isToTurnOffLocalInputAtDefault() const;
    bool isToTurnWallpaperAtDefault() const;
    bool isRHAccessByPasswordDefault() const;
    // 0 nothing, 1 lock the user's login session, 2 log the user off; 0 when absent.
    unsigned sessionEndPolicy() const;
    bool isRemoteHostUserIsLockedAtSessionEnd() const { return sessionEndPolicy() == 1; }
    bool isRemoteHostUserIsLoggedOutAtSessionEnd() const { return sessionEndPolicy() == 2; }

private:
    bool flag(std::string const& key, bool absent) const;
    int number(std::string const& key, int absent) const;
};

} // namespace application::dm
