// RH_StartScreenState: the remote host's start screen. Every entry makes a new main window and
// puts a fresh start view into it, brings it to the front (UI_RESTORE, 1018), and, when the entry
// came with CONNECT_TO_EVENT (1006), fills the ID it carries into the view. While active it follows
// this computer's support-request membership: once the logged-on user is the member of an active
// request, it posts ENTER_WAIT_FOR_SUPPORTER_EVENT (1003) while the request is unclaimed or
// reserved, ENTER_INQUIRY_EVENT (1002) once a supporter holds it without a reservation.
//
// States: inactive -> onEntry (new window, view, membership followed, one check queued) -> active
// -> onExit (membership let go, view destroyed; the window stays for the next state) -> inactive.
//
// Made by the UI root, owned by the machine; main thread only (checked in debug builds).
#pragma once

#include "applet/MainViewAccess.h"
#include "events/AppState.h"

#include "delegate/SmartPtr.h"

#include <functional>
#include <memory>

class StartView;

namespace hx {
class commandLineInterface;
} // namespace hx

namespace application::dm {
class LocalComputerInquiryImpl;
} // namespace application::dm

class RH_StartScreenState : public application::AppState {
public:
    static RH_StartScreenState* createAndAddTo(application::AppStateMachine& machine,
        application::service::DO_Repository& repository, hx::commandLineInterface* commandLine,
        MainViewGetter const& mainView, MainViewCreator const& createMainView);
    ~RH_StartScreenState() override;

    void setupView();
    // Fills the ID of a CONNECT_TO_EVENT into the start view; any other event changes nothing.
    void tryPresetConnectionToInView(QEvent* event);
    // Posts 1003 or 1002 when the logged-on user is this computer's member of an active request.
    void tryOpenInquiry();

    StartView* startView() const { return mStartView.get(); }

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    RH_StartScreenState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
        hx::commandLineInterface* commandLine, MainViewGetter const& mainView, MainViewCreator const& createMainView);

    std::shared_ptr<StartView> mStartView;
    SmartPtr<application::dm::LocalComputerInquiryImpl> mMembership;
    hx::commandLineInterface* mCommandLine;
    MainViewGetter mMainView;
    MainViewCreator mCreateMainView;
};
