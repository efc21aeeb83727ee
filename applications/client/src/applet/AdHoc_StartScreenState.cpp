#include "applet/AdHoc_StartScreenState.h"

#include "applet/InquiryChecks.h"
#include "presentation/UI/AdHoc_Tray.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/RoleViewModel.h"
#include "presentation/UI/StartView.h"

#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/user/User.h"
#include "events/AppEvent.h"
#include "process/Autostart.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"

AdHoc_StartScreenState* AdHoc_StartScreenState::createAndAddTo(application::AppStateMachine& machine,
    application::service::DO_Repository& repository, hx::commandLineInterface* commandLine,
    MainViewGetter const& mainView, MainViewCreator const& createMainView)
{
    return new AdHoc_StartScreenState(machine, repository, commandLine, mainView, createMainView);
}

AdHoc_StartScreenState::AdHoc_StartScreenState(application::AppStateMachine& machine,
    application::service::DO_Repository& repository, hx::commandLineInterface* commandLine,
    MainViewGetter const& mainView, MainViewCreator const& createMainView)
    : application::AppState("AdHoc_StartScreenState", machine, repository)
    , mCommandLine(commandLine)
    , mMainView(mainView)
    , mCreateMainView(createMainView)
{
}

AdHoc_StartScreenState::~AdHoc_StartScreenState()
{
    disconnect_all();
    mTray.reset();
    mStartView.reset();
    mLocalComputerInquiry = nullptr;
}

void AdHoc_StartScreenState::onEntry(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("AdHoc_StartScreenState::onEntry");
    application::AppState::onEntry(event);
    setupView();
    evualateShowState(event != nullptr ? application::AppEventName(event->type()) : application::AppEventName(0));
    SmartPtr<application::dm::LocalComputer> const here = objects()->instance<application::dm::LocalComputer>();
    mLocalComputerInquiry = here ? here->localComputerInquiry() : nullptr;
    // Also renews this computer's attendance where needed, and gives one first notification.
    if (mLocalComputerInquiry)
        mLocalComputerInquiry->onChangesNotify(this, &AdHoc_StartScreenState::tryOpenInquiry);
}

void AdHoc_StartScreenState::onExit(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("AdHoc_StartScreenState::onExit");
    // The bus connection goes too: from here on the endpoint only posts.
    disconnect_all();
    if (mStartView)
        mStartView->hide();
    mStartView.reset();
    if (mTray)
        mTray->hide();
    mTray.reset();
    mLocalComputerInquiry = nullptr;
    if (event != nullptr && int(event->type()) == application::CLOSE_VIEW_EVENT) {
        if (std::shared_ptr<MainView> const window = mMainView())
            window->hide();
    }
    application::AppState::onExit(event);
}

void AdHoc_StartScreenState::setupView()
{
    if (std::shared_ptr<MainView> const old = mMainView())
        old->saveGeometryToConfiguration();
    mCreateMainView();
    mStartView = std::make_shared<StartView>(*objects(), eventBus(), mCommandLine);
    if (std::shared_ptr<MainView> const window = mMainView())
        window->addContentWidget(mStartView.get());
    mTray = std::make_shared<AdHoc_Tray>(nullptr, RoleViewModel::ofCustomer(*objects()), eventBus());
}

void AdHoc_StartScreenState::evualateShowState(application::AppEventName entering)
{
    mTray->show();
    if (runInBackground(entering))
        post2EventBus(application::AppEvent<application::UI_MINIMZE>::create());
    else
        post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
}

bool AdHoc_StartScreenState::runInBackground(application::AppEventName entering) const
{
    HX_CHECK_MAIN_THREAD("AdHoc_StartScreenState::runInBackground");
    if (entering == application::CANCEL_EVENT || entering == application::UI_RESTORE)
        return false;
    if (stateEntered() <= 1)
        return service::Autostart::isAlwaysEnabled() || service::Autostart::isOnceEnabled();
    return true;
}

bool AdHoc_StartScreenState::withinActiveInquiry() const
{
    HX_CHECK_MAIN_THREAD("AdHoc_StartScreenState::withinActiveInquiry");
    return bool(InquiryChecks::loggedOnMember(mLocalComputerInquiry));
}

void AdHoc_StartScreenState::tryOpenInquiry()
{
    if (!isActive() || !withinActiveInquiry())
        return;
    application::AppEventPtr const next = InquiryChecks::waitOrSession(
        InquiryChecks::loggedOnMember(mLocalComputerInquiry), mLocalComputerInquiry->currentInquiry());
    if (next)
        post2EventBus(next);
}
