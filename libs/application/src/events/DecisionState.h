// application::DecisionState: a state that exists only to choose the next event. On entry it hands
// its decision function a post function, which the decision calls with the event it decides on, at
// once or when an asynchronous answer arrives. While the state is active a call posts a copy of the
// event straight to the machine (not over the bus: no endpoint sees it, and no range check
// applies); after the state was left, or once it is gone, a call is dropped without notice.
//
// An empty decision function throws std::bad_function_call from the entry. The machine owns the
// state. Main thread only: the post function is called there.
#pragma once

#include "events/AppEvent.h"

#include <QEvent>
#include <QState>

#include <functional>
#include <pthread.h>
#include <string>

namespace application {

class AppStateMachine;

class DecisionState : public QState {
public:
    using PostFunction = std::function<void(AppEventPtr const&)>;
    using Decision = std::function<void(PostFunction const&)>;

    static DecisionState* createAndAddTo(AppStateMachine& machine, Decision const& decision);
    static DecisionState* createAndAddTo(char const* name, AppStateMachine& machine, Decision const& decision);

    DecisionState(char const* name, AppStateMachine& machine, Decision decision);
    ~DecisionState() override;

    std::string const& name() const { return mName; }
    bool isActive() const { return mIsActive; }
    void post2EventBus(AppEventPtr const& event);

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    AppStateMachine* mMachine;
    Decision mDecision;
    std::string mName;
    bool mIsActive = false;
    pthread_t mHomeThread;
};

} // namespace application
