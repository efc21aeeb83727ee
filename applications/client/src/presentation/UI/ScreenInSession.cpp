/*
 * Reads a request's assigned session into three flags and keeps nothing itself. The session counts
 * only while the request's remote access is active.
 */
#include "presentation/UI/ScreenInSession.h"

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/User.h"

ScreenInSession ScreenInSession::of(SmartPtr<application::dm::InquiryRdModelProjection> const& request,
    SmartPtr<application::dm::LoggedOnUser> const& user)
{
    ScreenInSession screen;
    SmartPtr<application::dm::Session> const session
        = request && request->isWithActiveRemoteAccess() ? request->assignedSession() : nullptr;
    if (!session)
        return screen;
    screen.presenting = session->isCurrentPresentingParticipant(user);
    // Depends on presenting: while another participant presents, this stays false even if someone
    // is steering.
    screen.controlled = screen.presenting && session->currentControlingParticipant() != nullptr;
    screen.recording = showsRecording(session.get());
    return screen;
}

bool ScreenInSession::showsRecording(application::dm::Session const* session)
{
    // The cast of null gives null, so no session, like a session of another kind, counts as not
    // recorded.
    auto const* recorded = dynamic_cast<application::dm::SessionImpl const*>(session);
    return recorded && recorded->isRecording() && !recorded->isPauseRecording() && !recorded->isRecordingHidden();
}
