#include "events/EventBusEndpoint.h"

#include "delegate/Task.h"
#include "threading/Post.h"
#include "threading/ThreadCheck.h"

#include <algorithm>

namespace application {

void internalPost2EventBus(EventBus const& bus, AppEventPtr const& event)
{
    bus(std::static_pointer_cast<QEvent>(event));
}

EventBusEndpoint::EventBusEndpoint(EventBus& bus, uint32_t historySize)
    : EventBusEndpoint(historySize)
{
    setup(bus);
}

EventBusEndpoint::EventBusEndpoint(uint32_t historySize)
    : mHistorySize(historySize)
    , mHomeThread(pthread_self())
{
}

EventBusEndpoint::~EventBusEndpoint()
{
    checkEndpointThread("EventBusEndpoint::~EventBusEndpoint");
    disconnect_all();
}

void EventBusEndpoint::checkEndpointThread([[maybe_unused]] char const* entry) const
{
    HX_CHECK_THREAD(pthread_equal(pthread_self(), mHomeThread), mHomeThread, entry);
}

void EventBusEndpoint::setup(EventBus& bus)
{
    checkEndpointThread("EventBusEndpoint::setup");
    mEventBus = &bus;
    bus.connect(this, &EventBusEndpoint::onEventBusPrivate);
}

EventBus& EventBusEndpoint::eventBus() const
{
    return *mEventBus;
}

void EventBusEndpoint::post2EventBus(AppEventPtr const& event)
{
    checkEndpointThread("EventBusEndpoint::post2EventBus");
    ++mSentEventCounter;
    mLastSentEventType = int32_t(event->type());
    if (mEventBus == nullptr)
        return;
    // The task keeps a copy of the bus (copies share its connections), so an emission still
    // queued when the machine goes reaches no one instead of a freed signal.
    EventBus bus = *mEventBus;
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
        new hx::delegate::FunctionTask([bus, event] { internalPost2EventBus(bus, event); })));
}

void EventBusEndpoint::post2EventBusIfVeryFirstEvent(AppEventPtr const& event)
{
    if (mSentEventCounter == 0)
        post2EventBus(event);
}

void EventBusEndpoint::post2EventBusIfLastEventNotOfType(AppEventPtr const& event)
{
    if (int(event->type()) != mLastSentEventType)
        post2EventBus(event);
}

void EventBusEndpoint::resetSentEventCounter()
{
    checkEndpointThread("EventBusEndpoint::resetSentEventCounter");
    mSentEventCounter = 0;
    mLastSentEventType = cNoAppEventType;
}

void EventBusEndpoint::add(AppEventPtr const& event)
{
    checkEndpointThread("EventBusEndpoint::add");
    mHistory.push_back(event);
    if (mHistory.size() > mHistorySize)
        mHistory.pop_front();
}

uint32_t EventBusEndpoint::eventHistorySize() const
{
    checkEndpointThread("EventBusEndpoint::eventHistorySize");
    return uint32_t(mHistory.size());
}

AbstractAppEvent* EventBusEndpoint::newestEvent() const
{
    checkEndpointThread("EventBusEndpoint::newestEvent");
    return mHistory.empty() ? nullptr : mHistory.back().get();
}

AbstractAppEvent* EventBusEndpoint::findNewestOf(AppEventName id) const
{
    checkEndpointThread("EventBusEndpoint::findNewestOf");
    auto found = std::find_if(
        mHistory.rbegin(), mHistory.rend(), [id](AppEventPtr const& event) { return int(event->type()) == int(id); });
    return found == mHistory.rend() ? nullptr : found->get();
}

void EventBusEndpoint::onEventBus(std::shared_ptr<QEvent> const&)
{
}

void EventBusEndpoint::onEventBusPrivate(std::shared_ptr<QEvent> const& event)
{
    if (!isAppEventType(event->type()))
        return;
    // Only application events travel on the bus with an id in range.
    add(std::static_pointer_cast<AbstractAppEvent>(event));
    onEventBus(event);
}

} // namespace application
