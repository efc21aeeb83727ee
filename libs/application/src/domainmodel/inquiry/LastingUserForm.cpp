/*
 * Writes the fields of a lasting user description into a message as one nested value, and makes
 * the identifiers that name such descriptions.
 */
#include "domainmodel/inquiry/LastingUserForm.h"

#include "presentation/Message.h"
#include "str_utils.h"

#include <sstream>

namespace application::dm {

std::string LastingUserForm::newUuid()
{
    return std::createUID(std::string(15, '~'));
}

void LastingUserForm::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType lasting(message, "LastingUserDescription");
    // The fields carry no names in the message, so a reader depends on this order with the version
    // first.
    message.WriteString("1.1");
    message.WriteString(userIdentity);
    message.WriteString(computerIdentity);
    message.WriteString(companyAccountIdentity);
    message.WriteString(userType);
    message.WriteString(logonPath);
    message.WriteString(displayName);
    // The rights go out as the text their stream output gives, not as a number.
    std::ostringstream rightsName;
    rightsName << rights;
    message.WriteString(rightsName.str());
    message.WriteSignedInt(windowsSessionId);
    message.WriteString(strategy);
    message.WriteString(uuid);
    message.WriteString(accountName);
}

} // namespace application::dm
