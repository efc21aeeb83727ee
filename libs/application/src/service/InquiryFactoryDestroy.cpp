// The removal of a support request with everything it points to.
#include "service/InquiryFactory.h"

#include "delegate/SyncCallbacks.h"
#include "delegate/Task.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"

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
    // The session's address names its class itself; the look-up checks it. A request without a
    // session has nothing to remove there: asking would fail the whole destruction.
    dm::SessionIdentity const session(inquiry->assignedSession());
    if (!session.empty())
        objects()->destroySessionByIdentity(session, joiner->bindSuccess(), joiner->bindError());
    // A chat identity of another class is refused by the facade.
    for (std::string const& chat : { inquiry->chatIdentity(), inquiry->historyIdentity(), inquiry->notesIdentity() })
        objects()->destroyChatByIdentity(dm::ChatIdentity(chat), joiner->bindSuccess(), joiner->bindError());
    objects()->removeServerDOs(
        single(dm::Identity(inquiry->getIdentity())), joiner->bindSuccess(), joiner->bindError());
    // A description named under another class is refused after the call, as the repository
    // answers; an empty one is the repository's to reject.
    dm::Identity const description(inquiry->descriptionIdentity());
    if (description.empty() || description.type() == dm::InquiryDescription::type())
        objects()->removeServerDOs(single(description), joiner->bindSuccess(), joiner->bindError());
    else
        getThreadObj()->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
            new hx::delegate::FunctionTask([refuse = joiner->bindErrorOnly()] { refuse(hx::sl_WrongType); })));
    joiner->triggerUpdate();
}

} // namespace application::service
