// RH_InquiryEndState: passed once after every session of the remote host. Entered with
// LEAVE_SESSION_EVENT (1005) and the session's summary. A summary worth showing (every support
// case; a remote-host access session only when its chat holds a record) is kept among the
// unconfirmed ones and shown in a summary window of its own, which outlives the state and
// confirms exactly that summary when closed. Then it posts RH_SESSION_DONE_EVENT (1013) for a
// remote-host access session, ADHOC_SESSION_DONE_EVENT (1014) for any other, and the machine
// goes back to rest.
//
// Keeps nothing between visits. Made by the UI root, owned by the machine; main thread only
// (checked in debug builds).
#pragma once

#include "applet/MainViewAccess.h"
#include "events/AppState.h"

#include "delegate/SmartPtr.h"

#include <functional>
#include <memory>

namespace application::dm {
class InquiryAbstractValue;
} // namespace application::dm

class RH_InquiryEndState : public application::AppState {
public:
    // The summary window needs no main window: the getter is taken for the UI root's sake only.
    static RH_InquiryEndState* createAndAddTo(
        application::AppStateMachine& machine, application::service::DO_Repository& repository, MainViewGetter const&);

    // Keeps and shows the summary when it is to be shown.
    void tryShowAbstract(SmartPtr<application::dm::InquiryAbstractValue> const& abstract);
    void createAndShowViews(
        SmartPtr<application::dm::InquiryAbstractValue> const& abstract, std::function<void()> const& confirm);

protected:
    void onEntry(QEvent* event) override;

private:
    RH_InquiryEndState(application::AppStateMachine& machine, application::service::DO_Repository& repository);
};
