// application::EventBusEndpoint: a participant's side of the event bus. It posts application
// events and keeps the ones it receives in a history of bounded size.
//
// Posting never delivers at once: post2EventBus counts the event and remembers its id at once, and
// queues the emission on the calling thread's own task queue, so every endpoint (the poster's own
// included) and the state machine see it after the current turn, in posting order. The receiver
// keeps only ids 1001 to 1053: each goes to the newest end of the history (the oldest leaves once
// it holds more than its size) and then to the virtual onEventBus.
//
// A slot owner: destroying it, or disconnect_all, ends its bus connection. Main thread only (the
// thread that makes it); the entries check it in debug builds. Results of newestEvent and
// findNewestOf are borrowed from the history and valid until the next delivery.
#pragma once

#include "delegate/CallBack.h"
#include "events/AppEvent.h"
#include "events/EventBus.h"

#include <QEvent>

#include <cstdint>
#include <deque>
#include <memory>
#include <pthread.h>

namespace application {

class EventBusEndpoint : public hx::delegate::CallBack {
public:
    EventBusEndpoint(EventBus& bus, uint32_t historySize);
    // Not attached yet; setup attaches it.
    explicit EventBusEndpoint(uint32_t historySize);
    ~EventBusEndpoint() override;

    void setup(EventBus& bus);
    EventBus& eventBus() const;

    void post2EventBus(AppEventPtr const& event);
    // Posts only when this endpoint has posted nothing since construction or the last reset.
    void post2EventBusIfVeryFirstEvent(AppEventPtr const& event);
    // Posts unless the event's id is the one this endpoint posted last.
    void post2EventBusIfLastEventNotOfType(AppEventPtr const& event);
    void resetSentEventCounter();

    void add(AppEventPtr const& event);
    uint32_t eventHistorySize() const;
    // The most recent kept event; null when none is kept.
    AbstractAppEvent* newestEvent() const;
    // The most recent kept event of that id; null when none is kept.
    AbstractAppEvent* findNewestOf(AppEventName id) const;

    int32_t sentEventCounter() const { return mSentEventCounter; }

    // Every application event this endpoint receives, after it entered the history.
    virtual void onEventBus(std::shared_ptr<QEvent> const& event);

private:
    void onEventBusPrivate(std::shared_ptr<QEvent> const& event);
    void checkEndpointThread(char const* entry) const;

    EventBus* mEventBus = nullptr;
    std::deque<AppEventPtr> mHistory;
    uint32_t mHistorySize;
    int32_t mSentEventCounter = 0;
    int32_t mLastSentEventType = cNoAppEventType;
    pthread_t mHomeThread;
};

} // namespace application
