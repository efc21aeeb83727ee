#include "applet/ShowNotConfirmedInquiryAbstractsState.h"

#include "presentation/UI/SingleEndView.h"

#include "domainmodel/ProductRole.h"
#include "domainmodel/UUID.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"

#include <deque>

ShowNotConfirmedInquiryAbstractsState* ShowNotConfirmedInquiryAbstractsState::createAndAddTo(
    application::AppStateMachine& machine, application::service::DO_Repository& repository)
{
    return new ShowNotConfirmedInquiryAbstractsState(machine, repository);
}

ShowNotConfirmedInquiryAbstractsState::ShowNotConfirmedInquiryAbstractsState(
    application::AppStateMachine& machine, application::service::DO_Repository& repository)
    : application::AppState("ShowNotConfirmedInquiryAbstractsState", machine, repository)
{
}

ShowNotConfirmedInquiryAbstractsState::~ShowNotConfirmedInquiryAbstractsState()
{
    disconnect_all();
}

void ShowNotConfirmedInquiryAbstractsState::onEntry(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("ShowNotConfirmedInquiryAbstractsState::onEntry");
    application::AppState::onEntry(event);
    if (objects()->instance<application::dm::ProductRole>()->isInteractiveMode())
        createAndShowViewForEachAbstract();
    post2EventBus(application::AppEvent<application::DONE_EVENT>::create());
}

void ShowNotConfirmedInquiryAbstractsState::createAndShowViewForEachAbstract()
{
    SmartPtr<application::dm::KeepNotConfirmedInquiryAbstracts> const keeper
        = objects()->instance<application::dm::KeepNotConfirmedInquiryAbstracts>();
    std::deque<application::dm::UUID> const ids = keeper->abtracts();
    for (application::dm::UUID const& id : ids)
        createAndShowViews(keeper->find(id), keeper->confirmAbstractEvent(id));
}

void ShowNotConfirmedInquiryAbstractsState::createAndShowViews(
    SmartPtr<application::dm::InquiryAbstractValue> const& abstract, std::function<void()> const& onConfirm)
{
    // The window brings its own bus and deletes itself once closed.
    auto* window = new SingleEndView(*objects(), abstract, cWindowGeometryKey, onConfirm);
    window->show();
}

void ShowNotConfirmedInquiryAbstractsState::onExit(QEvent* event)
{
    HX_CHECK_MAIN_THREAD("ShowNotConfirmedInquiryAbstractsState::onExit");
    disconnect_all();
    application::AppState::onExit(event);
}
