#include "applet/RH_StartScreenState.h"

#include "applet/InquiryChecks.h"
#include "applet/LocalInquiry.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/StartView.h"

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/user/User.h"
#include "events/AppStateMachine.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"

#include <string>

RH_StartScreenState* RH_StartScreenState::createAndAddTo(application::AppStateMachine& machine,
    application::service::DO_Repository& repository, hx::commandLineInterface* commandLine,
    MainViewGetter const& mainView, MainViewCreator const& createMainView)
{
    return new RH_StartScreenState(machine, repository, commandLine, mainView, createMainView);
}

RH_StartScreenState::RH_StartScreenState(application::AppStateMachine& machine,
    application::service::DO_Repository& repository, hx::commandLineInterface* commandLine,
    MainViewGetter const& mainView, MainViewCreator const& createMainView)
    : AppState("RH_StartScreenState", machine, repository)
    , mCommandLine(commandLine)
    , mMainView(mainView)
    , mCreateMainView(createMainView)
{
}

RH_StartScreenState::~RH_StartScreenState()
{
    disconnect_all();
    mStartView.reset();
    mMembership = nullptr;
}

void RH_StartScreenState::onEntry(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("RH_StartScreenState::onEntry");
    AppState::onEntry(event);
    setupView();
    tryPresetConnectionToInView(event);
    exchangeAndSubscribeDO(localMembership(*objects()), &mMembership, this, &RH_StartScreenState::tryOpenInquiry);
}

void RH_StartScreenState::onExit(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("RH_StartScreenState::onExit");
    if (mMembership)
        mMembership->changeSignal().disconnect(static_cast<hx::delegate::CallBack const*>(this));
    mMembership = nullptr;
    mStartView.reset();
    AppState::onExit(event);
}

void RH_StartScreenState::setupView()
{
    HX_CHECK_MAIN_THREAD("RH_StartScreenState::setupView");
    mCreateMainView();
    mStartView = std::make_shared<StartView>(*objects(), eventBus(), mCommandLine);
    if (std::shared_ptr<MainView> const window = mMainView())
        window->addContentWidget(mStartView.get());
    post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
}

void RH_StartScreenState::tryPresetConnectionToInView(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("RH_StartScreenState::tryPresetConnectionToInView");
    if (event == nullptr || event->type() != QEvent::Type(application::CONNECT_TO_EVENT) || !mStartView)
        return;
    using ConnectTo = application::AppEvent<application::CONNECT_TO_EVENT, std::string>;
    mStartView->tryPresetConnectionID(static_cast<ConnectTo const*>(event)->mValue1);
}

void RH_StartScreenState::tryOpenInquiry()
{
    HX_CHECK_MAIN_THREAD("RH_StartScreenState::tryOpenInquiry");
    if (!isActive() || !mMembership)
        return;
    SmartPtr<application::dm::LoggedOnUser> const member = InquiryChecks::loggedOnMember(mMembership);
    SmartPtr<application::dm::InquiryRdModelProjection> const request = mMembership->currentInquiry();
    if (!member || !request)
        return;
    if (application::AppEventPtr const next = InquiryChecks::waitOrSession(member, request))
        post2EventBus(next);
}
