#include "applet/AdHoc_InquiryEndState.h"

#include "applet/InquiryEvents.h"
#include "presentation/UI/MainView.h"
#include "presentation/UI/SingleEndView.h"

#include "delegate/Signal.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "events/AppEvent.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"

AdHoc_InquiryEndState* AdHoc_InquiryEndState::createAndAddTo(
    application::AppStateMachine& machine, application::service::DO_Repository& repository, MainViewGetter const&)
{
    return new AdHoc_InquiryEndState(machine, repository);
}

AdHoc_InquiryEndState::AdHoc_InquiryEndState(
    application::AppStateMachine& machine, application::service::DO_Repository& repository)
    : application::AppState("AdHoc_InquiryEndState", machine, repository)
{
}

AdHoc_InquiryEndState::~AdHoc_InquiryEndState()
{
    disconnect_all();
}

void AdHoc_InquiryEndState::onEntry(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("AdHoc_InquiryEndState::onEntry");
    application::AppState::onEntry(event);
    SmartPtr<application::dm::InquiryAbstractValue> abstract;
    if (event != nullptr && int(event->type()) == application::LEAVE_SESSION_EVENT)
        abstract = static_cast<LeaveSessionEvent const*>(event)->mValue1;
    // A session that vanished before its abstract could be built leaves nothing to confirm.
    if (abstract && application::dm::KeepNotConfirmedInquiryAbstracts::abstractShouldBeShown(abstract)) {
        application::dm::UUID const uuid
            = objects()->instance<application::dm::KeepNotConfirmedInquiryAbstracts>()->add(abstract);
        // Bound to this state's slots: a window closed after the machine is gone confirms nothing.
        auto const confirm = hx::delegate::bind(this, &AdHoc_InquiryEndState::onClose);
        createAndShowViews(abstract, [confirm, uuid] { confirm(uuid); });
    }
    post2EventBus(application::AppEvent<application::DONE_EVENT>::create());
}

void AdHoc_InquiryEndState::onExit(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("AdHoc_InquiryEndState::onExit");
    application::AppState::onExit(event);
}

void AdHoc_InquiryEndState::createAndShowViews(
    SmartPtr<application::dm::InquiryAbstractValue> const& abstract, std::function<void()> const& onConfirm)
{
    // The window owns its bus and deletes itself once closed.
    auto* window = new SingleEndView(*objects(), abstract, MainView::cGeometryKey, onConfirm);
    window->show();
}

void AdHoc_InquiryEndState::onClose(application::dm::UUID uuid)
{
    objects()->instance<application::dm::KeepNotConfirmedInquiryAbstracts>()->confirmAbstract(uuid);
    post2EventBus(application::AppEvent<application::QUIT_IF_START_SCREEN_EVENT>::create());
}
