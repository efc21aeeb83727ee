// Tells the test of each view close that reaches the event bus: "closed view" on standard output.
// Included by the one source of a stage program.
#pragma once

#include "events/AppEventName.h"
#include "events/EventBus.h"
#include "events/EventBusEndpoint.h"

#include <QEvent>

#include <iostream>
#include <memory>

class CloseViewSaying : public application::EventBusEndpoint {
public:
    explicit CloseViewSaying(application::EventBus& bus)
        : application::EventBusEndpoint(bus, 20)
    {
    }
    void onEventBus(std::shared_ptr<QEvent> const& event) override
    {
        if (event->type() == QEvent::Type(application::CLOSE_VIEW_EVENT))
            std::cout << "closed view" << std::endl;
    }
};
