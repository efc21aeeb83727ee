#include "applet/RH_InquiryEndState.h"

#include "applet/InquiryEvents.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/SingleEndView.h"

#include "domainmodel/DomainEnums.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "events/AppStateMachine.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"

RH_InquiryEndState* RH_InquiryEndState::createAndAddTo(
    application::AppStateMachine& machine, application::service::DO_Repository& repository, MainViewGetter const&)
{
    return new RH_InquiryEndState(machine, repository);
}

RH_InquiryEndState::RH_InquiryEndState(
    application::AppStateMachine& machine, application::service::DO_Repository& repository)
    : AppState("RH_InquiryEndState", machine, repository)
{
}

void RH_InquiryEndState::onEntry(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("RH_InquiryEndState::onEntry");
    AppState::onEntry(event);
    SmartPtr<application::dm::InquiryAbstractValue> abstract;
    if (event != nullptr && event->type() == QEvent::Type(application::LEAVE_SESSION_EVENT))
        abstract = static_cast<LeaveSessionEvent const*>(event)->mValue1;
    if (abstract)
        tryShowAbstract(abstract);
    if (abstract && abstract->reasonOfCreation == application::dm::SessionForRemoteHostAccess)
        post2EventBus(application::AppEvent<application::RH_SESSION_DONE_EVENT>::create());
    else
        post2EventBus(application::AppEvent<application::ADHOC_SESSION_DONE_EVENT>::create());
}

void RH_InquiryEndState::tryShowAbstract(SmartPtr<application::dm::InquiryAbstractValue> const& abstract)
{
    HX_CHECK_MAIN_THREAD("RH_InquiryEndState::tryShowAbstract");
    SmartPtr<application::dm::KeepNotConfirmedInquiryAbstracts> const kept
        = objects()->instance<application::dm::KeepNotConfirmedInquiryAbstracts>();
    if (!kept || !application::dm::KeepNotConfirmedInquiryAbstracts::abstractShouldBeShown(abstract))
        return;
    application::dm::UUID const uuid = kept->add(abstract);
    createAndShowViews(abstract, [kept, uuid] { kept->confirmAbstract(uuid); });
}

void RH_InquiryEndState::createAndShowViews(
    SmartPtr<application::dm::InquiryAbstractValue> const& abstract, std::function<void()> const& confirm)
{
    HX_CHECK_MAIN_THREAD("RH_InquiryEndState::createAndShowViews");
    // Nobody keeps the window: it deletes itself once the person closes it.
    auto* summary = new SingleEndView(*objects(), abstract, MainView::cGeometryKey, confirm);
    summary->show();
}
