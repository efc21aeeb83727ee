#include "events/AppStateMachine.h"

#include "events/AppEvent.h"

namespace application {

AppStateMachine::AppStateMachine()
{
    bindEventBus();
}

AppStateMachine::~AppStateMachine()
{
    // The bridge first: no emission reaches the machine while it goes.
    mBridge = nullptr;
}

void AppStateMachine::bindEventBus()
{
    mBridge = new Bridge(mEventBus,
        [this](std::shared_ptr<QEvent> const& event) { internalPostEvent(event, QStateMachine::NormalPriority); });
}

void AppStateMachine::internalPostEvent(std::shared_ptr<QEvent> const& event, QStateMachine::EventPriority priority)
{
    checkThread("AppStateMachine::internalPostEvent");
    if (!isAppEventType(event->type()) || !isRunning())
        return;
    postEvent(static_cast<AbstractAppEvent const&>(*event).clone(), priority);
}

} // namespace application
