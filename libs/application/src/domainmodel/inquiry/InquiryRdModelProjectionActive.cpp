/*
 * Answers for an open request from three sources: the bound request asked at the time of the call,
 * the chats, session, supporter and other objects bound beside it, and copies of some values taken
 * by copyInquiry(). The set() overloads bind and replace these objects and subscribe to their
 * changes. notifyChange() passes a change on to the followers. Without a bound request, the
 * queries that ask it answer empty, zero or false.
 */
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"

namespace application::dm {

InquiryRdModelProjectionActive::~InquiryRdModelProjectionActive() = default;

// Subscribes two handlers to the request: onInquiryChange for the read model's own work and
// notifyChange for its followers. An empty request only unbinds, and nobody is notified here.
void InquiryRdModelProjectionActive::set(SmartPtr<Inquiry> const& inquiry)
{
    checkThread("InquiryRdModelProjectionActive::set");
    mInquiry = inquiry;
    if (!mInquiry)
        return;
    mInquiry->onChangesNotify(this, &InquiryRdModelProjectionActive::onInquiryChange);
    mInquiry->onChangesNotify(this, &InquiryRdModelProjectionActive::notifyChange);
}

void InquiryRdModelProjectionActive::onCreationDone()
{
    InquiryRdModelProjection::onCreationDone();
    // The log service receives the history and chat bound at this moment, so they should be set
    // before creation finishes. Without a repository no service is made.
    if (repository())
        mLogService = repository()->createLogEventToChatService(mAssignedHistory, mAssignedChat);
}

namespace {

// Sets the flag on a difference but never clears it, so one flag can gather the outcome of many
// calls.
template <class T> void takeCopy(T& copy, T const& value, bool& changed)
{
    if (copy == value)
        return;
    copy = value;
    changed = true;
}

} // namespace

// Refreshes the copies and tells whether at least one differed: if only the title is new the
// result is true, and a second call straight after gives false. The request must be bound, as it
// is used here without a check.
bool InquiryRdModelProjectionActive::copyInquiry()
{
    bool changed = false;
    takeCopy(mCreationTime, mInquiry->creationTime(), changed);
    takeCopy(mDescriptionContent, mDescription ? mDescription->description() : std::string(), changed);
    takeCopy(mDescriptionTitle, mInquiry->descriptionTitle(), changed);
    // Without client information all four client fields become empty, so details of an earlier
    // state do not linger.
    SmartPtr<Inquiry::InquiryClientInformation> const client = mInquiry->clientInformation();
    takeCopy(mDescriptionClientName, client ? client->name() : std::string(), changed);
    takeCopy(mDescriptionClientPhone, client ? client->phone() : std::string(), changed);
    takeCopy(mDescriptionClientId, client ? client->clientId() : std::string(), changed);
    takeCopy(mDescriptionClientCompanyName, client ? client->companyName() : std::string(), changed);
    takeCopy(mReasonOfCreation, mInquiry->reasonOfCreation(), changed);
    takeCopy(mLastAssignedSessionEndTime, mInquiry->lastAssignedSessionTime(), changed);
    // isFinished() and isErased() read this copy, not the request, so a change of state shows in
    // them only after this line has run.
    takeCopy(mExplicitState, int32_t(mInquiry->explicitState()), changed);
    return changed;
}

// Followers of the read model signal are told first, then those of the base class. The temporary
// SmartPtr holds a reference to this object while the signal is emitted.
void InquiryRdModelProjectionActive::notifyChange()
{
    inquiryModelChangedEvent()(SmartPtr<InquiryRdModelProjection>(this));
    InquiryRdModelProjection::notifyChange();
}

uint32_t InquiryRdModelProjectionActive::inquiryId() const
{
    return mInquiry ? mInquiry->id() : 0;
}

bool InquiryRdModelProjectionActive::isReservedSupporter(SmartPtr<Supporter> const& supporter) const
{
    return mInquiry && supporter && mInquiry->isReservedFor(supporter);
}

std::string InquiryRdModelProjectionActive::displayNameOfReservedSupporter() const
{
    // reserver() is dereferenced, so it is asked only after isReserved() has confirmed that there
    // is one.
    return mInquiry && mInquiry->isReserved() ? mInquiry->reserver()->displayName() : std::string();
}

std::string InquiryRdModelProjectionActive::accountNameOfReservedSupporter() const
{
    return mInquiry && mInquiry->isReserved() ? mInquiry->reserver()->accountName() : std::string();
}

CompanyAccountNameIdentity InquiryRdModelProjectionActive::companyNameIdentity() const
{
    return mInquiry ? mInquiry->companyNameIdentity() : CompanyAccountNameIdentity();
}

bool InquiryRdModelProjectionActive::isFinished() const
{
    // Every state but open counts as finished, so an erased request is finished as well.
    return mExplicitState != ExplicitOpen;
}

bool InquiryRdModelProjectionActive::isErased() const
{
    return mExplicitState == ExplicitErased;
}

bool InquiryRdModelProjectionActive::isReserved() const
{
    return mInquiry && mInquiry->isReserved();
}

bool InquiryRdModelProjectionActive::lostAssignedSupporter() const
{
    return mInquiry && mInquiry->lostAssignedSupporter();
}

// The pair's order matters: first is the request's chat, second its history. Both have the same
// type, so a swap would compile unnoticed.
void InquiryRdModelProjectionActive::set(Chats const& chats)
{
    using Self = InquiryRdModelProjectionActive;
    exchangeAndSubscribeDO(chats.first, &mAssignedChat, this, &Self::onChatChange);
    exchangeAndSubscribeDO(chats.second, &mAssignedHistory, this, &Self::onHistoryChange);
}

void InquiryRdModelProjectionActive::set(SmartPtr<LoggedOnUser> const& customer)
{
    exchangeAndSubscribeDO(customer, &mAssignedClient, this, &InquiryRdModelProjectionActive::onClientChange);
}

// The supporter is bound in two places, as the assigned one and as the last assigned one. Only the
// first binding reports to onSupporterChange.
void InquiryRdModelProjectionActive::set(SmartPtr<Supporter> const& supporter)
{
    using Self = InquiryRdModelProjectionActive;
    exchangeAndSubscribeDO(supporter, &mAssignedSupporter, this, &Self::onSupporterChange);
    setDO(supporter, &mLastAssignedSupporter, this, &Self::onDummyChanger);
}

void InquiryRdModelProjectionActive::set(SmartPtr<Session> const& session)
{
    exchangeAndSubscribeDO(session, &mAssignedSession, this, &InquiryRdModelProjectionActive::onSessionChange);
}

void InquiryRdModelProjectionActive::set(SmartPtr<InquiryDescription> const& description)
{
    exchangeAndSubscribeDO(description, &mDescription, this, &InquiryRdModelProjectionActive::notifyChange);
}

// A single chat means the support notes; the chat and the history come through the overload that
// takes the pair.
void InquiryRdModelProjectionActive::set(SmartPtr<Chat> const& notes)
{
    exchangeAndSubscribeDO(notes, &mSupportNotes, this, &InquiryRdModelProjectionActive::onSupportNotesChange);
}

InquiryIdentity InquiryRdModelProjectionActive::identity() const
{
    InquiryIdentity identity;
    if (mInquiry)
        identity.assign(mInquiry->getIdentity());
    return identity;
}

// The order of the checks decides: erased hides the request from everybody, then a support case is
// open to every user. What remains, such as a session with reason 4, is shown only to the
// supporter it is reserved for and to its clients. An empty user fails both of those last tests.
bool InquiryRdModelProjectionActive::inquiryCanBeLookedAtByUser(SmartPtr<User> const& user) const
{
    if (isErased())
        return false;
    if (reasonOfCreationIsAnSupportCase())
        return true;
    SmartPtr<Supporter> const supporter = hx::smart_ptr::dynamic_pointer_cast<Supporter>(user);
    return (supporter && isReservedSupporter(supporter)) || isClientOfInquiry(user);
}

UserIdentity InquiryRdModelProjectionActive::assignedClientIdentity() const
{
    return mInquiry ? mInquiry->assignedClient() : UserIdentity();
}

bool InquiryRdModelProjectionActive::isAssignedClient(SmartPtr<LoggedOnUser> const& user) const
{
    UserIdentity const client = assignedClientIdentity();
    // The empty check keeps a user without an identity from matching a request without a client.
    return user && !client.empty() && client == user->userIdentity();
}

bool InquiryRdModelProjectionActive::isClientOfInquiry(SmartPtr<User> const& user) const
{
    return mInquiry && user && mInquiry->isClientOfInquiry(user);
}

bool InquiryRdModelProjectionActive::hasAssignedSupporter() const
{
    return mInquiry && mInquiry->isAssigned();
}

std::string InquiryRdModelProjectionActive::assignedSupporterDisplayName() const
{
    SmartPtr<OwnerOfInquiryDescription> const owner = mInquiry ? mInquiry->assignedSupporter() : nullptr;
    return owner ? owner->displayName() : std::string();
}

bool InquiryRdModelProjectionActive::isAssignedSupporter(SmartPtr<Supporter> const& supporter) const
{
    return mInquiry && supporter && mInquiry->isAssignedTo(supporter);
}

bool InquiryRdModelProjectionActive::isAssignedSupporterIdentity(SmartPtr<Supporter> const& supporter) const
{
    SmartPtr<OwnerOfInquiryDescription> const owner = mInquiry ? mInquiry->assignedSupporter() : nullptr;
    return owner && supporter && owner->userIdentity() == supporter->userIdentity();
}

bool InquiryRdModelProjectionActive::hasLastAssignedSupporter() const
{
    return mInquiry && mInquiry->hasLastAssignedSupporter();
}

SessionIdentity InquiryRdModelProjectionActive::assignedSessionIdentity() const
{
    return mInquiry ? SessionIdentity(mInquiry->assignedSession()) : SessionIdentity();
}

bool InquiryRdModelProjectionActive::isMySelfInteresstedInChat(SmartPtr<User> const& user) const
{
    if (isErased() || isFinished())
        return false;
    // Any participant of the running session follows the chat, supporter or not. Everyone else
    // must be the assigned supporter: the cast gives an empty pointer for other users, and
    // isAssignedSupporter() answers false to that.
    if (isWithActiveRemoteAccess()) {
        SmartPtr<Session> const session = assignedSession();
        if (session && session->isSessionParticipant(user))
            return true;
    }
    return isAssignedSupporter(hx::smart_ptr::dynamic_pointer_cast<Supporter>(user));
}

Identity InquiryRdModelProjectionActive::inquiryDescriptionIdentity() const
{
    return mInquiry ? Identity(mInquiry->descriptionIdentity()) : Identity();
}

// Reads the bound description, not the copy from copyInquiry(), so a new text is visible before
// the next refresh.
std::string InquiryRdModelProjectionActive::descriptionContent() const
{
    return mDescription ? mDescription->description() : std::string();
}

bool InquiryRdModelProjectionActive::isConnectedToServer() const
{
    uint32_t const inSync = ServerDO::DataReceived | ServerDO::Subscribed;
    // Both bits must be set, hence the comparison with the whole mask: a request that has its data
    // but is not yet subscribed does not count as connected.
    return mInquiry && (mInquiry->syncState() & inSync) == inSync;
}

ChatIdentity InquiryRdModelProjectionActive::identityOf(SmartPtr<Chat> const& chat)
{
    return chat ? ChatIdentity(chat->getIdentity()) : ChatIdentity();
}

ChatRecord InquiryRdModelProjectionActive::recordOf(SmartPtr<Chat> const& chat)
{
    return chat ? chat->getChatRecord() : ChatRecord();
}

std::vector<SmartPtr<Posting>> InquiryRdModelProjectionActive::assignedChatPostingsSince(std::size_t& known) const
{
    if (!mAssignedChat) {
        // Starting over at zero lets a chat bound later be read from its first posting; a count of
        // 7 left from the old chat would hide the first seven of the new one.
        known = 0;
        return {};
    }
    return mAssignedChat->postingsSince(known);
}

// False also without a bound request, so false alone does not prove that a supporter was ever
// assigned.
bool InquiryRdModelProjectionActive::isNew() const
{
    return mInquiry && !mInquiry->wasOrIsAssigned();
}

} // namespace application::dm
