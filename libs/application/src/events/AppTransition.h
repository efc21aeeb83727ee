// application::AppTransition<E>: a transition of the application state machine that fires on the
// application event E and on nothing else; the event is not otherwise read. Made without a source,
// given its target with setTargetState and added to its source with QState::addTransition, which
// then owns it. Main thread, with its machine.
#pragma once

#include "events/AppEventName.h"

#include <QAbstractTransition>
#include <QEvent>

namespace application {

template <AppEventName E> class AppTransition final : public QAbstractTransition {
protected:
    bool eventTest(QEvent* event) override { return event != nullptr && int(event->type()) == int(E); }
    void onTransition(QEvent*) override { }
};

} // namespace application
