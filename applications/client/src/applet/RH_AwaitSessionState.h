// RH_AwaitSessionState: the remote host at rest. No main window (entry drops it), only the tray,
// which the state makes once, shows on every entry and hides when the state goes at the end of the
// program. While active it follows this computer's support-request membership and posts
// ENTER_INQUIRY_EVENT (1002) with the member and the request as soon as the logged-on user is the
// member of an active request; the machine takes the first such event into the session.
//
// States: inactive -> onEntry (window dropped, tray shown, membership followed, one check queued)
// -> active (every membership change checks again) -> onExit (membership let go) -> inactive.
// A check that arrives after the exit does nothing.
//
// Made by the UI root, owned by the machine; main thread only (checked in debug builds).
#pragma once

#include "applet/MainViewAccess.h"
#include "events/AppState.h"

#include "delegate/SmartPtr.h"

#include <functional>
#include <memory>

class RH_Tray;

namespace application::dm {
class LocalComputerInquiryImpl;
} // namespace application::dm

class RH_AwaitSessionState : public application::AppState {
public:
    static RH_AwaitSessionState* createAndAddTo(application::AppStateMachine& machine,
        application::service::DO_Repository& repository, MainViewDestroyer const& destroyMainView);
    ~RH_AwaitSessionState() override;

    // Posts 1002 when the logged-on user is this computer's member of an active request.
    void tryOpenInquiry();

    RH_Tray* tray() const { return mTray.get(); }

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    RH_AwaitSessionState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
        MainViewDestroyer const& destroyMainView);

    std::shared_ptr<RH_Tray> mTray;
    SmartPtr<application::dm::LocalComputerInquiryImpl> mMembership;
    MainViewDestroyer mDestroyMainView;
};
