/*
 * Compares the user's identity with each participant's, the owner among them, and stops at the
 * first match.
 */
#include "presentation/UI/ChatSessionParticipant.h"

#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/User.h"

bool isSessionParticipant(
    SmartPtr<application::dm::Session> const& session, SmartPtr<application::dm::User> const& user)
{
    // A null session, or one of another implementation, leaves `impl` null and counts as no match.
    auto const* impl = dynamic_cast<application::dm::SessionImpl const*>(session.get());
    if (!impl || !user)
        return false;
    application::dm::UserIdentity const identity = user->userIdentity();
    for (application::dm::SessionImpl::Description const& participant : impl->participantsWithOwner())
        if (participant && participant->isSameUser(identity))
            return true;
    return false;
}
