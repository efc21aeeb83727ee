#include "domainmodel/inquiry/ClientInInquiryDescription.h"

#include "domainmodel/ServerDO.h"
#include "domainmodel/StoredForm.h"
#include "domainmodel/user/User.h"

#include "presentation/Message.h"

namespace application::dm {

SmartPtr<ClientInInquiryDescription> ClientInInquiryDescription::createByUser(SmartPtr<User> const& user)
{
    SmartPtr<ClientInInquiryDescription> made(new ClientInInquiryDescription());
    LastingUserForm& described = made->mUser;
    described.accountName = user->logonName();
    described.strategy
        = user->getType() == ConsoleUser::type() ? LastingUserForm::cFollowConsole : LastingUserForm::cFollowUser;
    described.userType = user->getType();
    described.userIdentity = user->getAddr();
    described.computerIdentity = user->computerIdentity();
    described.rights = user->levelableState();
    described.logonPath = user->computerIdentity().name() + "/" + user->logonName();
    described.displayName = user->logonName();
    described.windowsSessionId = int32_t(user->windowsSessionId());
    described.uuid = LastingUserForm::newUuid();
    return made;
}

std::string ClientInInquiryDescription::key() const
{
    return ServerDO::createKey("ClientInInquiryDescription", mUser.uuid);
}

std::string ClientInInquiryDescription::storedText() const
{
    return dm::storedText(*this);
}

void ClientInInquiryDescription::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "ClientInInquiryDescription");
    message.WriteString("1.0");
    mUser.serialize(message);
    mJoined.serialize(message);
    message.WriteString(mJoinReason);
    message.WriteString(mLeaveReason);
}

} // namespace application::dm
