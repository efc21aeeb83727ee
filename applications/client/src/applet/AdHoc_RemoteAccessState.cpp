#include "applet/AdHoc_RemoteAccessState.h"

#include "applet/InquiryChecks.h"
#include "applet/InquiryEvents.h"
#include "applet/LocalInquiry.h"
#include "presentation/UI/AdHoc_Tray.h"
#include "presentation/UI/InRemoteAccessView.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/RoleViewModel.h"

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "domainmodel/user/User.h"
#include "events/AppEvent.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"
#include "threading/Post.h"

AdHoc_RemoteAccessState* AdHoc_RemoteAccessState::createAndAddTo(application::AppStateMachine& machine,
    application::service::DO_Repository& repository, MainViewGetter const& mainView)
{
    return new AdHoc_RemoteAccessState(machine, repository, mainView);
}

AdHoc_RemoteAccessState::AdHoc_RemoteAccessState(application::AppStateMachine& machine,
    application::service::DO_Repository& repository, MainViewGetter const& mainView)
    : application::AppState("AdHoc_RemoteAccessState", machine, repository)
    , mMainView(mainView)
{
}

AdHoc_RemoteAccessState::~AdHoc_RemoteAccessState()
{
    mVisit.reset();
    disconnect_all();
    mTray.reset();
    mSessionView.reset();
    mInquiry = nullptr;
    mUser = nullptr;
}

bool AdHoc_RemoteAccessState::withinActiveInquiry() const
{
    HX_CHECK_MAIN_THREAD("AdHoc_RemoteAccessState::withinActiveInquiry");
    return InquiryChecks::isValidFor(mInquiry, mUser);
}

bool AdHoc_RemoteAccessState::inquiryHasNoAssignedSupporterYet() const
{
    HX_CHECK_MAIN_THREAD("AdHoc_RemoteAccessState::inquiryHasNoAssignedSupporterYet");
    return !mInquiry->isAssigned() && !mInquiry->lostAssignedSupporter();
}

bool AdHoc_RemoteAccessState::inquiryHasLostAssignedSupporter() const
{
    HX_CHECK_MAIN_THREAD("AdHoc_RemoteAccessState::inquiryHasLostAssignedSupporter");
    return !mInquiry->isAssigned() && mInquiry->lostAssignedSupporter();
}

void AdHoc_RemoteAccessState::onEntry(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("AdHoc_RemoteAccessState::onEntry");
    application::AppState::onEntry(event);
    mVisit = std::make_shared<AdHoc_RemoteAccessState*>(this);
    SmartPtr<application::dm::LoggedOnUser> user;
    SmartPtr<application::dm::InquiryRdModelProjection> posted;
    if (event != nullptr && int(event->type()) == application::ENTER_INQUIRY_EVENT) {
        auto const* entering = static_cast<EnterInquiryEvent const*>(event);
        user = entering->mValue1;
        posted = entering->mValue2;
    }
    mUser = user;
    mKept.clear();
    // The request as this computer knows it now, not as the poster saw it.
    mInquiry = localCurrentInquiry(*objects());
    mKept.keep(*objects(), mInquiry);
    if (mInquiry)
        mInquiry->onChangesNotify(this, &AdHoc_RemoteAccessState::verifyInquiry);
    else
        hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
            hx::delegate::bind_w_args(this, &AdHoc_RemoteAccessState::verifyInquiry, nullptr, nullptr)));
    createAndShowViews(user, posted);
}

void AdHoc_RemoteAccessState::onExit(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("AdHoc_RemoteAccessState::onExit");
    // The bus connection goes too: from here on the endpoint only posts.
    disconnect_all();
    mVisit.reset();
    mSessionView.reset();
    if (mTray)
        mTray->hide();
    mTray.reset();
    exchangeAndSubscribeDO(
        SmartPtr<application::dm::InquiryRdModelProjection>(), &mInquiry, this, &AdHoc_RemoteAccessState::ignore);
    mKept.clear();
    application::AppState::onExit(event);
}

void AdHoc_RemoteAccessState::createAndShowViews(SmartPtr<application::dm::LoggedOnUser> const& user,
    SmartPtr<application::dm::InquiryRdModelProjection> const& inquiry)
{
    // The page and the tray read one model of the request.
    std::shared_ptr<RoleViewModel> const model = RoleViewModel::ofRequest(*objects(), user, inquiry);
    mSessionView = std::make_shared<InRemoteAccessView>(model, eventBus());
    if (std::shared_ptr<MainView> const window = mMainView()) {
        window->addContentWidget(mSessionView.get());
        window->hideSettingsButton();
    }
    mTray = std::make_shared<AdHoc_Tray>(mSessionView.get(), model, eventBus());
    mTray->show();
    post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
}

void AdHoc_RemoteAccessState::verifyInquiry()
{
    if (!isActive())
        return;
    mKept.keep(*objects(), mInquiry);
    if (!withinActiveInquiry()) {
        leaveStateViaLeaveSessionEvent();
        return;
    }
    // An assigned supporter, or a reservation for the one who dropped out, keeps the session.
    if (mInquiry->isAssigned() || inquiryHasLostAssignedSupporter())
        return;
    leaveStateViaWaitForSupporterEvent();
}

void AdHoc_RemoteAccessState::leaveStateViaWaitForSupporterEvent()
{
    post2EventBusIfLastEventNotOfType(EnterWaitForSupporterEvent::create(mUser, mInquiry));
}

void AdHoc_RemoteAccessState::leaveStateViaLeaveSessionEvent()
{
    if (!mInquiry) {
        postLeaveSessionEvent(nullptr);
        return;
    }
    std::weak_ptr<AdHoc_RemoteAccessState*> const visit = mVisit;
    application::dm::InquiryAbstractValue::createFrom(
        [visit](SmartPtr<application::dm::InquiryAbstractValue> const& abstract) {
            if (std::shared_ptr<AdHoc_RemoteAccessState*> const state = visit.lock())
                (*state)->postLeaveSessionEvent(abstract);
        },
        objects(), mInquiry, mKept.seen());
}

void AdHoc_RemoteAccessState::postLeaveSessionEvent(SmartPtr<application::dm::InquiryAbstractValue> const& abstract)
{
    post2EventBusIfLastEventNotOfType(LeaveSessionEvent::create(abstract));
}
