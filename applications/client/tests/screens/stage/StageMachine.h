// A state machine around one application state for the stage programs: it starts in a plain state
// `outside`, the stage adds the rows into its state and out to probes that write "left to <name>",
// and events are posted over the bus as any participant posts them. Main thread.
#pragma once

#include "events/AppEvent.h"
#include "events/AppStateMachine.h"
#include "events/AppTransition.h"
#include "events/EventBusEndpoint.h"
#include "screens/stage/StageLog.h"

#include <QAbstractState>
#include <QMetaObject>
#include <QState>

#include <memory>
#include <string>

// A target of a row: tells the test that the machine went there.
class TellingProbe : public QState {
public:
    explicit TellingProbe(std::string name)
        : mName(std::move(name))
    {
    }

protected:
    void onEntry(QEvent* event) override
    {
        QState::onEntry(event);
        // Whole, under the lock the log writer's thread says its lines with: said in pieces, a
        // log line could land inside it.
        sayOnStage("left to " + mName);
    }

private:
    std::string mName;
};

class StageMachine {
public:
    StageMachine()
        : mOutside(new QState)
    {
        mMachine->addState(mOutside);
        mMachine->setInitialState(mOutside);
    }
    ~StageMachine() { mPoster.reset(); }

    application::AppStateMachine& machine() { return *mMachine; }
    QState& outside() { return *mOutside; }

    template <application::AppEventName E> static void row(QState& from, QAbstractState& to)
    {
        auto* transition = new application::AppTransition<E>;
        transition->setTargetState(&to);
        from.addTransition(transition);
    }
    // A probe that `from` leaves for on E.
    template <application::AppEventName E> void leavesOn(QState& from, char const* name)
    {
        auto* probe = new TellingProbe(name);
        mMachine->addState(probe);
        row<E>(from, *probe);
    }
    void start() { mMachine->start(); }
    // Posted once the machine runs: it takes events only from the turn after its start.
    void post(application::AppEventPtr const& event)
    {
        QMetaObject::invokeMethod(
            mMachine.get(), [this, event] { mPoster->post2EventBus(event); }, Qt::QueuedConnection);
    }

private:
    std::unique_ptr<application::AppStateMachine> mMachine = std::make_unique<application::AppStateMachine>();
    std::unique_ptr<application::EventBusEndpoint> mPoster
        = std::make_unique<application::EventBusEndpoint>(mMachine->eventBus(), 20);
    QState* mOutside;
};
