// application::dm::CompanyAccountName: the server object under a company's public number
// ("CompanyAccountName~4711") whose one persistent key, "CompanyAccountName", holds the identity
// of the company account as plain text. Finding an account from its number reads this object
// first, then the account it names.
//
// Written once, by the configuration step of its creation; never changed or erased afterwards.
// Lives on the domain model's thread like every server object; no lock.
#pragma once

#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"

#include <string>

namespace application::dm {

class CompanyAccountName : public ServerDO {
public:
    static std::string type() { return cCompanyAccountNameType; }

    ~CompanyAccountName() override;

    std::string getType() const override { return type(); }
    using ServerDO::getVersion;
    std::string getVersion() const override { return "1.0"; }
    void onCreationDone() override;
    void onShutdownBegin() override;

    // Stores the account's identity; the same identity again changes nothing.
    virtual void set(CompanyAccountIdentity const& account);
    // The stored identity, completed with the account's type when it was stored bare; empty when
    // the key is absent.
    virtual CompanyAccountIdentity companyAccountIdentity() const;
};

} // namespace application::dm
