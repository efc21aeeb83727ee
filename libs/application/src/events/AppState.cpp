#include "events/AppState.h"

#include "events/AppStateMachine.h"

namespace application {

AppState::AppState(char const* name, AppStateMachine& machine, service::DO_Repository& repository)
    : DM_AccessTools(&repository)
    , EventBusEndpoint(machine.eventBus(), cHistorySize)
    , mName(name)
{
    machine.addState(this);
}

AppState::~AppState()
{
    checkThread("AppState::~AppState");
}

void AppState::onEntry(QEvent* event)
{
    checkThread("AppState::onEntry");
    QState::onEntry(event);
    resetSentEventCounter();
    mIsActive = true;
    ++mStateEntered;
}

void AppState::onExit(QEvent* event)
{
    checkThread("AppState::onExit");
    mIsActive = false;
    QState::onExit(event);
}

} // namespace application
