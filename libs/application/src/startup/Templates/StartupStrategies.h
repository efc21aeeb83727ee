// The registry of start templates: which template serves which start mode. Its rows are searched
// in order, and the first whose start-mode bits share a bit with the start mode creates the
// template. The client template's row comes first and also serves every start mode that no row
// serves. That template builds the program's user interface, so it lives with the program, not in
// this library: the program adds its row in front while it is loaded (a ClientStartupStrategy
// object of static storage), before main runs. The headless templates' rows follow: run-as, the
// rezevi-zara configurator, the service restarter.
//
// Filled before main and never changed afterwards: read from any thread without a lock.
#pragma once

#include "StartVocabulary.h"
#include "delegate/SmartPtr.h"
#include "startup/Templates/IStartupTemplate.h"

#include <vector>

namespace application::controller {

struct StartupStrategy {
    // The start-mode bits the template serves.
    tavolux::VornaStartMode (*implements)();
    // A new template of that class.
    SmartPtr<IStartupTemplate> (*create)();
};
using StartupStrategies = std::vector<StartupStrategy>;

// The rows in search order. Made on first use, so rows added while the program loads find it.
StartupStrategies& gStartupStrategies();

// Puts the client template's row in front of the registry.
struct ClientStartupStrategy {
    explicit ClientStartupStrategy(StartupStrategy row);
};

// The template of the first row that shares a bit with `startMode`; with none, the client
// template. Null only when the program added no client row.
SmartPtr<IStartupTemplate> createStartupTemplate(tavolux::VornaStartMode startMode);

} // namespace application::controller
