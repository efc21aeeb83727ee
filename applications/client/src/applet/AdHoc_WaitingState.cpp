#include "applet/AdHoc_WaitingState.h"

#include "applet/InquiryChecks.h"
#include "applet/InquiryEvents.h"
#include "applet/LocalInquiry.h"
#include "presentation/UI/AdHoc_Tray.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/RoleViewModel.h"
#include "presentation/UI/WaitingView.h"

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/user/User.h"
#include "events/AppEvent.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"

AdHoc_WaitingState* AdHoc_WaitingState::createAndAddTo(application::AppStateMachine& machine,
    application::service::DO_Repository& repository, MainViewGetter const& mainView)
{
    return new AdHoc_WaitingState(machine, repository, mainView);
}

AdHoc_WaitingState::AdHoc_WaitingState(application::AppStateMachine& machine,
    application::service::DO_Repository& repository, MainViewGetter const& mainView)
    : application::AppState("AdHoc_WaitingState", machine, repository)
    , mMainView(mainView)
{
}

AdHoc_WaitingState::~AdHoc_WaitingState()
{
    disconnect_all();
    mTray.reset();
    mWaitingView.reset();
    mInquiry = nullptr;
    mUser = nullptr;
}

bool AdHoc_WaitingState::withinActiveInquiry() const
{
    HX_CHECK_MAIN_THREAD("AdHoc_WaitingState::withinActiveInquiry");
    return InquiryChecks::isValidFor(mInquiry, mUser);
}

void AdHoc_WaitingState::onEntry(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("AdHoc_WaitingState::onEntry");
    application::AppState::onEntry(event);
    auto const* entering = static_cast<EnterWaitForSupporterEvent const*>(event);
    mUser = entering->mValue1;
    // The request as this computer knows it now, not as the poster saw it.
    mInquiry = localCurrentInquiry(*objects());
    if (!withinActiveInquiry()) {
        post2EventBus(application::AppEvent<application::CANCEL_EVENT>::create());
        return;
    }
    createAndShowViews(entering->mValue1, entering->mValue2);
    mInquiry->onChangesNotify(this, &AdHoc_WaitingState::verifyInquiry);
}

void AdHoc_WaitingState::onExit(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("AdHoc_WaitingState::onExit");
    // The bus connection goes too: from here on the endpoint only posts.
    disconnect_all();
    mWaitingView.reset();
    if (mTray)
        mTray->hide();
    mTray.reset();
    exchangeAndSubscribeDO(
        SmartPtr<application::dm::InquiryRdModelProjection>(), &mInquiry, this, &AdHoc_WaitingState::ignore);
    application::AppState::onExit(event);
}

void AdHoc_WaitingState::createAndShowViews(SmartPtr<application::dm::LoggedOnUser> const& user,
    SmartPtr<application::dm::InquiryRdModelProjection> const& inquiry)
{
    std::shared_ptr<RoleViewModel> const model = RoleViewModel::ofRequest(*objects(), user, inquiry);
    mWaitingView = std::make_shared<WaitingView>(model, eventBus());
    if (std::shared_ptr<MainView> const window = mMainView()) {
        window->addContentWidget(mWaitingView.get());
        window->hideSettingsButton();
    }
    mTray = std::make_shared<AdHoc_Tray>(mWaitingView.get(), model, eventBus());
    mTray->show();
    post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
}

void AdHoc_WaitingState::verifyInquiry()
{
    if (!isActive())
        return;
    if (!withinActiveInquiry()) {
        post2EventBus(application::AppEvent<application::CANCEL_EVENT>::create());
        return;
    }
    if (mInquiry->isAssigned())
        post2EventBus(EnterInquiryEvent::create(mUser, mInquiry));
}
