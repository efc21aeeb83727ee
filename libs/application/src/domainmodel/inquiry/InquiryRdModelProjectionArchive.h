// application::dm::InquiryRdModelProjectionArchive: the read model of one archived support
// request, answered from its archived record alone: no live request, session, chat, supporter or
// client behind it, nothing bound and no signal emitted. The record's state flags answer the state
// queries; before a record is bound every query answers empty, zero or false.
//
// Lives on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"

#include <string>

namespace application::dm {

class InquiryRdModelProjectionArchive : public InquiryRdModelProjection {
public:
    static std::string type() { return "InquiryRdModelProjectionArchive"; }
    std::string getType() const override { return type(); }

    // Binds the record, replacing an earlier one.
    void set(SmartPtr<InquiryArchived> const& archived) { mArchived = archived; }
    SmartPtr<InquiryArchived> const& archived() const { return mArchived; }

    SmartPtr<Inquiry> inquiry() const override;
    // Empty before a record is bound.
    InquiryIdentity identity() const override { return InquiryIdentity(content().identity); }
    uint32_t inquiryId() const override { return content().inquiryId; }
    bool isValid() const override { return bool(mArchived); }
    ReasonOfInquiryCreation reasonOfCreation() const override
    {
        return static_cast<ReasonOfInquiryCreation>(content().reasonOfCreation);
    }
    bool reasonOfCreationIsAnSupportCase() const override { return isSupportCase(reasonOfCreation()); }
    bool reasonOfCreationIsA_Session() const override { return isSession(reasonOfCreation()); }
    bool reasonOfCreationIsA_SupportCaseByClient() const override
    {
        return reasonOfCreation() == ClientCreatedSupportCase;
    }
    bool isActiveInquiry() const override { return false; }

    // Whoever asks, unless erased.
    bool inquiryCanBeLookedAtByUser(SmartPtr<User> const&) const override { return !isErased(); }

    bool hasAssignedClient() const override { return false; }
    UserIdentity assignedClientIdentity() const override;
    SmartPtr<LoggedOnUser> assignedClient() const override;
    // The client's name is the user's display name, exactly.
    bool isAssignedClient(SmartPtr<LoggedOnUser> const& user) const override;
    bool isClientOfInquiry(SmartPtr<User> const& user) const override;

    bool hasAssignedSupporter() const override { return false; }
    // The supporter it was reserved for.
    std::string assignedSupporterDisplayName() const override { return displayNameOfReservedSupporter(); }
    SmartPtr<Supporter> assignedSupporter() const override;
    bool isAssignedSupporter(SmartPtr<Supporter> const&) const override { return false; }
    bool isAssignedSupporterIdentity(SmartPtr<Supporter> const&) const override { return false; }
    bool hasLastAssignedSupporter() const override { return false; }
    SmartPtr<Supporter> lastAssignedSupporter() const override;
    // The reserving supporter's account is the supporter's account name, exactly.
    bool isReservedSupporter(SmartPtr<Supporter> const& supporter) const override;
    std::string displayNameOfReservedSupporter() const override { return content().reserverLogonName; }
    std::string accountNameOfReservedSupporter() const override { return content().reserverCompanyAccountIdentity; }

    DateTime creationTime() const override { return content().creationTime; }
    DateTime lastAssignedSessionEndTime() const override { return content().lastAssignedSessionEndTime; }

    SessionIdentity assignedSessionIdentity() const override { return {}; }
    SmartPtr<Session> assignedSession() const override;
    bool hasAssignedSession() const override { return false; }
    SmartPtr<Chat> assignedSessionChat() const override;

    ChatIdentity assignedChatIdentity() const override { return {}; }
    ChatIdentity assignedHistoryIdentity() const override { return {}; }
    ChatIdentity supportNotesIdentity() const override { return {}; }
    SmartPtr<Chat> assignedChat() const override;
    SmartPtr<Chat> assignedHistory() const override;
    SmartPtr<Chat> supportNotes() const override;
    ChatRecord assignedChatRecords() const override { return content().chatRecords; }
    ChatRecord assignedHistoryRecords() const override { return content().historyRecords; }
    ChatRecord supportNotesRecords() const override { return content().supportNotesRecords; }
    bool hasAssignedChat() const override { return false; }
    bool isMySelfInteresstedInChat(SmartPtr<User> const&) const override { return false; }
    SmartPtr<LogEventToChatService> logService() const override;

    Identity inquiryDescriptionIdentity() const override { return {}; }
    SmartPtr<InquiryDescription> description() const override;
    std::string descriptionContent() const override { return content().description; }
    std::string descriptionTitle() const override { return content().title; }
    std::string descriptionClientCompanyName() const override { return content().clientCompanyName; }
    std::string descriptionClientName() const override { return content().clientName; }
    std::string descriptionClientPhone() const override { return content().clientPhone; }
    std::string descriptionClientId() const override { return content().clientId; }
    CompanyAccountNameIdentity companyNameIdentity() const override { return {}; }

    bool isNew() const override { return hasFlag(InquiryArchived::NeverAssigned); }
    bool isUnclaimed() const override { return hasFlag(InquiryArchived::NeverAssigned); }
    // Read from "was or is assigned", as the archive has no reservation flag.
    bool isReserved() const override { return hasFlag(InquiryArchived::WasAssigned); }
    bool isAssigned() const override { return false; }
    bool lostAssignedSupporter() const override { return false; }
    bool isWithActiveRemoteAccess() const override { return false; }
    // Nothing to follow: the record is all there is.
    bool isConnectedToServer() const override { return true; }
    bool isFinished() const override { return hasFlag(InquiryArchived::Closed); }
    bool isErased() const override { return hasFlag(InquiryArchived::Erased); }

private:
    // The bound record's values; all empty before one is bound.
    InquiryArchived::Content const& content() const;
    bool hasFlag(InquiryArchived::StateFlag flag) const { return (content().stateFlags & flag) != 0; }

    SmartPtr<InquiryArchived> mArchived;
};

} // namespace application::dm
