// The two questions the remote host's states ask before they move on: whether the person logged
// on here is this computer's member of an active support request, and whether a held request is
// still one this person takes part in. The console user, who may be the member where nobody is
// logged on, never counts: a session for the console would show this person's windows to nobody.
//
// Plain functions over the domain objects; main thread, where those objects live.
#pragma once

#include "delegate/SmartPtr.h"

namespace application::dm {
class InquiryRdModelProjection;
class LocalComputerInquiryImpl;
class LoggedOnUser;
} // namespace application::dm

struct RH_InquiryChecks {
    // The member of this computer in an active request (neither finished nor erased) when that
    // member is the logged-on user; empty otherwise.
    static SmartPtr<application::dm::LoggedOnUser> loggedOnMember(
        SmartPtr<application::dm::LocalComputerInquiryImpl> const& membership);
    // The request is held, neither finished nor erased, and lists `user`, the logged-on user, as a
    // client.
    static bool isValidFor(SmartPtr<application::dm::InquiryRdModelProjection> const& request,
        SmartPtr<application::dm::LoggedOnUser> const& user);
};
