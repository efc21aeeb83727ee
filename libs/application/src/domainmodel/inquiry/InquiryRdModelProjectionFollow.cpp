// How the active read model follows its request: the objects the request names are looked up again
// when they differ from the bound ones, and the bound objects' changes reach the read model's
// signals. Without a facade (a read model made by hand) nothing is looked up; bindings the request
// no longer names are still emptied.
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"

#include <functional>

namespace application::dm {

namespace {

// A look-up's result callback over a binding's: the found object as a T, or, when it is of
// another class, the binding's failure with sl_WrongType. The identities followed come from the
// request, which any holder may write.
template <class T, class Found>
std::function<void(Found const&)> followedAs(
    std::function<void(SmartPtr<T>)> const& bind, DO_Binder::OnFailure const& failed)
{
    return [bind, failed](Found const& found) {
        if (SmartPtr<T> const typed = hx::smart_ptr::dynamic_pointer_cast<T>(found))
            bind(typed);
        else
            failed(hx::sl_WrongType);
    };
}

// The user bound under `bound` is the one at `identity`.
template <class T> bool boundIs(SmartPtr<T> const& bound, UserIdentity const& identity)
{
    return bound && bound->userIdentity() == identity;
}

} // namespace

void InquiryRdModelProjectionActive::onInquiryChange()
{
    checkThread("InquiryRdModelProjectionActive::onInquiryChange");
    if (!mInquiry)
        return;
    followAssignedSupporter();
    followLastAssignedSupporter();
    followClient();
    followSession();
    followDescription();
    if (copyInquiry())
        notifyChange();
}

void InquiryRdModelProjectionActive::followAssignedSupporter()
{
    using Self = InquiryRdModelProjectionActive;
    SmartPtr<OwnerOfInquiryDescription> const owner = mInquiry->assignedSupporter();
    if (!owner) {
        clearAndUnsubscribeDO(hx::NoError, &mAssignedSupporter, this, &Self::onSupporterChange);
        return;
    }
    UserIdentity const identity = owner->userIdentity();
    if (boundIs(mAssignedSupporter, identity) || !repository())
        return;
    DO_Binder::OnFailure const failed = bindClearAndUnsubscribeDO(&mAssignedSupporter, this, &Self::onSupporterChange);
    repository()->findUser(identity,
        followedAs<Supporter, SmartPtr<User>>(
            bindExchangeAndSubscribeDO(&mAssignedSupporter, this, &Self::onSupporterChange), failed),
        failed);
}

void InquiryRdModelProjectionActive::followLastAssignedSupporter()
{
    using Self = InquiryRdModelProjectionActive;
    SmartPtr<OwnerOfInquiryDescription> const owner = mInquiry->lastAssignedSupporter();
    // A request that no longer names one keeps the one bound.
    if (!owner)
        return;
    UserIdentity const identity = owner->userIdentity();
    if (boundIs(mLastAssignedSupporter, identity) || !repository())
        return;
    DO_Binder::OnFailure const failed = bindClearDO(&mLastAssignedSupporter, this, &Self::onDummyChanger);
    repository()->findUser(identity,
        followedAs<Supporter, SmartPtr<User>>(bindSetDO(&mLastAssignedSupporter, this, &Self::onDummyChanger), failed),
        failed);
}

void InquiryRdModelProjectionActive::followClient()
{
    using Self = InquiryRdModelProjectionActive;
    UserIdentity const identity = mInquiry->assignedClient();
    if (identity.empty()) {
        clearAndUnsubscribeDO(hx::NoError, &mAssignedClient, this, &Self::onClientChange);
        return;
    }
    if (boundIs(mAssignedClient, identity) || !repository())
        return;
    DO_Binder::OnFailure const failed = bindClearAndUnsubscribeDO(&mAssignedClient, this, &Self::onClientChange);
    repository()->findUser(identity,
        followedAs<LoggedOnUser, SmartPtr<User>>(
            bindExchangeAndSubscribeDO(&mAssignedClient, this, &Self::onClientChange), failed),
        failed);
}

void InquiryRdModelProjectionActive::followSession()
{
    using Self = InquiryRdModelProjectionActive;
    std::string const address = mInquiry->assignedSession();
    if (address.empty()) {
        clearAndUnsubscribeDO(hx::NoError, &mAssignedSession, this, &Self::onSessionChange);
        return;
    }
    if ((mAssignedSession && mAssignedSession->getAddr() == address) || !repository())
        return;
    DO_Binder::OnFailure const failed = bindClearAndUnsubscribeDO(&mAssignedSession, this, &Self::onSessionChange);
    repository()->findSessionOf(mInquiry,
        followedAs<Session, SmartPtr<DomainObject>>(
            bindExchangeAndSubscribeDO(&mAssignedSession, this, &Self::onSessionChange), failed),
        failed);
}

void InquiryRdModelProjectionActive::followDescription()
{
    using Self = InquiryRdModelProjectionActive;
    Identity const identity = inquiryDescriptionIdentity();
    if (identity.empty()) {
        clearAndUnsubscribeDO(hx::NoError, &mDescription, this, &Self::notifyChange);
        return;
    }
    if ((mDescription && mDescription->getIdentity() == identity) || !repository())
        return;
    // A key naming another kind of object is not looked up: the store may hold there what no
    // server object of this program reads.
    if (identity.type() != InquiryDescription::type()) {
        clearAndUnsubscribeDO(hx::sl_WrongType, &mDescription, this, &Self::notifyChange);
        return;
    }
    DO_Binder::OnFailure const failed = bindClearAndUnsubscribeDO(&mDescription, this, &Self::notifyChange);
    repository()->findOnServer(identity,
        followedAs<InquiryDescription, SmartPtr<DomainObject>>(
            bindExchangeAndSubscribeDO(&mDescription, this, &Self::notifyChange), failed),
        failed);
}

void InquiryRdModelProjectionActive::onSupporterChange()
{
    supporterChangedEvent()(mAssignedSupporter);
    notifyChange();
}

void InquiryRdModelProjectionActive::onClientChange()
{
    clientChangedEvent()(mAssignedClient);
    notifyChange();
}

void InquiryRdModelProjectionActive::onSessionChange()
{
    sessionChangedEvent()(mAssignedSession);
    followSessionChat();
    notifyChange();
}

void InquiryRdModelProjectionActive::followSessionChat()
{
    using Self = InquiryRdModelProjectionActive;
    // A session that keeps no chat names none to find.
    std::string const chat = mAssignedSession ? mAssignedSession->sessionChatIdentity() : std::string();
    if (chat.empty() || !repository()) {
        clearDO(hx::NoError, &mAssignedSessionChat, this, &Self::onDummyChanger);
        return;
    }
    // The session changes often (meter, presenter): the chat it names, once bound, is not looked
    // up again.
    if (mAssignedSessionChat && mAssignedSessionChat->getIdentity() == chat)
        return;
    DO_Binder::OnFailure const failed = bindClearDO(&mAssignedSessionChat, this, &Self::onDummyChanger);
    repository()->findChat(Identity(chat),
        followedAs<Chat, SmartPtr<DomainObject>>(bindSetDO(&mAssignedSessionChat, this, &Self::onDummyChanger), failed),
        failed);
}

void InquiryRdModelProjectionActive::onChatChange()
{
    chatChangedEvent()(mAssignedChat);
}

void InquiryRdModelProjectionActive::onHistoryChange()
{
    historyChangedEvent()(mAssignedHistory);
}

void InquiryRdModelProjectionActive::onSupportNotesChange()
{
    notesChangedEvent()(mSupportNotes);
    notifyChange();
}

} // namespace application::dm
