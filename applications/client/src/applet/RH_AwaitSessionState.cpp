#include "applet/RH_AwaitSessionState.h"

#include "applet/InquiryChecks.h"
#include "applet/InquiryEvents.h"
#include "applet/LocalInquiry.h"
#include "presentation/UI/RH_Tray.h"
#include "presentation/UI/RoleViewModel.h"

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/user/User.h"
#include "events/AppStateMachine.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"

RH_AwaitSessionState* RH_AwaitSessionState::createAndAddTo(application::AppStateMachine& machine,
    application::service::DO_Repository& repository, MainViewDestroyer const& destroyMainView)
{
    return new RH_AwaitSessionState(machine, repository, destroyMainView);
}

RH_AwaitSessionState::RH_AwaitSessionState(application::AppStateMachine& machine,
    application::service::DO_Repository& repository, MainViewDestroyer const& destroyMainView)
    : AppState("RH_AwaitSessionState", machine, repository)
    , mTray(std::make_shared<RH_Tray>(RoleViewModel::ofRemoteHost(repository), eventBus()))
    , mDestroyMainView(destroyMainView)
{
}

RH_AwaitSessionState::~RH_AwaitSessionState()
{
    disconnect_all();
    mTray->hide();
    mMembership = nullptr;
    mTray.reset();
}

void RH_AwaitSessionState::onEntry(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("RH_AwaitSessionState::onEntry");
    AppState::onEntry(event);
    mDestroyMainView();
    mTray->show();
    // The exit let the last one go, so this subscribes once and queues the first check.
    exchangeAndSubscribeDO(localMembership(*objects()), &mMembership, this, &RH_AwaitSessionState::tryOpenInquiry);
}

void RH_AwaitSessionState::onExit(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("RH_AwaitSessionState::onExit");
    if (mMembership)
        mMembership->changeSignal().disconnect(static_cast<hx::delegate::CallBack const*>(this));
    mMembership = nullptr;
    AppState::onExit(event);
}

void RH_AwaitSessionState::tryOpenInquiry()
{
    HX_CHECK_MAIN_THREAD("RH_AwaitSessionState::tryOpenInquiry");
    if (!isActive() || !mMembership)
        return;
    if (SmartPtr<application::dm::LoggedOnUser> const member = InquiryChecks::loggedOnMember(mMembership))
        post2EventBus(EnterInquiryEvent::create(member, mMembership->currentInquiry()));
}
