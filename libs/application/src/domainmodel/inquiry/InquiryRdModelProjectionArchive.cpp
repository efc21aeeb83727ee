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
    checkThread("InquiryRdModelProjectionArchive::content");
    static InquiryArchived::Content const cUnbound;
    return mArchived ? mArchived->content() : cUnbound;
}

SmartPtr<Inquiry> InquiryRdModelProjectionArchive::inquiry() const
{
    checkThread("InquiryRdModelProjectionArchive::inquiry");
    return nullptr;
}

UserIdentity InquiryRdModelProjectionArchive::assignedClientIdentity() const
{
    checkThread("InquiryRdModelProjectionArchive::assignedClientIdentity");
    return {};
}

SmartPtr<LoggedOnUser> InquiryRdModelProjectionArchive::assignedClient() const
{
    checkThread("InquiryRdModelProjectionArchive::assignedClient");
    return nullptr;
}

bool InquiryRdModelProjectionArchive::isAssignedClient(SmartPtr<LoggedOnUser> const& user) const
{
    checkThread("InquiryRdModelProjectionArchive::isAssignedClient");
    return isNamed(SmartPtr<User>(user), descriptionClientName());
}

bool InquiryRdModelProjectionArchive::isClientOfInquiry(SmartPtr<User> const& user) const
{
    checkThread("InquiryRdModelProjectionArchive::isClientOfInquiry");
    return isNamed(user, descriptionClientName());
}

SmartPtr<Supporter> InquiryRdModelProjectionArchive::assignedSupporter() const
{
    checkThread("InquiryRdModelProjectionArchive::assignedSupporter");
    return nullptr;
}

SmartPtr<Supporter> InquiryRdModelProjectionArchive::lastAssignedSupporter() const
{
    checkThread("InquiryRdModelProjectionArchive::lastAssignedSupporter");
    return nullptr;
}

bool InquiryRdModelProjectionArchive::isReservedSupporter(SmartPtr<Supporter> const& supporter) const
{
    checkThread("InquiryRdModelProjectionArchive::isReservedSupporter");
    return supporter && supporter->accountName() == accountNameOfReservedSupporter();
}

SmartPtr<Session> InquiryRdModelProjectionArchive::assignedSession() const
{
    checkThread("InquiryRdModelProjectionArchive::assignedSession");
    return nullptr;
}

SmartPtr<Chat> InquiryRdModelProjectionArchive::assignedSessionChat() const
{
    checkThread("InquiryRdModelProjectionArchive::assignedSessionChat");
    return nullptr;
}

SmartPtr<Chat> InquiryRdModelProjectionArchive::assignedChat() const
{
    checkThread("InquiryRdModelProjectionArchive::assignedChat");
    return nullptr;
}

SmartPtr<Chat> InquiryRdModelProjectionArchive::assignedHistory() const
{
    checkThread("InquiryRdModelProjectionArchive::assignedHistory");
    return nullptr;
}

SmartPtr<Chat> InquiryRdModelProjectionArchive::supportNotes() const
{
    checkThread("InquiryRdModelProjectionArchive::supportNotes");
    return nullptr;
}

SmartPtr<LogEventToChatService> InquiryRdModelProjectionArchive::logService() const
{
    checkThread("InquiryRdModelProjectionArchive::logService");
    return nullptr;
}

SmartPtr<InquiryDescription> InquiryRdModelProjectionArchive::description() const
{
    checkThread("InquiryRdModelProjectionArchive::description");
    return nullptr;
}

} // namespace application::dm
