#include "domainmodel/inquiry/ClientInInquiryDescription.h"

#include "domainmodel/ServerDO.h"
#include "domainmodel/StoredForm.h"
#include "domainmodel/user/User.h"

#include "presentation/Message.h"

namespace application::dm {

SmartPtr<ClientInInquiryDescription> ClientInInquiryDescription::createByUser(SmartPtr<User> const& user)
{
    SmartPtr<ClientInInquiryDescription> made(new ClientInInquiryDescription());
    made->mUser = LastingUserDescription::createByUser(user);
    return made;
}

std::string ClientInInquiryDescription::key() const
{
    return ServerDO::createKey("ClientInInquiryDescription", mUser->uuid());
}

std::string ClientInInquiryDescription::storedText() const
{
    return dm::storedText(*this);
}

void ClientInInquiryDescription::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "ClientInInquiryDescription");
    message.WriteString("1.0");
    mUser->serialize(message);
    mJoined.serialize(message);
    message.WriteString(mJoinReason);
    message.WriteString(mLeaveReason);
}

} // namespace application::dm
