#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"

namespace application::dm {

InquiryArchived::Content const& InquiryRdModelProjectionArchive::content() const
{
    static InquiryArchived::Content const cUnbound;
    return mArchived ? mArchived->content() : cUnbound;
}

SmartPtr<Inquiry> InquiryRdModelProjectionArchive::inquiry() const
{
    return nullptr;
}

UserIdentity InquiryRdModelProjectionArchive::assignedClientIdentity() const
{
    return {};
}

SmartPtr<LoggedOnUser> InquiryRdModelProjectionArchive::assignedClient() const
{
    return nullptr;
}

bool InquiryRdModelProjectionArchive::isAssignedClient(SmartPtr<LoggedOnUser> const& user) const
{
    return isNamed(SmartPtr<User>(user), descriptionClientName());
}

bool InquiryRdModelProjectionArchive::isClientOfInquiry(SmartPtr<User> const& user) const
{
    return isNamed(user, descriptionClientName());
}

SmartPtr<Supporter> InquiryRdModelProjectionArchive::assignedSupporter() const
{
    return nullptr;
}

SmartPtr<Supporter> InquiryRdModelProjectionArchive::lastAssignedSupporter() const
{
    return nullptr;
}

bool InquiryRdModelProjectionArchive::isReservedSupporter(SmartPtr<Supporter> const& supporter) const
{
    return supporter && supporter->accountName() == accountNameOfReservedSupporter();
}

SmartPtr<Session> InquiryRdModelProjectionArchive::assignedSession() const
{
    return nullptr;
}

SmartPtr<Chat> InquiryRdModelProjectionArchive::assignedSessionChat() const
{
    return nullptr;
}

SmartPtr<Chat> InquiryRdModelProjectionArchive::assignedChat() const
{
    return nullptr;
}

SmartPtr<Chat> InquiryRdModelProjectionArchive::assignedHistory() const
{
    return nullptr;
}

SmartPtr<Chat> InquiryRdModelProjectionArchive::supportNotes() const
{
    return nullptr;
}

SmartPtr<LogEventToChatService> InquiryRdModelProjectionArchive::logService() const
{
    return nullptr;
}

SmartPtr<InquiryDescription> InquiryRdModelProjectionArchive::description() const
{
    return nullptr;
}

} // namespace application::dm
