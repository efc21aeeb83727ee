// AdHoc_RemoteAccessState: the customer module's state while a supporter has the person's support
// request, the session running. Entered by ENTER_INQUIRY_EVENT (user, request), it takes the
// request from this computer's membership, puts the in-session view into the main window (settings
// button hidden), shows the tray of a running request and brings the window to the front. Each
// change of the request is checked: a supporter gone without a reservation left posts
// ENTER_WAIT_FOR_SUPPORTER_EVENT; a request that ended, vanished or dropped the user has its
// end-of-session abstract built and posts LEAVE_SESSION_EVENT with it. Neither of the two goes out
// twice in a row within one stay. The session's end page and meter are kept while the request has
// its session: the supporter's removal of them may arrive before the request's end does, and the
// abstract still has them.
//
// A request missing at entry ends the session too: it cannot give an abstract, so
// LEAVE_SESSION_EVENT carries none (the session-end state shows nothing for it).
//
// States: outside -> entry (request followed, view and tray held) -> exit (view dropped unhidden,
// tray hidden and dropped, request let go; the main window untouched). An abstract still being
// built when the state is left belongs to that stay and posts nothing: a later stay, entered again
// from waiting, must not end with the earlier one's abstract. From its first exit on the state's
// endpoint only posts. The machine owns the state. Main thread (checked in debug
// builds).
#pragma once

#include "applet/KeptSession.h"
#include "applet/MainViewAccess.h"

#include "events/AppState.h"

#include "delegate/SmartPtr.h"

#include <memory>

class AdHoc_Tray;
class InRemoteAccessView;

namespace application::dm {
class InquiryRdModelProjection;
class LoggedOnUser;
} // namespace application::dm

class AdHoc_RemoteAccessState : public application::AppState {
public:
    static AdHoc_RemoteAccessState* createAndAddTo(application::AppStateMachine& machine,
        application::service::DO_Repository& repository, MainViewGetter const& mainView);

    AdHoc_RemoteAccessState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
        MainViewGetter const& mainView);
    ~AdHoc_RemoteAccessState() override;

    // The request is held and open, and the logged-on user is a client of it.
    bool withinActiveInquiry() const;
    // No supporter assigned and none the request is still reserved for: what verifyInquiry is left
    // with once an assigned or a lost supporter is ruled out, so it needs no call there.
    bool inquiryHasNoAssignedSupporterYet() const;
    // No supporter assigned, the request still reserved for the last one.
    bool inquiryHasLostAssignedSupporter() const;

    std::shared_ptr<InRemoteAccessView> const& sessionView() const { return mSessionView; }
    std::shared_ptr<AdHoc_Tray> const& tray() const { return mTray; }

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    void createAndShowViews(SmartPtr<application::dm::LoggedOnUser> const& user,
        SmartPtr<application::dm::InquiryRdModelProjection> const& inquiry);
    void verifyInquiry();
    void leaveStateViaWaitForSupporterEvent();
    void leaveStateViaLeaveSessionEvent();
    void postLeaveSessionEvent(SmartPtr<application::dm::InquiryAbstractValue> const& abstract);
    void ignore() { }

    std::shared_ptr<InRemoteAccessView> mSessionView;
    std::shared_ptr<AdHoc_Tray> mTray;
    SmartPtr<application::dm::LoggedOnUser> mUser;
    SmartPtr<application::dm::InquiryRdModelProjection> mInquiry;
    MainViewGetter mMainView;
    KeptSession mKept;
    // The current stay; abstracts of an earlier one, or of a state that is gone, are dropped.
    std::shared_ptr<AdHoc_RemoteAccessState*> mVisit;
};
