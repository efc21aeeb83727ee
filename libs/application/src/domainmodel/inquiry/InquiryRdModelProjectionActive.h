// application::dm::InquiryRdModelProjectionActive: the read model of one open support request,
// bound to the request and the objects around it: its chat, history chat and support-notes chat,
// its customer, its assigned and last assigned supporter, its session with the session's chat and
// its description. Its factory hands it the values through set(...) in the order they are
// declared, before the creation hook, which makes the log service over the history and the chat;
// an empty value means the request has none (or the customer was not found).
//
// It follows the request: every change notification of the request runs onInquiryChange, which
// looks up again (through the facade, answered later) the supporter, last assigned supporter,
// customer, session and description the request now names where the bound one differs, empties a
// binding the request no longer names (the last assigned supporter excepted), and copies the
// request's number-free values (creation and last session end time, description text, title,
// client information, reason, explicit state); a changed copy announces a change of the read
// model (inquiryModelChangedEvent, then its own change notification). Until the first copy has
// run the request counts as finished. A found object of another class counts as not found.
//
// Followed bindings (supporter, customer, session, the three chats, the description) tell their
// signal and the read model's followers at every change of the bound object; the chat and the
// history tell only their own signal. The last assigned supporter and the session's chat are only
// held. Without a facade (a read model made by hand) nothing is looked up.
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
class LogEventToChatService;
class LoggedOnUser;
class Supporter;

class InquiryRdModelProjectionActive : public InquiryRdModelProjection {
public:
    using Chats = std::pair<SmartPtr<Chat>, SmartPtr<Chat>>;

    ~InquiryRdModelProjectionActive() override;

    static std::string type() { return "InquiryRdModelProjectionActive"; }
    std::string getType() const override { return type(); }

    // Subscribes to the request: each of its change notifications copies and looks up anew, then
    // notifies the read model's followers.
    void set(SmartPtr<Inquiry> const& inquiry);
    // The chat, then the history chat.
    void set(Chats const& chats);
    void set(SmartPtr<LoggedOnUser> const& customer);
    // The assigned and the last assigned supporter.
    void set(SmartPtr<Supporter> const& supporter);
    void set(SmartPtr<Session> const& session);
    void set(SmartPtr<InquiryDescription> const& description);
    // The support-notes chat.
    void set(SmartPtr<Chat> const& notes);
    // Makes the log service over the history and the chat given, through the facade.
    void onCreationDone() override;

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

    bool hasAssignedClient() const override { return bool(mAssignedClient); }
    // The request's customer.
    UserIdentity assignedClientIdentity() const override;
    SmartPtr<LoggedOnUser> assignedClient() const override { return mAssignedClient; }
    bool isAssignedClient(SmartPtr<LoggedOnUser> const& user) const override;
    // One of the clients the request records, present or not.
    bool isClientOfInquiry(SmartPtr<User> const& user) const override;

    // The request names a supporter it is assigned to, found or not.
    bool hasAssignedSupporter() const override;
    // The name the request keeps of him.
    std::string assignedSupporterDisplayName() const override;
    SmartPtr<Supporter> assignedSupporter() const override { return mAssignedSupporter; }
    // The request's assigned supporter matches the supporter's description.
    bool isAssignedSupporter(SmartPtr<Supporter> const& supporter) const override;
    bool isAssignedSupporterIdentity(SmartPtr<Supporter> const& supporter) const override;
    // The request records a last assigned supporter.
    bool hasLastAssignedSupporter() const override;
    // Kept when the request no longer names one.
    SmartPtr<Supporter> lastAssignedSupporter() const override { return mLastAssignedSupporter; }
    // The request's reserving supporter matches the supporter.
    bool isReservedSupporter(SmartPtr<Supporter> const& supporter) const override;
    std::string displayNameOfReservedSupporter() const override;
    std::string accountNameOfReservedSupporter() const override;

    DateTime creationTime() const override { return mCreationTime; }
    DateTime lastAssignedSessionEndTime() const override { return mLastAssignedSessionEndTime; }

    // The session address the request stores.
    SessionIdentity assignedSessionIdentity() const override;
    SmartPtr<Session> assignedSession() const override { return mAssignedSession; }
    bool hasAssignedSession() const override { return bool(assignedSession()); }
    // Found after the session; no signal tells of it.
    SmartPtr<Chat> assignedSessionChat() const override { return mAssignedSessionChat; }

    ChatIdentity assignedChatIdentity() const override { return identityOf(mAssignedChat); }
    ChatIdentity assignedHistoryIdentity() const override { return identityOf(mAssignedHistory); }
    ChatIdentity supportNotesIdentity() const override { return identityOf(mSupportNotes); }
    SmartPtr<Chat> assignedChat() const override { return mAssignedChat; }
    SmartPtr<Chat> assignedHistory() const override { return mAssignedHistory; }
    SmartPtr<Chat> supportNotes() const override { return mSupportNotes; }
    // Empty without the chat.
    ChatRecord assignedChatRecords() const override { return recordOf(mAssignedChat); }
    // In the order they came into the chat; none without a chat.
    std::vector<SmartPtr<Posting>> assignedChatPostingsSince(std::size_t& known) const override;
    ChatRecord assignedHistoryRecords() const override { return recordOf(mAssignedHistory); }
    ChatRecord supportNotesRecords() const override { return recordOf(mSupportNotes); }
    bool hasAssignedChat() const override { return bool(mAssignedChat); }
    // Neither erased nor finished, and the user takes part in the bound session or is the
    // request's assigned supporter.
    bool isMySelfInteresstedInChat(SmartPtr<User> const& user) const override;
    // Empty without a facade.
    SmartPtr<LogEventToChatService> logService() const override { return mLogService; }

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
    bool isAssigned() const override { return bool(mAssignedSupporter); }
    bool lostAssignedSupporter() const override;
    bool isWithActiveRemoteAccess() const override { return bool(assignedSession()); }
    // The request's data came and its subscription is live.
    bool isConnectedToServer() const override;
    // The copied explicit state: not open (also before the first copy), erased.
    bool isFinished() const override;
    bool isErased() const override;

    // Tells inquiryModelChangedEvent's followers, then the change notification's.
    void notifyChange() override;
    SmartPtr<Chat> const& chat() const { return mAssignedChat; }
    SmartPtr<Chat> const& history() const { return mAssignedHistory; }
    SmartPtr<LoggedOnUser> const& customer() const { return mAssignedClient; }
    SmartPtr<Supporter> const& supporter() const { return mAssignedSupporter; }

private:
    // Looks up what the request names anew where it differs from the bindings, then copies the
    // request's values; a change of any copy is announced.
    void onInquiryChange();
    void followAssignedSupporter();
    void followLastAssignedSupporter();
    void followClient();
    void followSession();
    void followDescription();
    // Copies the request's values; true when one changed.
    bool copyInquiry();

    void onSupporterChange();
    void onClientChange();
    // Tells the session's followers and looks up the session's chat.
    void onSessionChange();
    void followSessionChat();
    void onChatChange();
    void onHistoryChange();
    void onSupportNotesChange();
    // The handler of the held bindings.
    void onDummyChanger() { }

    static ChatIdentity identityOf(SmartPtr<Chat> const& chat);
    static ChatRecord recordOf(SmartPtr<Chat> const& chat);

    SmartPtr<Inquiry> mInquiry;
    SmartPtr<Supporter> mAssignedSupporter;
    SmartPtr<Supporter> mLastAssignedSupporter;
    SmartPtr<LoggedOnUser> mAssignedClient;
    SmartPtr<Session> mAssignedSession;
    SmartPtr<Chat> mAssignedChat;
    SmartPtr<Chat> mAssignedSessionChat;
    SmartPtr<Chat> mAssignedHistory;
    SmartPtr<Chat> mSupportNotes;
    SmartPtr<InquiryDescription> mDescription;
    SmartPtr<LogEventToChatService> mLogService;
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
