#include "domainmodel/authentication/Supporter.h"

#include "presentation/Message.h"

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
}

DistributedDO_Base* Supporter::deserialize(sl::Message& message)
{
    std::string displayName;
    std::string accountName;
    std::string email;
    std::string phone;
    int roles = 0;
    {
        sl::Message::ReadComplexType record(message);
        message.ReadString(displayName);
        message.ReadString(accountName);
        message.ReadString(email);
        message.ReadString(phone);
        message.ReadSignedInt(roles);
    }
    set(displayName, accountName, email, phone, roles);
    return this;
}

void Supporter::set(std::string const& displayName, std::string const& accountName, std::string const& email,
    std::string const& phone, int32_t roles)
{
    mDisplayName = displayName;
    mAccountName = accountName;
    mEmail = email;
    mPhone = phone;
    mRoles = roles;
}

} // namespace application::dm
