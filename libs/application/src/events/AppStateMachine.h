// application::AppStateMachine: the Qt state machine of one role's user interface, and the owner
// of the event bus. A bridge connected to the bus hands it every emission: an application event
// (id 1001 to 1053) is copied with clone() and the copy posted to the machine, which runs its
// transitions in a later turn of the Qt event loop, after every endpoint has handled the original.
// Other types never reach it, nor does anything while the machine does not run: Qt would refuse
// the copy there without deleting it.
//
// The owner adds the states (each adds itself when made), the transitions, the initial state, and
// starts it; the machine owns states and transitions and deletes them with itself, then drops the
// bridge and the bus. Main thread only (the thread that makes it), checked in debug builds.
#pragma once

#include "delegate/SignalToFunctorBridge.h"
#include "delegate/SmartPtr.h"
#include "events/EventBus.h"
#include "policies/CallPolicy.h"

#include <QEvent>
#include <QStateMachine>

#include <functional>
#include <memory>

namespace application {

class AppStateMachine : public QStateMachine, public hx::SingleThreadPolicy {
public:
    using Bridge = hx::delegate::SignalToFunctorBridge1<EventBus, std::function<void(std::shared_ptr<QEvent> const&)>>;

    AppStateMachine();
    ~AppStateMachine() override;
    AppStateMachine(AppStateMachine const&) = delete;
    AppStateMachine& operator=(AppStateMachine const&) = delete;

    EventBus& eventBus() { return mEventBus; }
    void internalPostEvent(std::shared_ptr<QEvent> const& event, QStateMachine::EventPriority priority);

private:
    void bindEventBus();

    EventBus mEventBus;
    SmartPtr<Bridge> mBridge;
};

} // namespace application
