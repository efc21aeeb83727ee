// One row of an application state machine: `from` goes to `to` on the application event E. The
// source state owns the transition. Main thread, while the machine is not running.
#pragma once

#include "events/AppTransition.h"

#include <QAbstractState>
#include <QState>

template <application::AppEventName E> void addAppTransition(QState* from, QAbstractState* to)
{
    auto* transition = new application::AppTransition<E>;
    transition->setTargetState(to);
    from->addTransition(transition);
}
