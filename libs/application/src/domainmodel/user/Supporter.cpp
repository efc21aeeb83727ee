#include "domainmodel/user/Supporter.h"

#include "presentation/Message.h"
#include "vorna/VersionInfo.h"

namespace application::dm {

Supporter::~Supporter()
{
    disconnect_all();
}

void Supporter::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "Supporter");
    message.WriteString(mDisplayName);
    message.WriteString(mAccountName);
    message.WriteString(mEmail);
    message.WriteString(mPhone);
    message.WriteSignedInt(mRoles);
    message.WriteString(mCompanyAccount);
}

DistributedDO_Base* Supporter::deserialize(sl::Message& message)
{
    return deserialize(message, vorna::VersionInfo(getVersion().c_str()));
}

DistributedDO_Base* Supporter::deserialize(sl::Message& message, vorna::VersionInfo const& version)
{
    std::string displayName;
    std::string accountName;
    std::string email;
    std::string phone;
    int roles = 0;
    std::string companyAccount;
    {
        sl::Message::ReadComplexType record(message);
        message.ReadString(displayName);
        message.ReadString(accountName);
        message.ReadString(email);
        message.ReadString(phone);
        message.ReadSignedInt(roles);
        if (version.isAny() || !version.less(vorna::VersionInfo("1.1")))
            message.ReadString(companyAccount);
    }
    CompanyAccountIdentity account;
    account.assign(companyAccount);
    set(displayName, accountName, email, phone, roles, account);
    return this;
}

void Supporter::set(std::string const& displayName, std::string const& accountName, std::string const& email,
    std::string const& phone, int32_t roles, CompanyAccountIdentity const& companyAccount)
{
    mDisplayName = displayName;
    mAccountName = accountName;
    mEmail = email;
    mPhone = phone;
    mRoles = roles;
    mCompanyAccount = companyAccount;
}

} // namespace application::dm
