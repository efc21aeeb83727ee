// RH_WaitingState: the remote host's main window shows the waiting view while a support request of
// the logged-on user waits for a supporter. Entered with ENTER_WAIT_FOR_SUPPORTER_EVENT (1003),
// whose first value is the user; the request is this computer's current one, not the event's.
// While active it follows that request: ENTER_INQUIRY_EVENT (1002) once a supporter is assigned,
// CANCEL_EVENT (1015) once the request is finished, erased or no longer lists the user; a request
// only reserved keeps it waiting. With no current request at entry it posts CANCEL_EVENT at once
// and shows and follows nothing: the request announced by the event went away meanwhile.
//
// States: inactive -> onEntry (request followed, view shown, one check queued) -> active ->
// onExit (request let go, view destroyed) -> inactive. A check after the exit does nothing.
//
// Made by the UI root, owned by the machine; main thread only (checked in debug builds).
#pragma once

#include "applet/MainViewAccess.h"
#include "events/AppState.h"

#include "delegate/SmartPtr.h"

#include <functional>
#include <memory>

class WaitingView;

namespace application::dm {
class InquiryRdModelProjection;
class LoggedOnUser;
} // namespace application::dm

class RH_WaitingState : public application::AppState {
public:
    static RH_WaitingState* createAndAddTo(application::AppStateMachine& machine,
        application::service::DO_Repository& repository, MainViewGetter const& mainView);
    ~RH_WaitingState() override;

    void createAndShowViews(SmartPtr<application::dm::LoggedOnUser> const& user,
        SmartPtr<application::dm::InquiryRdModelProjection> const& request);
    // Posts 1002 or 1015 as the held request tells; nothing while it waits.
    void verifyInquiry();
    // The change handler of a let-go request.
    void ignore() { }

    WaitingView* waitingView() const { return mWaitingView.get(); }

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    RH_WaitingState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
        MainViewGetter const& mainView);

    std::shared_ptr<WaitingView> mWaitingView;
    SmartPtr<application::dm::LoggedOnUser> mUser;
    SmartPtr<application::dm::InquiryRdModelProjection> mRequest;
    MainViewGetter mMainView;
};
