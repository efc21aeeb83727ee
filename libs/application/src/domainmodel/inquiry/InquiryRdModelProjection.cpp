/*
 * Holds what both forms of the read model share: cutting its connections at shutdown and again on
 * destruction, classifying the reason of creation, and a default way to read only the newer chat
 * postings.
 */
#include "domainmodel/inquiry/InquiryRdModelProjection.h"

#include "domainmodel/user/User.h"

namespace application::dm {

InquiryRdModelProjection::~InquiryRdModelProjection()
{
    disconnect_all();
}

void InquiryRdModelProjection::onShutdownBegin()
{
    disconnect_all();
    DomainObjectTraits::onShutdownBegin();
}

bool InquiryRdModelProjection::isSupportCase(ReasonOfInquiryCreation reason)
{
    return reason == ClientCreatedSupportCase || reason == SupporterCreatedSupportCase
        || reason == SupporterCreatedSupportCaseFromSession;
}

bool InquiryRdModelProjection::isSession(ReasonOfInquiryCreation reason)
{
    return reason == EmptySessionForRemoteAccess_Or_Presentation || reason == SessionForRemoteHostAccess;
}

bool InquiryRdModelProjection::isNamed(SmartPtr<User> const& user, std::string const& name)
{
    return user && user->displayName() == name;
}

std::vector<SmartPtr<Posting>> InquiryRdModelProjection::assignedChatPostingsSince(std::size_t& known) const
{
    ChatRecord const record = assignedChatRecords();
    std::vector<SmartPtr<Posting>> since;
    // With known at 3 and five entries, those at index 3 and 4 are returned and known becomes 5.
    // If the record is shorter than known, nothing is returned and known drops to its size.
    std::size_t index = 0;
    for (auto const& [key, posting] : record)
        if (index++ >= known)
            since.push_back(posting);
    known = record.size();
    return since;
}

} // namespace application::dm
