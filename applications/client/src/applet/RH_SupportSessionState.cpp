#include "applet/RH_SupportSessionState.h"

#include "applet/InquiryChecks.h"
#include "applet/InquiryEvents.h"
#include "applet/LocalInquiry.h"
#include "presentation/UI/InRemoteAccessView.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/RoleViewModel.h"

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "domainmodel/user/User.h"
#include "events/AppStateMachine.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"

RH_SupportSessionState* RH_SupportSessionState::createAndAddTo(application::AppStateMachine& machine,
    application::service::DO_Repository& repository, MainViewGetter const& mainView,
    MainViewCreator const& createMainView)
{
    return new RH_SupportSessionState(machine, repository, mainView, createMainView);
}

RH_SupportSessionState::RH_SupportSessionState(application::AppStateMachine& machine,
    application::service::DO_Repository& repository, MainViewGetter const& mainView,
    MainViewCreator const& createMainView)
    : AppState("RH_SupportSessionState", machine, repository)
    , mMainView(mainView)
    , mCreateMainView(createMainView)
{
}

RH_SupportSessionState::~RH_SupportSessionState()
{
    disconnect_all();
    mVisit.reset();
    mRemoteAccessView.reset();
    mRequest = nullptr;
    mUser = nullptr;
}

void RH_SupportSessionState::onEntry(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("RH_SupportSessionState::onEntry");
    AppState::onEntry(event);
    mVisit = std::make_shared<RH_SupportSessionState*>(this);
    SmartPtr<application::dm::InquiryRdModelProjection> announced;
    mUser = nullptr;
    mKept.clear();
    if (event != nullptr && event->type() == QEvent::Type(application::ENTER_INQUIRY_EVENT)) {
        auto const* entering = static_cast<EnterInquiryEvent const*>(event);
        mUser = entering->mValue1;
        announced = entering->mValue2;
    }
    SmartPtr<application::dm::InquiryRdModelProjection> const current = localCurrentInquiry(*objects());
    if (!current) {
        leaveStateViaCancel();
        return;
    }
    exchangeAndSubscribeDO(current, &mRequest, this, &RH_SupportSessionState::verifyInquiry);
    mKept.keep(*objects(), mRequest);
    createAndShowViews(mUser, announced ? announced : current);
    post2EventBus(application::AppEvent<application::UI_RESTORE>::create());
    // Bringing the window up is no answer of this visit: the summary may still be the first.
    resetSentEventCounter();
}

void RH_SupportSessionState::onExit(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("RH_SupportSessionState::onExit");
    if (mRequest)
        mRequest->changeSignal().disconnect(static_cast<hx::delegate::CallBack const*>(this));
    mVisit.reset();
    mRemoteAccessView.reset();
    mRequest = nullptr;
    mKept.clear();
    AppState::onExit(event);
}

void RH_SupportSessionState::createAndShowViews(SmartPtr<application::dm::LoggedOnUser> const& user,
    SmartPtr<application::dm::InquiryRdModelProjection> const& request)
{
    HX_CHECK_MAIN_THREAD("RH_SupportSessionState::createAndShowViews");
    if (!mMainView()) {
        mCreateMainView();
        if (std::shared_ptr<MainView> const made = mMainView())
            made->show();
    }
    mRemoteAccessView
        = std::make_shared<InRemoteAccessView>(RoleViewModel::ofRequest(*objects(), user, request), eventBus());
    if (std::shared_ptr<MainView> const window = mMainView()) {
        window->addContentWidget(mRemoteAccessView.get());
        window->hideSettingsButton();
    }
}

void RH_SupportSessionState::verifyInquiry()
{
    HX_CHECK_MAIN_THREAD("RH_SupportSessionState::verifyInquiry");
    if (!isActive())
        return;
    mKept.keep(*objects(), mRequest);
    if (!InquiryChecks::isValidFor(mRequest, mUser))
        leaveStateViaLeaveSessionEvent();
    else if (!mRequest->isAssigned() && !mRequest->lostAssignedSupporter())
        leaveStateViaWaitForSupporterEvent();
}

void RH_SupportSessionState::leaveStateViaCancel()
{
    HX_CHECK_MAIN_THREAD("RH_SupportSessionState::leaveStateViaCancel");
    post2EventBus(application::AppEvent<application::CANCEL_EVENT>::create());
}

void RH_SupportSessionState::leaveStateViaLeaveSessionEvent()
{
    HX_CHECK_MAIN_THREAD("RH_SupportSessionState::leaveStateViaLeaveSessionEvent");
    // The builder's later look-ups run in answers that may come after the machine and this state
    // are gone; the repository outlives both.
    std::weak_ptr<RH_SupportSessionState*> const visit = mVisit;
    application::dm::InquiryAbstractValue::createFrom(
        [visit](SmartPtr<application::dm::InquiryAbstractValue> const& abstract) {
            if (auto const state = visit.lock())
                (*state)->postLeaveSessionEvent(abstract);
        },
        objects(), mRequest, mKept.seen());
}

void RH_SupportSessionState::leaveStateViaWaitForSupporterEvent()
{
    HX_CHECK_MAIN_THREAD("RH_SupportSessionState::leaveStateViaWaitForSupporterEvent");
    post2EventBus(EnterWaitForSupporterEvent::create(mUser, mRequest));
}

void RH_SupportSessionState::postLeaveSessionEvent(SmartPtr<application::dm::InquiryAbstractValue> const& abstract)
{
    HX_CHECK_MAIN_THREAD("RH_SupportSessionState::postLeaveSessionEvent");
    if (isActive())
        post2EventBusIfVeryFirstEvent(LeaveSessionEvent::create(abstract));
}
