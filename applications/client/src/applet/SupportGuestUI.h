// SupportGuestUI: the root of the client's interactive user interface, in both roles. It owns the
// application state machine with every state of both roles and wires the transitions of the role
// the process privilege selects (the remote host for 2 and 3, the customer module otherwise); it
// owns the main window on the states' behalf, decides for the decision states, offers the running
// instance's remote interface or hands a later start over to it, and ends the program with hx_Quit
// when the machine reaches its final state.
//
// Made by the start template on the main thread, bound to it, and used there only; answers of
// other threads are posted there. It ends the machine and its states before it lets the main
// window go: the states hold views that live in that window.
#pragma once

#include "applet/RunningInstanceLink.h"
#include "events/DecisionState.h"

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "policies/CallPolicy.h"

#include <memory>
#include <string>

class AdHoc_InquiryEndState;
class AdHoc_RemoteAccessState;
class AdHoc_StartScreenState;
class AdHoc_WaitingState;
class CheckServerChangeState;
class EndScreenState;
class MainView;
class QFinalState;
class RH_AwaitSessionState;
class RH_InquiryEndState;
class RH_StartScreenState;
class RH_SupportSessionState;
class RH_WaitingState;
class ShowNotConfirmedInquiryAbstractsState;
class SwitchProductVersionState;
class WorkspaceWatcherWrapper;

namespace application {
class AppStateMachine;
} // namespace application
namespace application::service {
class DO_Repository;
} // namespace application::service
namespace hx {
class commandLineInterface;
} // namespace hx
namespace service {
class ProcessRightToLifeObserver;
} // namespace service

class SupportGuestUI : public hx::delegate::CallBack, public hx::SingleThreadPolicy {
public:
    using PostFunction = application::DecisionState::PostFunction;

    SupportGuestUI(application::service::DO_Repository* repository,
        std::shared_ptr<::service::ProcessRightToLifeObserver> const& observer, hx::commandLineInterface* commandLine);
    SupportGuestUI(SupportGuestUI const&) = delete;
    SupportGuestUI& operator=(SupportGuestUI const&) = delete;
    ~SupportGuestUI() override;

    // Sets the machine going; it enters its initial state from the event loop.
    void start();
    application::AppStateMachine* states() const { return mStateMachine; }

    // The main window, empty while no state needs one.
    std::shared_ptr<MainView> mainView() const;
    // Replaces the main window by a new one; the old one goes once no state holds it.
    void createNewMainView();
    void destroyMainView();

    // Emits the machine's event bus at once, on this thread.
    void post2EventBus(application::AppEventPtr const& event);
    // UI_RESTORE (1018); the success callback, when set, gets the empty message.
    void restoreUI(RemoteAnswer const& success, RemoteFailure const& failure);
    // CONNECT_TO_EVENT (1006) carrying the ID; the success callback, when set, gets the empty message.
    void enterConnectID(std::string const& connectId, RemoteAnswer const& success, RemoteFailure const& failure);
    // UI_RESTORE when none of our windows is active.
    void applicationHasBeenActivated();
    void onQuitRequestFromStateMachine();
    // The login session ends: LOST_RIGHT_TO_LIFE (1007), on this thread whichever thread tells it.
    void onLeaveWindowsSession();

    // The decision states' functions.
    void findInitialUI_State(PostFunction const& post);
    void checkForAndInstallUpdates(PostFunction const& post);
    void decideToLeaveApplication(PostFunction const& post);
    void stop_RKF_Service(PostFunction const& post);

    void createRemoteInterface();
    // Blocks for at most about two seconds.
    void tryBringRunningInstanceToFront();
    void trySilentObtainRootRights();

private:
    void createStates();
    void createStateMachineForAdHocGuest();
    void createStateMachineForRemoteHost();
    void finishMachine();
    void postLostRightToLife();
    bool isRemoteHost() const;

    application::service::DO_Repository* mRepository;
    hx::commandLineInterface* mCommandLine;
    application::AppStateMachine* mStateMachine;
    std::shared_ptr<::service::ProcessRightToLifeObserver> mRightToLife;

    AdHoc_StartScreenState* mAdHocStartScreen = nullptr;
    AdHoc_RemoteAccessState* mAdHocRemoteAccess = nullptr;
    AdHoc_InquiryEndState* mAdHocInquiryEnd = nullptr;
    AdHoc_WaitingState* mAdHocWaiting = nullptr;
    ShowNotConfirmedInquiryAbstractsState* mKeptSummaries = nullptr;
    RH_StartScreenState* mRhStartScreen = nullptr;
    RH_SupportSessionState* mRhSupportSession = nullptr;
    RH_InquiryEndState* mRhInquiryEnd = nullptr;
    RH_AwaitSessionState* mRhAwaitSession = nullptr;
    RH_WaitingState* mRhWaiting = nullptr;
    EndScreenState* mEndScreen = nullptr;
    application::DecisionState* mFindInitialUiState = nullptr;
    application::DecisionState* mCheckForAndInstallUpdates = nullptr;
    application::DecisionState* mDecideToLeaveApplication = nullptr;
    application::DecisionState* mStopRkfService = nullptr;
    SwitchProductVersionState* mSwitchProductVersion = nullptr;
    CheckServerChangeState* mCheckServerChange = nullptr;
    QFinalState* mFinalState = nullptr;

    std::shared_ptr<MainView> mMainView;
    WorkspaceWatcherWrapper* mWorkspaceWatcher = nullptr;
};
