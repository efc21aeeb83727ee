#include "events/DecisionState.h"

#include "events/AppStateMachine.h"
#include "threading/ThreadCheck.h"

#include <QPointer>

#include <utility>

namespace application {

DecisionState* DecisionState::createAndAddTo(AppStateMachine& machine, Decision const& decision)
{
    return new DecisionState("DecisionState", machine, decision);
}

DecisionState* DecisionState::createAndAddTo(char const* name, AppStateMachine& machine, Decision const& decision)
{
    return new DecisionState(name, machine, decision);
}

DecisionState::DecisionState(char const* name, AppStateMachine& machine, Decision decision)
    : mMachine(&machine)
    , mDecision(std::move(decision))
    , mName(name)
    , mHomeThread(pthread_self())
{
    machine.addState(this);
}

DecisionState::~DecisionState() = default;

void DecisionState::post2EventBus(AppEventPtr const& event)
{
    HX_CHECK_THREAD(pthread_equal(pthread_self(), mHomeThread), mHomeThread, "DecisionState::post2EventBus");
    if (!mIsActive)
        return;
    mMachine->postEvent(event->clone(), QStateMachine::NormalPriority);
}

void DecisionState::onEntry(QEvent* event)
{
    QState::onEntry(event);
    mIsActive = true;
    // A decision may answer after the machine and its states are gone.
    QPointer<DecisionState> self(this);
    mDecision([self](AppEventPtr const& decided) {
        if (self)
            self->post2EventBus(decided);
    });
}

void DecisionState::onExit(QEvent* event)
{
    mIsActive = false;
    QState::onExit(event);
}

} // namespace application
