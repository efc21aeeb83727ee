#include "startup/Templates/StartupStrategies.h"

#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "startup/Templates/AsRunAs.h"
#include "startup/Templates/AsServiceRestarter.h"

namespace application::controller {

StartupStrategies& gStartupStrategies()
{
    static StartupStrategies rows {
        { &AsRunAs::implements, &AsRunAs::create },
        { &AsRemoteHostConfigurator::implements, &AsRemoteHostConfigurator::create },
        { &AsServiceRestarter::implements, &AsServiceRestarter::create },
    };
    return rows;
}

ClientStartupStrategy::ClientStartupStrategy(StartupStrategy row)
{
    gStartupStrategies().insert(gStartupStrategies().begin(), row);
}

SmartPtr<IStartupTemplate> createStartupTemplate(tavolux::VornaStartMode startMode)
{
    for (StartupStrategy const& row : gStartupStrategies()) {
        if (row.implements() & startMode)
            return row.create();
    }
    for (StartupStrategy const& row : gStartupStrategies()) {
        if (row.implements() & tavolux::AsClient)
            return row.create();
    }
    return nullptr;
}

} // namespace application::controller
