// The hint for people who use the program within a support team: where to read about logging in.
// Shown unless the configuration says the person asked not to see it again; ticking "Nicht mehr
// anzeigen" and pressing "OK" stores that. Stateless; main thread only (checked in debug builds).
#pragma once

#include "domainmodel/Configuration.h"

#include <QWidget>

#include <functional>

class DefaultDialogs {
public:
    // onClosed runs once when the hint closes, by "OK" or otherwise; not when it is not shown.
    // For a person in a support team, whom this program never serves: nothing calls it.
    static void showLoginAdvantageHint(QWidget* parent, SmartPtr<application::dm::Configuration> const& configuration,
        std::function<void()> const& onClosed);
};
