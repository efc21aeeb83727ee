// application::dm::Supporter: the distributed object of a logged-in supporter, as far as the
// company account and the facade read it: display name, account name, e-mail address, phone
// number, role bits (service::SupporterRole) and the company account logged in to. The owning process publishes it;
// other processes hold copies, found by its address, which is also its user identity.
//
// Filled once by its configuration step (set) before it is published; read afterwards. Lives on
// the domain model's thread like every domain object; no lock.
#pragma once

#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/Identity.h"

#include <cstdint>
#include <string>

namespace application::dm {

class Supporter : public DistributedDO_Base {
public:
    static std::string type() { return "Supporter"; }

    ~Supporter() override;

    std::string getType() const override { return type(); }
    using DistributedDO_Base::getVersion;
    // Entries of "1.1" and later carry the company account.
    std::string getVersion() const override { return "1.5"; }
    void serialize(sl::Message& message) const override;
    // Reads every field before it changes any; the current form.
    DistributedDO_Base* deserialize(sl::Message& message) override;
    // The form written by a supporter of `version`.
    DistributedDO_Base* deserialize(sl::Message& message, vorna::VersionInfo const& version) override;

    void set(std::string const& displayName, std::string const& accountName, std::string const& email,
        std::string const& phone, int32_t roles, CompanyAccountIdentity const& companyAccount = {});

    std::string displayName() const { return mDisplayName; }
    std::string accountName() const { return mAccountName; }
    std::string email() const { return mEmail; }
    std::string phone() const { return mPhone; }
    int32_t supporterRole() const { return mRoles; }
    // Empty while logged off.
    CompanyAccountIdentity const& companyAccountIdentity() const { return mCompanyAccount; }
    // The public number of that account, known where the login found it; empty otherwise.
    CompanyAccountNameIdentity const& companyAccountNameIdentity() const { return mCompanyAccountName; }
    void companyAccountNameIdentity(CompanyAccountNameIdentity const& identity) { mCompanyAccountName = identity; }
    // The object's address.
    Identity userIdentity() const { return Identity(getAddr()); }

private:
    std::string mDisplayName;
    std::string mAccountName;
    std::string mEmail;
    std::string mPhone;
    int32_t mRoles = 0;
    CompanyAccountIdentity mCompanyAccount;
    CompanyAccountNameIdentity mCompanyAccountName;
};

} // namespace application::dm
