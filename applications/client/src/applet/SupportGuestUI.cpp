#include "applet/SupportGuestUI.h"

#include "applet/AdHoc_InquiryEndState.h"
#include "applet/AdHoc_RemoteAccessState.h"
#include "applet/AdHoc_StartScreenState.h"
#include "applet/AdHoc_WaitingState.h"
#include "applet/CheckServerChangeState.h"
#include "applet/ClientDecisions.h"
#include "applet/CustomerTransitions.h"
#include "applet/EndScreenState.h"
#include "applet/RH_AwaitSessionState.h"
#include "applet/RH_InquiryEndState.h"
#include "applet/RH_StartScreenState.h"
#include "applet/RH_SupportSessionState.h"
#include "applet/RH_WaitingState.h"
#include "applet/RemoteHostTransitions.h"
#include "applet/ShowNotConfirmedInquiryAbstractsState.h"
#include "applet/SwitchProductVersionState.h"
#include "applet/WorkspaceWatcherWrapper.h"
#include "presentation/UI/MainView.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/ProductRole.h"
#include "events/AppEvent.h"
#include "events/AppStateMachine.h"
#include "events/EventBus.h"
#include "process/ExecuteService.h"
#include "process/IPC_ClientService.h"
#include "process/IPC_ServerService.h"
#include "process/ProcessRightToLifeObserver.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "threading/LogonSession.h"
#include "threading/MessageLoop.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

#include <QApplication>
#include <QFinalState>

namespace {

// Root rights asked for silently at start are waited for this long by the execute service.
constexpr uint32_t cSilentRootRightsWaitMs = 15000;

} // namespace

SupportGuestUI::SupportGuestUI(application::service::DO_Repository* repository,
    std::shared_ptr<::service::ProcessRightToLifeObserver> const& observer, hx::commandLineInterface* commandLine)
    : mRepository(repository)
    , mCommandLine(commandLine)
    , mStateMachine(new application::AppStateMachine())
    , mRightToLife(observer)
{
    if (isRemoteHost())
        createStateMachineForRemoteHost();
    else
        createStateMachineForAdHocGuest();
    hx::MessageLoop::getSingleton()->sessionEndSignal().connect(this, &SupportGuestUI::onLeaveWindowsSession);
    mWorkspaceWatcher = new WorkspaceWatcherWrapper(this);
}

SupportGuestUI::~SupportGuestUI()
{
    disconnect_all();
    // The states first: their views live in the main window.
    delete mStateMachine;
    mStateMachine = nullptr;
    delete mWorkspaceWatcher;
    mWorkspaceWatcher = nullptr;
    mMainView.reset();
    mRightToLife.reset();
}

void SupportGuestUI::start()
{
    checkThread("SupportGuestUI::start");
    mStateMachine->start();
}

bool SupportGuestUI::isRemoteHost() const
{
    SmartPtr<application::dm::ProductRole> const role = mRepository->findLocal<application::dm::ProductRole>();
    return role && tavolux::hasRemoteHostPrivilege(role->privilege());
}

void SupportGuestUI::createStates()
{
    application::AppStateMachine& machine = *mStateMachine;
    application::service::DO_Repository& repository = *mRepository;
    MainViewGetter const getMainView = [this] { return mainView(); };
    MainViewCreator const createMainView = [this] { createNewMainView(); };
    MainViewDestroyer const dropMainView = [this] { destroyMainView(); };
    auto decision = [this](void (SupportGuestUI::*function)(PostFunction const&)) {
        return [this, function](PostFunction const& post) { (this->*function)(post); };
    };

    mCheckServerChange = CheckServerChangeState::createAndAddTo(machine, repository, mCommandLine);
    mAdHocStartScreen
        = AdHoc_StartScreenState::createAndAddTo(machine, repository, mCommandLine, getMainView, createMainView);
    mKeptSummaries = ShowNotConfirmedInquiryAbstractsState::createAndAddTo(machine, repository);
    mAdHocRemoteAccess = AdHoc_RemoteAccessState::createAndAddTo(machine, repository, getMainView);
    mAdHocInquiryEnd = AdHoc_InquiryEndState::createAndAddTo(machine, repository, getMainView);
    mRhStartScreen
        = RH_StartScreenState::createAndAddTo(machine, repository, mCommandLine, getMainView, createMainView);
    mRhSupportSession = RH_SupportSessionState::createAndAddTo(machine, repository, getMainView, createMainView);
    mRhInquiryEnd = RH_InquiryEndState::createAndAddTo(machine, repository, getMainView);
    mEndScreen = EndScreenState::createAndAddTo(machine, repository);
    mRhAwaitSession = RH_AwaitSessionState::createAndAddTo(machine, repository, dropMainView);
    mSwitchProductVersion = SwitchProductVersionState::createAndAddTo(machine, repository, getMainView);
    mAdHocWaiting = AdHoc_WaitingState::createAndAddTo(machine, repository, getMainView);
    mRhWaiting = RH_WaitingState::createAndAddTo(machine, repository, getMainView);
    mFindInitialUiState = application::DecisionState::createAndAddTo(
        "findInitialUI_State", machine, decision(&SupportGuestUI::findInitialUI_State));
    mCheckForAndInstallUpdates = application::DecisionState::createAndAddTo(
        "checkForAndInstallUpdates", machine, decision(&SupportGuestUI::checkForAndInstallUpdates));
    mDecideToLeaveApplication = application::DecisionState::createAndAddTo(
        "decideToLeaveApplication", machine, decision(&SupportGuestUI::decideToLeaveApplication));
    mStopRkfService = application::DecisionState::createAndAddTo(
        "stop_RKF_Service", machine, decision(&SupportGuestUI::stop_RKF_Service));
    mFinalState = new QFinalState();
    machine.addState(mFinalState);
}

void SupportGuestUI::createStateMachineForAdHocGuest()
{
    createStates();
    addCustomerTransitions({ mFindInitialUiState, mCheckServerChange, mKeptSummaries, mAdHocStartScreen, mAdHocWaiting,
        mAdHocRemoteAccess, mAdHocInquiryEnd, mSwitchProductVersion, mEndScreen, mDecideToLeaveApplication,
        mStopRkfService, mCheckForAndInstallUpdates, mFinalState });
    finishMachine();
}

void SupportGuestUI::createStateMachineForRemoteHost()
{
    createStates();
    addRemoteHostTransitions({ mFindInitialUiState, mKeptSummaries, mRhAwaitSession, mRhStartScreen, mRhWaiting,
        mRhSupportSession, mRhInquiryEnd, mSwitchProductVersion, mFinalState });
    finishMachine();
}

void SupportGuestUI::finishMachine()
{
    mStateMachine->setInitialState(mFindInitialUiState);
    // The machine goes before this object does, and its connection with it.
    QObject::connect(
        mStateMachine, &QStateMachine::finished, mStateMachine, [this] { onQuitRequestFromStateMachine(); });
}

std::shared_ptr<MainView> SupportGuestUI::mainView() const
{
    return mMainView;
}

void SupportGuestUI::createNewMainView()
{
    checkThread("SupportGuestUI::createNewMainView");
    mMainView = std::make_shared<MainView>(*mRepository, mStateMachine->eventBus(), mCommandLine);
}

void SupportGuestUI::destroyMainView()
{
    checkThread("SupportGuestUI::destroyMainView");
    mMainView.reset();
}

void SupportGuestUI::post2EventBus(application::AppEventPtr const& event)
{
    checkThread("SupportGuestUI::post2EventBus");
    application::internalPost2EventBus(mStateMachine->eventBus(), event);
}

void SupportGuestUI::restoreUI(RemoteAnswer const& success, RemoteFailure const&)
{
    post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
    if (success)
        success(emptyRemoteAnswer());
}

void SupportGuestUI::enterConnectID(std::string const& connectId, RemoteAnswer const& success, RemoteFailure const&)
{
    post2EventBus(application::AppEvent<application::CONNECT_TO_EVENT, std::string>::create(connectId));
    if (success)
        success(emptyRemoteAnswer());
}

void SupportGuestUI::applicationHasBeenActivated()
{
    if (QApplication::activeWindow() == nullptr)
        restoreUI({}, {});
}

void SupportGuestUI::onQuitRequestFromStateMachine()
{
    hx::MessageLoop::getSingleton()->Stop(hx::hx_Quit);
}

void SupportGuestUI::onLeaveWindowsSession()
{
    HX_LOG(LogProfile) << "onLeaveWindowsSession" << std::endl;
    // The signal comes on whichever thread learnt of the end; the bus and the machine are this
    // thread's. The task is dropped once this object has gone.
    if (isOnBoundThread())
        postLostRightToLife();
    else if (hx::threading::ThreadObj* home = getThreadObj())
        home->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
            hx::delegate::bind_w_args(this, &SupportGuestUI::postLostRightToLife, nullptr, nullptr)));
}

void SupportGuestUI::postLostRightToLife()
{
    post2EventBus(application::AppEvent<application::LOST_RIGHT_TO_LIFE>::create());
}

void SupportGuestUI::findInitialUI_State(PostFunction const& post)
{
    checkThread("SupportGuestUI::findInitialUI_State");
    hx::ErrorID const right = mRightToLife ? mRightToLife->hasRightToLife() : hx::hx_ApplicationAlreadyRunning;
    if (right != hx::NoError) {
        tryBringRunningInstanceToFront();
        post(application::AppEvent<application::LOST_RIGHT_TO_LIFE>::create());
        return;
    }
    createRemoteInterface();
    trySilentObtainRootRights();
    post(application::AppEvent<application::DECISION_NO>::create());
}

void SupportGuestUI::checkForAndInstallUpdates(PostFunction const& post)
{
    checkThread("SupportGuestUI::checkForAndInstallUpdates");
    installFirstUpdate(mRepository->instanceOfPeriodicUpdaterWithCurrentProperties(), post);
}

void SupportGuestUI::decideToLeaveApplication(PostFunction const& post)
{
    checkThread("SupportGuestUI::decideToLeaveApplication");
    decideToLeave(post);
}

void SupportGuestUI::stop_RKF_Service(PostFunction const& post)
{
    checkThread("SupportGuestUI::stop_RKF_Service");
    SmartPtr<::service::ExecuteService> const execute
        = mRepository->serviceRepo()->instance<::service::ExecuteService>();
    stopObtainingRootRights(execute.get(), getThreadObj()->getInfo(), post);
}

void SupportGuestUI::createRemoteInterface()
{
    checkThread("SupportGuestUI::createRemoteInterface");
    SmartPtr<::service::IPC_ServerService> const server
        = mRepository->serviceRepo()->instance<::service::IPC_ServerService>();
    if (!server || !server->endpoint()) {
        HX_LOG(LogError) << "no IPC server for the remote interface: " << hx::hx_NotInitialized << std::endl;
        return;
    }
    EnterConnectIdSignal enterConnectId;
    enterConnectId.connect(this, &SupportGuestUI::enterConnectID, getThreadObj()->getInfo());
    RestoreUiSignal restore;
    restore.connect(this, &SupportGuestUI::restoreUI, getThreadObj()->getInfo());
    registerRemoteInterface(server->endpoint()->rcv(), enterConnectId, restore);
}

void SupportGuestUI::tryBringRunningInstanceToFront()
{
    checkThread("SupportGuestUI::tryBringRunningInstanceToFront");
    SmartPtr<::service::IPC_ClientService> const client
        = mRepository->serviceRepo()->instance<::service::IPC_ClientService>();
    tavolux::PrivilegeOfProcess const target = mRightToLife
        ? handOverTarget(mRightToLife->runningInstances(hx::threading::CurrentSessionId))
        : tavolux::UNDEFINED_PRIVILEGE_MODE;
    if (!client || target == tavolux::UNDEFINED_PRIVILEGE_MODE) {
        HX_LOG(LogInfo) << "no running instance to hand over to" << std::endl;
        return;
    }
    SmartPtr<application::dm::Configuration> const configuration
        = mRepository->instance<application::dm::Configuration>();
    std::string const connectId = configuration ? configuration->getDefaultConnectId() : std::string();
    HandOverOutcome const outcome = handOverToRunningInstance(*client, target, connectId);
    HX_LOG(LogInfo) << "handed over to the instance of privilege " << target << ": "
                    << (outcome.connected ? "connected" : "not connected") << ", " << outcome.answers << " answers"
                    << std::endl;
}

void SupportGuestUI::trySilentObtainRootRights()
{
    checkThread("SupportGuestUI::trySilentObtainRootRights");
    if (!hx::threading::isElevated())
        return;
    SmartPtr<application::dm::ProductRole> const role = mRepository->findLocal<application::dm::ProductRole>();
    if (!role || role->privilege() != tavolux::STARTED_BY_USER_AS_INTERACTIVE)
        return;
    if (SmartPtr<::service::ExecuteService> const execute
        = mRepository->serviceRepo()->instance<::service::ExecuteService>())
        execute->obtainRootRightsForCurrentSession(service::SystemAccount(), cSilentRootRightsWaitMs, {});
}
