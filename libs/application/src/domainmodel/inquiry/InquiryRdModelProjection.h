// application::dm::InquiryRdModelProjection: the read model of one support request, as the user
// interface, the support-request services and the user objects follow it. An open request has an
// active read model, bound to the request and the objects around it; an archived one a read model
// of its archived record. Both are local objects named "InquiryRdModelProjection~<the request's
// object name>".
//
// Followers learn of changes through seven signals, each carrying what is now bound (the archived
// form never emits): supporter, session, client, chat, history, notes and the read model itself.
// subscribeInquiryModelChange connects a follower to the last one and calls it once at once.
// After onShutdownBegin every connection the read model holds is cut.
//
// Lives on the domain model's thread; no lock.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DateTime.h"
#include "domainmodel/DomainEnums.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"
#include "domainmodel/session/Posting.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace application::dm {

class Chat;
class Inquiry;
class InquiryDescription;
class LogEventToChatService;
class LoggedOnUser;
class Session;
class Supporter;
class User;
class UserIdentity;

class InquiryRdModelProjection : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>,
                                 public hx::delegate::CallBack {
public:
    using ReadModelSignal = hx::delegate::signal1<SmartPtr<InquiryRdModelProjection> const&>;

    // The type part of every read model's name; the objects are of the two kinds below it.
    static std::string type() { return "InquiryRdModelProjection"; }

    ~InquiryRdModelProjection() override;
    void onShutdownBegin() override;

    // The queries: asked on the domain model's thread, all but isValid() only of a valid read
    // model. A reference is empty, an identity or a text empty, where the read model has none.

    // The request and its kind.
    // The live request; empty for an archived one.
    virtual SmartPtr<Inquiry> inquiry() const = 0;
    // The identity of the request shown.
    virtual InquiryIdentity identity() const = 0;
    // The request's number.
    virtual uint32_t inquiryId() const = 0;
    // The source (the request or the archived record) is bound.
    virtual bool isValid() const = 0;
    virtual ReasonOfInquiryCreation reasonOfCreation() const = 0;
    // The reason is 1, 2 or 3.
    virtual bool reasonOfCreationIsAnSupportCase() const = 0;
    // The reason is 4 or 5.
    virtual bool reasonOfCreationIsA_Session() const = 0;
    // The reason is 1.
    virtual bool reasonOfCreationIsA_SupportCaseByClient() const = 0;
    virtual bool isActiveInquiry() const = 0;

    // Never true for an erased request.
    virtual bool inquiryCanBeLookedAtByUser(SmartPtr<User> const& user) const = 0;

    // The client.
    virtual bool hasAssignedClient() const = 0;
    virtual UserIdentity assignedClientIdentity() const = 0;
    virtual SmartPtr<LoggedOnUser> assignedClient() const = 0;
    virtual bool isAssignedClient(SmartPtr<LoggedOnUser> const& user) const = 0;
    // The user is one of the request's clients.
    virtual bool isClientOfInquiry(SmartPtr<User> const& user) const = 0;

    // The supporters.
    // The request names a supporter it is assigned to.
    virtual bool hasAssignedSupporter() const = 0;
    virtual std::string assignedSupporterDisplayName() const = 0;
    virtual SmartPtr<Supporter> assignedSupporter() const = 0;
    // The request is assigned to the supporter: the same user.
    virtual bool isAssignedSupporter(SmartPtr<Supporter> const& supporter) const = 0;
    // The assigned supporter has the supporter's user identity.
    virtual bool isAssignedSupporterIdentity(SmartPtr<Supporter> const& supporter) const = 0;
    virtual bool hasLastAssignedSupporter() const = 0;
    virtual SmartPtr<Supporter> lastAssignedSupporter() const = 0;
    virtual bool isReservedSupporter(SmartPtr<Supporter> const& supporter) const = 0;
    virtual std::string displayNameOfReservedSupporter() const = 0;
    virtual std::string accountNameOfReservedSupporter() const = 0;

    // The times.
    virtual DateTime creationTime() const = 0;
    virtual DateTime lastAssignedSessionEndTime() const = 0;

    // The session: the address the request stores, and the bound session with its chat.
    virtual SessionIdentity assignedSessionIdentity() const = 0;
    // The request's session; empty outside a session.
    virtual SmartPtr<Session> assignedSession() const = 0;
    virtual bool hasAssignedSession() const = 0;
    virtual SmartPtr<Chat> assignedSessionChat() const = 0;

    // The chats: the request's chat, its history and its support notes.
    virtual ChatIdentity assignedChatIdentity() const = 0;
    virtual ChatIdentity assignedHistoryIdentity() const = 0;
    virtual ChatIdentity supportNotesIdentity() const = 0;
    virtual SmartPtr<Chat> assignedChat() const = 0;
    virtual SmartPtr<Chat> assignedHistory() const = 0;
    virtual SmartPtr<Chat> supportNotes() const = 0;
    // Copies of the postings.
    virtual ChatRecord assignedChatRecords() const = 0;
    virtual ChatRecord assignedHistoryRecords() const = 0;
    virtual ChatRecord supportNotesRecords() const = 0;
    // The request chat's postings that came after the first `known`, and `known` their number so
    // far: for a view that keeps its own record instead of a copy at each change. By default the
    // record's entries after the first `known`, for a record that does not change once read; an
    // override of assignedChatRecords overrides this too.
    virtual std::vector<SmartPtr<Posting>> assignedChatPostingsSince(std::size_t& known) const;
    virtual bool hasAssignedChat() const = 0;
    // The user is to follow the request's chat.
    virtual bool isMySelfInteresstedInChat(SmartPtr<User> const& user) const = 0;
    virtual SmartPtr<LogEventToChatService> logService() const = 0;

    // The description.
    virtual Identity inquiryDescriptionIdentity() const = 0;
    virtual SmartPtr<InquiryDescription> description() const = 0;
    virtual std::string descriptionContent() const = 0;
    virtual std::string descriptionTitle() const = 0;
    virtual std::string descriptionClientCompanyName() const = 0;
    virtual std::string descriptionClientName() const = 0;
    virtual std::string descriptionClientPhone() const = 0;
    virtual std::string descriptionClientId() const = 0;
    virtual CompanyAccountNameIdentity companyNameIdentity() const = 0;

    // The state.
    // No supporter was ever assigned.
    virtual bool isNew() const = 0;
    // Neither reserved nor assigned.
    virtual bool isUnclaimed() const = 0;
    virtual bool isReserved() const = 0;
    // An assigned supporter is bound.
    virtual bool isAssigned() const = 0;
    virtual bool lostAssignedSupporter() const = 0;
    // A session is bound.
    virtual bool isWithActiveRemoteAccess() const = 0;
    // The source is in step with the server.
    virtual bool isConnectedToServer() const = 0;
    // Closed or erased.
    virtual bool isFinished() const = 0;
    virtual bool isErased() const = 0;

    hx::delegate::signal1<SmartPtr<Supporter> const&>& supporterChangedEvent() const { return mSupporterChangedEvent; }
    hx::delegate::signal1<SmartPtr<Session> const&>& sessionChangedEvent() const { return mSessionChangedEvent; }
    hx::delegate::signal1<SmartPtr<LoggedOnUser> const&>& clientChangedEvent() const { return mClientChangedEvent; }
    hx::delegate::signal1<SmartPtr<Chat> const&>& chatChangedEvent() const { return mChatChangedEvent; }
    hx::delegate::signal1<SmartPtr<Chat> const&>& historyChangedEvent() const { return mHistoryChangedEvent; }
    hx::delegate::signal1<SmartPtr<Chat> const&>& notesChangedEvent() const { return mNotesChangedEvent; }
    ReadModelSignal& inquiryModelChangedEvent() const { return mInquiryModelChangedEvent; }

    // Connects the follower's member to inquiryModelChangedEvent on the emitting thread and, when
    // that connection is new, calls it once with this read model before returning.
    template <class T, class U>
    void subscribeInquiryModelChange(T* follower, void (U::*function)(SmartPtr<InquiryRdModelProjection> const&))
    {
        if (mInquiryModelChangedEvent.connect(follower, function))
            (follower->*function)(SmartPtr<InquiryRdModelProjection>(this));
    }

protected:
    // The classifications of a reason of creation both forms answer by.
    static bool isSupportCase(ReasonOfInquiryCreation reason);
    static bool isSession(ReasonOfInquiryCreation reason);
    // The user's display name is exactly `name`; false without a user.
    static bool isNamed(SmartPtr<User> const& user, std::string const& name);

private:
    // Followers connect through the const accessors.
    mutable hx::delegate::signal1<SmartPtr<Supporter> const&> mSupporterChangedEvent;
    mutable hx::delegate::signal1<SmartPtr<Session> const&> mSessionChangedEvent;
    mutable hx::delegate::signal1<SmartPtr<LoggedOnUser> const&> mClientChangedEvent;
    mutable hx::delegate::signal1<SmartPtr<Chat> const&> mChatChangedEvent;
    mutable hx::delegate::signal1<SmartPtr<Chat> const&> mHistoryChangedEvent;
    mutable hx::delegate::signal1<SmartPtr<Chat> const&> mNotesChangedEvent;
    mutable ReadModelSignal mInquiryModelChangedEvent;
};

} // namespace application::dm
