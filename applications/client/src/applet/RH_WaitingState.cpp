#include "applet/RH_WaitingState.h"

#include "applet/InquiryChecks.h"
#include "applet/InquiryEvents.h"
#include "applet/LocalInquiry.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/RoleViewModel.h"
#include "presentation/UI/WaitingView.h"

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/user/User.h"
#include "events/AppStateMachine.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"

RH_WaitingState* RH_WaitingState::createAndAddTo(application::AppStateMachine& machine,
    application::service::DO_Repository& repository, MainViewGetter const& mainView)
{
    return new RH_WaitingState(machine, repository, mainView);
}

RH_WaitingState::RH_WaitingState(application::AppStateMachine& machine, application::service::DO_Repository& repository,
    MainViewGetter const& mainView)
    : AppState("RH_WaitingState", machine, repository)
    , mMainView(mainView)
{
}

RH_WaitingState::~RH_WaitingState()
{
    disconnect_all();
    mWaitingView.reset();
    mRequest = nullptr;
    mUser = nullptr;
}

void RH_WaitingState::onEntry(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("RH_WaitingState::onEntry");
    AppState::onEntry(event);
    SmartPtr<application::dm::InquiryRdModelProjection> announced;
    mUser = nullptr;
    if (event != nullptr && event->type() == QEvent::Type(application::ENTER_WAIT_FOR_SUPPORTER_EVENT)) {
        auto const* entering = static_cast<EnterWaitForSupporterEvent const*>(event);
        mUser = entering->mValue1;
        announced = entering->mValue2;
    }
    SmartPtr<application::dm::InquiryRdModelProjection> const current = localCurrentInquiry(*objects());
    if (!current) {
        post2EventBus(application::AppEvent<application::CANCEL_EVENT>::create());
        return;
    }
    exchangeAndSubscribeDO(current, &mRequest, this, &RH_WaitingState::verifyInquiry);
    createAndShowViews(mUser, announced ? announced : current);
}

void RH_WaitingState::onExit(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("RH_WaitingState::onExit");
    exchangeAndSubscribeDO(
        SmartPtr<application::dm::InquiryRdModelProjection>(), &mRequest, this, &RH_WaitingState::ignore);
    mWaitingView.reset();
    AppState::onExit(event);
}

void RH_WaitingState::createAndShowViews(SmartPtr<application::dm::LoggedOnUser> const& user,
    SmartPtr<application::dm::InquiryRdModelProjection> const& request)
{
    HX_CHECK_MAIN_THREAD("RH_WaitingState::createAndShowViews");
    mWaitingView = std::make_shared<WaitingView>(RoleViewModel::ofRequest(*objects(), user, request), eventBus());
    if (std::shared_ptr<MainView> const window = mMainView()) {
        window->addContentWidget(mWaitingView.get());
        window->hideSettingsButton();
    }
    post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
}

void RH_WaitingState::verifyInquiry()
{
    HX_CHECK_MAIN_THREAD("RH_WaitingState::verifyInquiry");
    if (!isActive())
        return;
    if (!InquiryChecks::isValidFor(mRequest, mUser))
        post2EventBus(application::AppEvent<application::CANCEL_EVENT>::create());
    else if (mRequest->isAssigned())
        post2EventBus(EnterInquiryEvent::create(mUser, mRequest));
}
