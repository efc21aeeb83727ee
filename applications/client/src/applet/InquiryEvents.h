// The payload forms of the application events that carry a support request between the states:
// entering a request whose supporter is there (1002), waiting for one (1003), both with the
// logged-on user and the request's read model, and leaving a session with its abstract (1005).
// Posters create exactly these forms and receivers cast to them; nothing checks it.
#pragma once

#include "delegate/SmartPtr.h"
#include "events/AppEvent.h"

namespace application::dm {
class InquiryAbstractValue;
class InquiryRdModelProjection;
class LoggedOnUser;
} // namespace application::dm

using EnterInquiryEvent = application::AppEvent<application::ENTER_INQUIRY_EVENT,
    SmartPtr<application::dm::LoggedOnUser>, SmartPtr<application::dm::InquiryRdModelProjection>>;
using EnterWaitForSupporterEvent = application::AppEvent<application::ENTER_WAIT_FOR_SUPPORTER_EVENT,
    SmartPtr<application::dm::LoggedOnUser>, SmartPtr<application::dm::InquiryRdModelProjection>>;
using LeaveSessionEvent
    = application::AppEvent<application::LEAVE_SESSION_EVENT, SmartPtr<application::dm::InquiryAbstractValue>>;
