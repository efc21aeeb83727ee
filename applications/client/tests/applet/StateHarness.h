// A state machine around one application state under test. The machine starts in the probe
// `outside`; the test wires the rows that enter the state from there and the rows that leave it
// for probes of its own, posts events as any poster on the bus would, and reads where the machine
// went, which probe was entered by which event, and what went over the bus in which order.
//
// The state under test is made by the test with its createAndAddTo on machine(); the machine owns
// it and every probe. Main thread, whose task queue the Qt loop runs (a hx::MessageLoop assigned
// to it, as the settings model's fixture does); the repository the states use must outlive the
// harness.
#pragma once

#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "events/AppStateMachine.h"
#include "events/AppTransition.h"
#include "events/EventBusEndpoint.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QState>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace client::test {

// A target of a row: keeps the ids of the events that entered it.
class ProbeState : public QState {
public:
    explicit ProbeState(std::string name)
        : mName(std::move(name))
    {
    }
    std::string const& name() const { return mName; }
    std::vector<int> enteredBy;

protected:
    void onEntry(QEvent* event) override
    {
        QState::onEntry(event);
        enteredBy.push_back(event != nullptr ? int(event->type()) : 0);
    }

private:
    std::string mName;
};

// Posts like any participant and keeps every application event the bus delivers, in order.
class BusRecorder : public application::EventBusEndpoint {
public:
    explicit BusRecorder(application::EventBus& bus)
        : application::EventBusEndpoint(bus, 20)
    {
    }
    void onEventBus(std::shared_ptr<QEvent> const& event) override { received.push_back(event); }
    std::vector<std::shared_ptr<QEvent>> received;
};

class StateHarness {
public:
    StateHarness()
        : mMachine(std::make_unique<application::AppStateMachine>())
        , mOutside(probe("outside"))
        , mRecorder(mMachine->eventBus())
    {
    }
    ~StateHarness()
    {
        if (mMachine->isRunning())
            mMachine->stop();
        settle();
    }
    StateHarness(StateHarness const&) = delete;
    StateHarness& operator=(StateHarness const&) = delete;

    application::AppStateMachine& machine() { return *mMachine; }
    application::EventBus& bus() { return mMachine->eventBus(); }
    ProbeState& outside() { return *mOutside; }

    // A new target state of the machine.
    ProbeState* probe(char const* name)
    {
        auto* made = new ProbeState(name);
        mMachine->addState(made);
        return made;
    }
    // The row `from` --E--> `to`, as the machine's builder adds it.
    template <application::AppEventName E> static void row(QState& from, QAbstractState& to)
    {
        auto* transition = new application::AppTransition<E>;
        transition->setTargetState(&to);
        from.addTransition(transition);
    }
    // The row outside --E--> `state`.
    template <application::AppEventName E> void enteredBy(QState& state) { row<E>(*mOutside, state); }
    // A probe that `state` leaves for on E.
    template <application::AppEventName E> ProbeState* leavesOn(QState& state, char const* name)
    {
        ProbeState* target = probe(name);
        row<E>(state, *target);
        return target;
    }

    // Starts in outside and runs until the machine is there.
    void start()
    {
        mMachine->setInitialState(mOutside);
        mMachine->start();
        settle();
        ASSERT_TRUE(mMachine->isRunning());
    }
    // Posts through the recorder's endpoint and runs what follows.
    void post(application::AppEventPtr const& event)
    {
        mRecorder.post2EventBus(event);
        settle();
    }
    bool in(QAbstractState const& state) const
    {
        return mMachine->configuration().contains(const_cast<QAbstractState*>(&state));
    }

    // The ids delivered on the bus so far, in order.
    std::vector<int> seen() const
    {
        std::vector<int> ids;
        for (auto const& event : mRecorder.received)
            ids.push_back(int(event->type()));
        return ids;
    }
    // The same, of the given ids only (the states' own among the views' events).
    std::vector<int> seen(std::vector<int> const& only) const
    {
        std::vector<int> ids;
        for (int const id : seen())
            if (std::find(only.begin(), only.end(), id) != only.end())
                ids.push_back(id);
        return ids;
    }
    // How often the id went over the bus.
    int count(application::AppEventName id) const
    {
        int n = 0;
        for (auto const& event : mRecorder.received)
            n += int(event->type()) == int(id) ? 1 : 0;
        return n;
    }
    // The newest delivered event of Event's id with its payload; null when none came.
    template <class Event> Event const* newest() const
    {
        for (auto it = mRecorder.received.rbegin(); it != mRecorder.received.rend(); ++it)
            if (int((*it)->type()) == int(Event::cId))
                return static_cast<Event const*>(it->get());
        return nullptr;
    }
    void forget() { mRecorder.received.clear(); }

    // Runs the main thread's queue and Qt's events until what they post in turn is done, and
    // deletes what was closed for deletion.
    static void settle()
    {
        for (int i = 0; i < 12; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

private:
    std::unique_ptr<application::AppStateMachine> mMachine;
    ProbeState* mOutside;
    BusRecorder mRecorder;
};

} // namespace client::test
