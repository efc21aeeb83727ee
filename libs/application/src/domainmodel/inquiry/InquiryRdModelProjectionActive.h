// application::dm::InquiryRdModelProjectionActive: the read model of one open support request,
// bound to the request and the objects around it: its chat, history chat and support-notes chat,
// its customer, its supporter, its session and its description. Its factory hands it the values
// through set(...) in the order they are declared, before the creation hook; an empty value
// means the request has none (or the customer was not found).
//
// It follows the request: every change notification of the request copies its number-free values
// again (creation and last session end time, description text, title, client information,
// reason, explicit state) and, when one of them changed, announces a change of the read model
// (inquiryModelChangedEvent, then its own change notification). Until the first copy has run the
// request counts as finished. The objects it was given are kept as they are: it does not look up
// another supporter, customer, session or description when the request names one.
//
// Lives on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"

#include <string>
#include <utility>

namespace application::dm {

class Chat;
class InquiryDescription;
class LoggedOnUser;
class Supporter;

class InquiryRdModelProjectionActive : public InquiryRdModelProjection {
public:
    using Chats = std::pair<SmartPtr<Chat>, SmartPtr<Chat>>;

    ~InquiryRdModelProjectionActive() override;

    static std::string type() { return "InquiryRdModelProjectionActive"; }
    std::string getType() const override { return type(); }

    void set(SmartPtr<Inquiry> const& inquiry);
    // The chat, then the history chat.
    void set(Chats const& chats);
    void set(SmartPtr<LoggedOnUser> const& customer);
    void set(SmartPtr<Supporter> const& supporter);
    void set(SmartPtr<Session> const& session);
    void set(SmartPtr<InquiryDescription> const& description);
    // The support-notes chat.
    void set(SmartPtr<Chat> const& notes);

    SmartPtr<Inquiry> inquiry() const override { return mInquiry; }
    // Empty before the request is set.
    InquiryIdentity identity() const override;
    uint32_t inquiryId() const override;
    bool isValid() const override { return bool(mInquiry); }
    ReasonOfInquiryCreation reasonOfCreation() const override { return mReasonOfCreation; }
    bool reasonOfCreationIsAnSupportCase() const override { return isSupportCase(reasonOfCreation()); }
    bool reasonOfCreationIsA_Session() const override { return isSession(reasonOfCreation()); }
    bool reasonOfCreationIsA_SupportCaseByClient() const override
    {
        return reasonOfCreation() == ClientCreatedSupportCase;
    }
    bool isActiveInquiry() const override { return true; }

    // Not erased, and a support case, or the user is the supporter it is reserved for or one of
    // its clients.
    bool inquiryCanBeLookedAtByUser(SmartPtr<User> const& user) const override;

    bool hasAssignedClient() const override { return bool(mCustomer); }
    // The request's customer.
    UserIdentity assignedClientIdentity() const override;
    SmartPtr<LoggedOnUser> assignedClient() const override { return mCustomer; }
    bool isAssignedClient(SmartPtr<LoggedOnUser> const& user) const override;
    // The customer is the one client read.
    bool isClientOfInquiry(SmartPtr<User> const& user) const override;

    // The request names a supporter it is assigned to, found or not.
    bool hasAssignedSupporter() const override;
    // The name the request keeps of him.
    std::string assignedSupporterDisplayName() const override;
    SmartPtr<Supporter> assignedSupporter() const override { return mSupporter; }
    // The supporter given is the same user as the one bound.
    bool isAssignedSupporter(SmartPtr<Supporter> const& supporter) const override;
    bool isAssignedSupporterIdentity(SmartPtr<Supporter> const& supporter) const override;
    // A supporter was assigned once.
    bool hasLastAssignedSupporter() const override;
    // The supporter given at creation.
    SmartPtr<Supporter> lastAssignedSupporter() const override { return mSupporter; }
    // The request's reserving supporter matches the supporter.
    bool isReservedSupporter(SmartPtr<Supporter> const& supporter) const override;
    std::string displayNameOfReservedSupporter() const override;
    std::string accountNameOfReservedSupporter() const override;

    DateTime creationTime() const override { return mCreationTime; }
    DateTime lastAssignedSessionEndTime() const override { return mLastAssignedSessionEndTime; }

    // The session address the request stores.
    SessionIdentity assignedSessionIdentity() const override;
    SmartPtr<Session> assignedSession() const override { return mSession; }
    bool hasAssignedSession() const override { return bool(assignedSession()); }
    // The session's chat is not looked up yet.
    SmartPtr<Chat> assignedSessionChat() const override;

    ChatIdentity assignedChatIdentity() const override { return identityOf(mChats.first); }
    ChatIdentity assignedHistoryIdentity() const override { return identityOf(mChats.second); }
    ChatIdentity supportNotesIdentity() const override { return identityOf(mNotes); }
    SmartPtr<Chat> assignedChat() const override { return mChats.first; }
    SmartPtr<Chat> assignedHistory() const override { return mChats.second; }
    SmartPtr<Chat> supportNotes() const override { return mNotes; }
    // Empty without the chat.
    ChatRecord assignedChatRecords() const override { return recordOf(mChats.first); }
    ChatRecord assignedHistoryRecords() const override { return recordOf(mChats.second); }
    ChatRecord supportNotesRecords() const override { return recordOf(mNotes); }
    bool hasAssignedChat() const override { return bool(mChats.first); }
    // Neither erased nor finished, and the request is assigned to the user as a supporter.
    bool isMySelfInteresstedInChat(SmartPtr<User> const& user) const override;
    // No log service is made yet.
    SmartPtr<LogEventToChatService> logService() const override;

    // The description object the request names.
    Identity inquiryDescriptionIdentity() const override;
    SmartPtr<InquiryDescription> description() const override { return mDescription; }
    // The bound description object's text, read now.
    std::string descriptionContent() const override;
    std::string descriptionTitle() const override { return mDescriptionTitle; }
    std::string descriptionClientCompanyName() const override { return mDescriptionClientCompanyName; }
    std::string descriptionClientName() const override { return mDescriptionClientName; }
    std::string descriptionClientPhone() const override { return mDescriptionClientPhone; }
    std::string descriptionClientId() const override { return mDescriptionClientId; }
    CompanyAccountNameIdentity companyNameIdentity() const override;

    // The request records no supporter it was ever assigned to.
    bool isNew() const override;
    bool isUnclaimed() const override { return !isReserved() && !isAssigned(); }
    bool isReserved() const override;
    bool isAssigned() const override { return bool(mSupporter); }
    bool lostAssignedSupporter() const override;
    bool isWithActiveRemoteAccess() const override { return bool(assignedSession()); }
    // The request's data came and its subscription is live.
    bool isConnectedToServer() const override;
    // The copied explicit state: not open (also before the first copy), erased.
    bool isFinished() const override;
    bool isErased() const override;

    // Tells inquiryModelChangedEvent's followers, then the change notification's.
    void notifyChange() override;
    SmartPtr<Chat> const& chat() const { return mChats.first; }
    SmartPtr<Chat> const& history() const { return mChats.second; }
    SmartPtr<LoggedOnUser> const& customer() const { return mCustomer; }
    SmartPtr<Supporter> const& supporter() const { return mSupporter; }

private:
    // Copies the request's values; a change of any is announced.
    void onInquiryChange();
    static ChatIdentity identityOf(SmartPtr<Chat> const& chat);
    static ChatRecord recordOf(SmartPtr<Chat> const& chat);

    SmartPtr<Inquiry> mInquiry;
    Chats mChats;
    SmartPtr<LoggedOnUser> mCustomer;
    SmartPtr<Supporter> mSupporter;
    SmartPtr<Session> mSession;
    SmartPtr<InquiryDescription> mDescription;
    SmartPtr<Chat> mNotes;
    DateTime mCreationTime;
    DateTime mLastAssignedSessionEndTime;
    std::string mDescriptionContent;
    std::string mDescriptionClientCompanyName;
    std::string mDescriptionClientName;
    std::string mDescriptionClientPhone;
    std::string mDescriptionTitle;
    std::string mDescriptionClientId;
    ReasonOfInquiryCreation mReasonOfCreation = Unknown_Reason;
    // -1 until the request's state is first read.
    int32_t mExplicitState = -1;
};

} // namespace application::dm
