#include "applet/EndScreenState.h"

#include "applet/InquiryEvents.h"
#include "presentation/UI/EndScreen.h"

#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "threading/MainThreadCheck.h"

EndScreenState* EndScreenState::createAndAddTo(
    application::AppStateMachine& machine, application::service::DO_Repository& repository)
{
    return new EndScreenState(machine, repository);
}

EndScreenState::EndScreenState(application::AppStateMachine& machine, application::service::DO_Repository& repository)
    : application::AppState("EndScreenState", machine, repository)
{
}

EndScreenState::~EndScreenState()
{
    mEndScreen.reset();
    disconnect_all();
}

application::AbstractAppEvent* EndScreenState::findProperEvent() const
{
    HX_CHECK_MAIN_THREAD("EndScreenState::findProperEvent");
    return findNewestOf(application::LEAVE_SESSION_EVENT);
}

SmartPtr<application::dm::InquiryAbstractValue> EndScreenState::findLastInquiryAbstract() const
{
    HX_CHECK_MAIN_THREAD("EndScreenState::findLastInquiryAbstract");
    auto const* event = static_cast<LeaveSessionEvent const*>(findProperEvent());
    return event != nullptr ? event->mValue1 : SmartPtr<application::dm::InquiryAbstractValue>();
}

application::dm::SplashScreenUrlValue EndScreenState::clientEndSplashScreen() const
{
    HX_CHECK_MAIN_THREAD("EndScreenState::clientEndSplashScreen");
    SmartPtr<application::dm::InquiryAbstractValue> const abstract = findLastInquiryAbstract();
    if (!abstract)
        return {};
    return abstract->guestEndSplashScreenUrl;
}

void EndScreenState::onEntry(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("EndScreenState::onEntry");
    application::AppState::onEntry(event);
    setupView();
}

void EndScreenState::setupView()
{
    mEndScreen = std::make_shared<EndScreen>(*objects(), eventBus());
    mEndScreen->createAndShow(clientEndSplashScreen());
}

void EndScreenState::onExit(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("EndScreenState::onExit");
    mEndScreen.reset();
    application::AppState::onExit(event);
}
