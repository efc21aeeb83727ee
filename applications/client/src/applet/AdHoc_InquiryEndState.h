// AdHoc_InquiryEndState: the customer module's one-step state after a support session. Entered by
// LEAVE_SESSION_EVENT with the session's abstract, it keeps the abstract as not yet confirmed (the
// program then starts once at the next login), opens a summary window for it, and posts DONE_EVENT
// at once. An abstract of a remote-host access without chat, or none at all, opens nothing and is
// not kept. Closing a summary window confirms its abstract and posts QUIT_IF_START_SCREEN_EVENT,
// whichever state is active then.
//
// The summary windows outlive the stay that opened them and delete themselves when closed; each
// confirms its own abstract. The machine owns the state; the confirmations reach it as long as it
// exists. Main thread (checked in debug builds).
#pragma once

#include "applet/MainViewAccess.h"

#include "events/AppState.h"

#include "delegate/SmartPtr.h"
#include "domainmodel/UUID.h"

#include <functional>

namespace application::dm {
class InquiryAbstractValue;
} // namespace application::dm

class AdHoc_InquiryEndState : public application::AppState {
public:
    // The main-view getter is taken for the builder's uniform call; the state needs no main window.
    static AdHoc_InquiryEndState* createAndAddTo(application::AppStateMachine& machine,
        application::service::DO_Repository& repository, MainViewGetter const& mainView);

    AdHoc_InquiryEndState(application::AppStateMachine& machine, application::service::DO_Repository& repository);
    ~AdHoc_InquiryEndState() override;

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    void createAndShowViews(
        SmartPtr<application::dm::InquiryAbstractValue> const& abstract, std::function<void()> const& onConfirm);
    void onClose(application::dm::UUID uuid);
};
