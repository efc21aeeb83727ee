// What a remote-maintenance session does with this screen, as the customer module's state panel and
// its tray both show it: whether the person here presents it, whether a participant steers it
// while they do, and whether the person sees it recorded. Only a request with an active remote
// access counts; without one, or without a request, all three are false.
//
// A value made from the domain objects on the main thread, where they live.
#pragma once

#include "delegate/SmartPtr.h"

namespace application::dm {
class InquiryRdModelProjection;
class LoggedOnUser;
class Session;
} // namespace application::dm

struct ScreenInSession {
    bool presenting = false;
    bool controlled = false;
    bool recording = false;

    static ScreenInSession of(SmartPtr<application::dm::InquiryRdModelProjection> const& request,
        SmartPtr<application::dm::LoggedOnUser> const& user);
    // A recording that runs, is not paused and is not hidden (which only a running one knows).
    static bool showsRecording(application::dm::Session const* session);
};
