#include "applet/ClientDecisions.h"

#include "domainmodel/computer/PeriodicUpdater.h"
#include "events/AppEvent.h"
#include "process/Autostart.h"
#include "process/ExecuteService.h"

#include "delegate/Task.h"
#include "threading/Post.h"

namespace {

void postDoneOn(SmartPtr<hx::threading::ThreadInfo> const& home, hx::ErrorID error, DecisionPost const& post)
{
    hx::threading::post2thread(home,
        SmartPtr<hx::delegate::Foo_w_ArgsBase>(
            new hx::delegate::FunctionTask([error, post] { forewardPostDecision(error, post); })));
}

} // namespace

void forewardPostDecision(hx::ErrorID, DecisionPost const& post)
{
    post(application::AppEvent<application::DONE_EVENT>::create());
}

void decideToLeave(DecisionPost const& post)
{
    if (::service::Autostart::isAlwaysEnabled())
        post(application::AppEvent<application::DECISION_NO>::create());
    else
        post(application::AppEvent<application::DECISION_YES>::create());
}

void stopObtainingRootRights(
    ::service::ExecuteService* execute, SmartPtr<hx::threading::ThreadInfo> const& home, DecisionPost const& post)
{
    if (execute == nullptr) {
        postDoneOn(home, hx::hx_NotInitialized, post);
        return;
    }
    execute->stopObtainRootRights([home, post] { postDoneOn(home, hx::NoError, post); },
        [home, post](hx::ErrorID error) { postDoneOn(home, error, post); });
}

void installFirstUpdate(SmartPtr<application::dm::PeriodicUpdater> const& updater, DecisionPost const& post)
{
    if (updater && updater->hasUpdates())
        updater->installUpdates(updater->getUpdates().front(), {});
    post(application::AppEvent<application::DONE_EVENT>::create());
}
