// RH_SupportSessionState: a supporter works on a support request of the logged-on user. Entered
// with ENTER_INQUIRY_EVENT (1002), whose first value is the user; the request is this computer's
// current one, not the event's. Without one it posts CANCEL_EVENT (1015) and shows nothing.
// Otherwise it shows the in-session page in the main window (making and showing a window when the
// resting state dropped it), brings it to the front, and follows the request:
// - no longer valid for the user (finished, erased, the user no client): the summary is made and
//   posted with LEAVE_SESSION_EVENT (1005), once per visit and only if the state posted nothing
//   else meanwhile; it has the session's end page and duration kept while the request had its
//   session, as their removal may arrive before the request's end;
// - valid, no supporter assigned and no reservation for the one assigned last:
//   ENTER_WAIT_FOR_SUPPORTER_EVENT (1003);
// - else the session goes on.
//
// States: inactive -> onEntry -> active -> onExit (request let go, page destroyed, summaries
// still being made dropped) -> inactive.
//
// Made by the UI root, owned by the machine; main thread only (checked in debug builds).
#pragma once

#include "applet/KeptSession.h"
#include "applet/MainViewAccess.h"
#include "events/AppState.h"

#include "delegate/SmartPtr.h"

#include <functional>
#include <memory>

class InRemoteAccessView;

namespace application::dm {
class InquiryAbstractValue;
class InquiryRdModelProjection;
class LoggedOnUser;
} // namespace application::dm

class RH_SupportSessionState : public application::AppState {
public:
    static RH_SupportSessionState* createAndAddTo(application::AppStateMachine& machine,
        application::service::DO_Repository& repository, MainViewGetter const& mainView,
        MainViewCreator const& createMainView);
    ~RH_SupportSessionState() override;

    void createAndShowViews(SmartPtr<application::dm::LoggedOnUser> const& user,
        SmartPtr<application::dm::InquiryRdModelProjection> const& request);
    void leaveStateViaCancel();
    void leaveStateViaLeaveSessionEvent();
    void leaveStateViaWaitForSupporterEvent();
    // Decides from the held request whether the session ends, waits or goes on.
    void verifyInquiry();
    // A finished summary: 1005 when this visit has posted nothing yet.
    void postLeaveSessionEvent(SmartPtr<application::dm::InquiryAbstractValue> const& abstract);

    InRemoteAccessView* remoteAccessView() const { return mRemoteAccessView.get(); }

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    RH_SupportSessionState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
        MainViewGetter const& mainView, MainViewCreator const& createMainView);

    MainViewGetter mMainView;
    MainViewCreator mCreateMainView;
    SmartPtr<application::dm::LoggedOnUser> mUser;
    SmartPtr<application::dm::InquiryRdModelProjection> mRequest;
    std::shared_ptr<InRemoteAccessView> mRemoteAccessView;
    KeptSession mKept;
    // Lives for one visit; a summary finished after the exit finds it gone.
    std::shared_ptr<RH_SupportSessionState*> mVisit;
};
