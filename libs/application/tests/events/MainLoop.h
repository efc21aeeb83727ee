// The main thread as the program has it: a message loop bound to it whose tasks the Qt event loop
// runs, for one test. `settle` runs turns of the Qt loop until nothing is left to do: queued
// emissions, the state machines' own events, and whatever those post in turn.
#pragma once

#include "events/AppEvent.h"
#include "events/EventBusEndpoint.h"
#include "threading/MessageLoop.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace application::test {

class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mLoop = new hx::MessageLoop;
        mLoop->AssignCurrentForeignThread();
    }
    void TearDown() override
    {
        settle();
        mLoop->EndForAssignedThread();
        delete mLoop;
    }
    // One pass over what is queued now; what it queues waits for the next pass.
    static void turn() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            turn();
    }

    hx::MessageLoop* mLoop = nullptr;
};

// An endpoint that records what reaches its onEventBus.
class RecordingEndpoint : public EventBusEndpoint {
public:
    explicit RecordingEndpoint(EventBus& bus, uint32_t historySize = 20)
        : EventBusEndpoint(bus, historySize)
    {
    }
    void onEventBus(std::shared_ptr<QEvent> const& event) override { received.push_back(event); }
    std::vector<std::shared_ptr<QEvent>> received;
};

// An event of any type, as a poster outside the table could emit it.
struct AnyTypeEvent : AbstractAppEvent {
    using AbstractAppEvent::AbstractAppEvent;
    AnyTypeEvent* clone() const override { return new AnyTypeEvent(*this); }
};

// Each used id is posted with one payload form.
using CloseView = AppEvent<CLOSE_VIEW_EVENT>;
using LeaveSession = AppEvent<LEAVE_SESSION_EVENT, int>;
using ChatAmount = AppEvent<CHAT_GLOBAL_AMOUT_CHANGE, int>;
using ConnectTo = AppEvent<CONNECT_TO_EVENT, std::string>;

} // namespace application::test
