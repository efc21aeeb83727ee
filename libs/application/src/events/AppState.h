// application::AppState: the base of every application state. A Qt state of the machine it adds
// itself to when made, an endpoint on that machine's bus (history 20) and a way into the domain
// model. Per entry it is active, counts the entry and starts its endpoint's sent count afresh, so
// post2EventBusIfVeryFirstEvent and post2EventBusIfLastEventNotOfType count per visit; per exit it
// is inactive. It keeps the endpoint's onEventBus, which does nothing: a state learns of bus events
// through its history and its transitions, and reads the event that entered it from onEntry's
// argument, the machine's copy.
//
// Subclasses call AppState::onEntry first and AppState::onExit last, and test isActive() in the
// answers of asynchronous work. The machine owns every state. Main thread only.
#pragma once

#include "events/EventBusEndpoint.h"
#include "service/DM_AccessTools.h"

#include <QEvent>
#include <QState>

#include <cstdint>
#include <string>

namespace application {

class AppStateMachine;

namespace service {
class DO_Repository;
}

class AppState : public QState, public DM_AccessTools, public EventBusEndpoint {
public:
    static constexpr uint32_t cHistorySize = 20;

    AppState(char const* name, AppStateMachine& machine, service::DO_Repository& repository);
    ~AppState() override;

    std::string const& name() const { return mName; }
    bool isActive() const { return mIsActive; }
    int32_t stateEntered() const { return mStateEntered; }

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    std::string mName;
    bool mIsActive = false;
    int32_t mStateEntered = 0;
};

} // namespace application
