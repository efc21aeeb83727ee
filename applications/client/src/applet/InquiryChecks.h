// The questions every state of both roles asks before it moves on: whether the person logged on
// here is this computer's member of an active support request, whether a held request is still
// one this person takes part in, and whether the member waits for a supporter or enters the
// session. The console user, who may be the member where nobody is logged on, never counts: a
// session for the console would show this person's windows to nobody.
//
// Plain functions over the domain objects; main thread, where those objects live.
#pragma once

#include "delegate/SmartPtr.h"
#include "events/AppEvent.h"

namespace application::dm {
class InquiryRdModelProjection;
class LocalComputerInquiryImpl;
class LoggedOnUser;
} // namespace application::dm

struct InquiryChecks {
    // The member of this computer in an active request (neither finished nor erased) when that
    // member is the logged-on user; empty otherwise.
    static SmartPtr<application::dm::LoggedOnUser> loggedOnMember(
        SmartPtr<application::dm::LocalComputerInquiryImpl> const& membership);
    // The request is held, neither finished nor erased, and lists `user`, the logged-on user, as a
    // client.
    static bool isValidFor(SmartPtr<application::dm::InquiryRdModelProjection> const& request,
        SmartPtr<application::dm::LoggedOnUser> const& user);
    // What a start screen posts for the member of an open request: ENTER_WAIT_FOR_SUPPORTER_EVENT
    // while it is unclaimed or reserved (a reservation waits even where a session is assigned),
    // ENTER_INQUIRY_EVENT once it has a session or a supporter; nothing, logged, in any other
    // state.
    static application::AppEventPtr waitOrSession(SmartPtr<application::dm::LoggedOnUser> const& member,
        SmartPtr<application::dm::InquiryRdModelProjection> const& request);
};
