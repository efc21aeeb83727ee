// AdHoc_WaitingState: the customer module's state while the person's support request waits for a
// supporter. Entered by ENTER_WAIT_FOR_SUPPORTER_EVENT (user, request), it takes the request from
// this computer's membership, not from the event. Is the request open and the logged-on user a
// client of it, the waiting view goes into the main window (settings button hidden), the tray of a
// running request shows and the window comes to the front; otherwise CANCEL_EVENT at once. Each
// change of the request is checked: a supporter assigned posts ENTER_INQUIRY_EVENT, a request that
// ended or dropped the user CANCEL_EVENT.
//
// States: outside -> entry (view, tray and request held, or CANCEL_EVENT without them) -> exit
// (view dropped unhidden, tray hidden and dropped, request let go; the main window untouched). The
// user of the last stay stays held until the next entry. From its first exit on the state's
// endpoint only posts. The machine owns the state. Main thread (checked in debug
// builds).
#pragma once

#include "applet/MainViewAccess.h"

#include "events/AppState.h"

#include "delegate/SmartPtr.h"

#include <memory>

class AdHoc_Tray;
class WaitingView;

namespace application::dm {
class InquiryRdModelProjection;
class LoggedOnUser;
} // namespace application::dm

class AdHoc_WaitingState : public application::AppState {
public:
    static AdHoc_WaitingState* createAndAddTo(application::AppStateMachine& machine,
        application::service::DO_Repository& repository, MainViewGetter const& mainView);

    AdHoc_WaitingState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
        MainViewGetter const& mainView);
    ~AdHoc_WaitingState() override;

    // The request is held and open, and the logged-on user is a client of it.
    bool withinActiveInquiry() const;

    std::shared_ptr<WaitingView> const& waitingView() const { return mWaitingView; }
    std::shared_ptr<AdHoc_Tray> const& tray() const { return mTray; }

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    void createAndShowViews(SmartPtr<application::dm::LoggedOnUser> const& user,
        SmartPtr<application::dm::InquiryRdModelProjection> const& inquiry);
    void verifyInquiry();
    void ignore() { }

    std::shared_ptr<WaitingView> mWaitingView;
    std::shared_ptr<AdHoc_Tray> mTray;
    SmartPtr<application::dm::LoggedOnUser> mUser;
    SmartPtr<application::dm::InquiryRdModelProjection> mInquiry;
    MainViewGetter mMainView;
};
