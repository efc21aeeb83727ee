// The application event bus: one signal of std::shared_ptr<QEvent>, owned by the application state
// machine. Every connection is direct, so an emission calls every endpoint's receiver and the
// machine's bridge at once, on the emitting thread: the main thread, where the bus lives.
#pragma once

#include "delegate/Signal.h"
#include "events/AppEvent.h"

#include <QEvent>

#include <memory>

namespace application {

using EventBus = hx::delegate::signal<void(std::shared_ptr<QEvent> const&)>;

// Emits `bus` with the event as a QEvent pointer that shares the same object.
void internalPost2EventBus(EventBus const& bus, AppEventPtr const& event);

} // namespace application
