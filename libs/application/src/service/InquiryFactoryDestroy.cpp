// The removal of a support request with everything it points to.
#include "service/InquiryFactory.h"

#include "delegate/SyncCallbacks.h"
#include "delegate/Task.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/session/Chat.h"

namespace application::service {

namespace {
dm::IdentitiesBase<dm::Identity> single(dm::Identity const& identity)
{
    dm::IdentitiesBase<dm::Identity> identities;
    identities.add(identity);
    return identities;
}
} // namespace

void InquiryFactory::destroy(
    SmartPtr<dm::Inquiry> const& inquiry, DO_Repository::OnDone const& onDone, OnError const& onError)
{
    checkThread("InquiryFactory::destroy");
    inquiry->unassignSupporter();
    SmartPtr<hx::delegate::SyncCallbacks> const joiner(new hx::delegate::SyncCallbacks(
        [onDone] {
            if (onDone)
                onDone();
        },
        [onError](hx::ErrorID error) {
            if (onError)
                onError(error);
        }));
    // An identity the request names under another class than expected is refused after the call,
    // as the repository answers; an empty one is the repository's to reject.
    auto const named = [this, &joiner](std::string const& stored, std::string const& type) {
        dm::Identity const identity(stored);
        if (identity.empty() || identity.type() == type)
            return true;
        getThreadObj()->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
            new hx::delegate::FunctionTask([refuse = joiner->bindErrorOnly()] { refuse(hx::sl_WrongType); })));
        return false;
    };
    // The session's address names its class itself; the look-up checks it.
    mFacade->destroySessionByIdentity(
        dm::SessionIdentity(inquiry->assignedSession()), joiner->bindSuccess(), joiner->bindError());
    for (std::string const& chat : { inquiry->chatIdentity(), inquiry->historyIdentity(), inquiry->notesIdentity() })
        if (named(chat, dm::Chat::type()))
            mFacade->destroyChatByIdentity(dm::ChatIdentity(chat), joiner->bindSuccess(), joiner->bindError());
    mFacade->removeServerDOs(single(dm::Identity(inquiry->getIdentity())), joiner->bindSuccess(), joiner->bindError());
    std::string const description = inquiry->descriptionIdentity();
    if (named(description, dm::InquiryDescription::type()))
        mFacade->removeServerDOs(single(dm::Identity(description)), joiner->bindSuccess(), joiner->bindError());
    joiner->triggerUpdate();
}

} // namespace application::service
