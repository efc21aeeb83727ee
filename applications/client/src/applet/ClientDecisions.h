// What the client's decision states decide, apart from the user-interface root that binds them:
// each function gets the post function of its decision state and calls it with the one event that
// picks the next transition. The root's own decision (whether this process may run) stays with it.
//
// Called on the main thread inside the state's entry; the post function is called there too, also
// when an answer arrives on another thread.
#pragma once

#include "events/DecisionState.h"

#include "ErrorID.h"
#include "delegate/SmartPtr.h"

namespace application::dm {
class PeriodicUpdater;
} // namespace application::dm
namespace hx::threading {
class ThreadInfo;
} // namespace hx::threading
namespace service {
class ExecuteService;
} // namespace service

using DecisionPost = application::DecisionState::PostFunction;

// DONE_EVENT, whatever the error: a failed stop of the root rights does not keep the program.
void forewardPostDecision(hx::ErrorID error, DecisionPost const& post);

// DECISION_NO while the client starts at every login (it stays at its start screen), else
// DECISION_YES.
void decideToLeave(DecisionPost const& post);

// Asks the execute service to stop obtaining root rights and returns; its answer, on whatever
// thread and even inside the call, becomes a task on `home` that posts DONE_EVENT. Without an
// execute service DONE_EVENT follows the same way.
void stopObtainingRootRights(
    ::service::ExecuteService* execute, SmartPtr<hx::threading::ThreadInfo> const& home, DecisionPost const& post);

// Starts the first update the updater holds, without waiting for it, then posts DONE_EVENT. The
// updater holds only entries the update service installed, each from an archive that passed its
// check against the update description; without an updater nothing is started.
void installFirstUpdate(SmartPtr<application::dm::PeriodicUpdater> const& updater, DecisionPost const& post);
