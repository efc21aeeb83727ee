#include "MainLoop.h"

#include "delegate/SignalToFunctorBridge.h"
#include "events/EventBus.h"
#include "events/EventBusEndpoint.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace application;
using namespace application::test;

using EventBusTest = MainLoopTest;

int amountOf(AbstractAppEvent const* event)
{
    return static_cast<ChatAmount const*>(event)->mValue1;
}

TEST_F(EventBusTest, NoEndpointSeesAPostBeforeThePostersQueueRuns)
{
    EventBus bus;
    RecordingEndpoint poster(bus);
    RecordingEndpoint other(bus);
    poster.post2EventBus(ChatAmount::create(1));
    poster.post2EventBus(ChatAmount::create(2));
    EXPECT_EQ(poster.sentEventCounter(), 2) << "counted when posted";
    EXPECT_EQ(poster.eventHistorySize(), 0u);
    EXPECT_EQ(other.eventHistorySize(), 0u);
    EXPECT_TRUE(other.received.empty());

    settle();
    for (RecordingEndpoint* endpoint : { &poster, &other }) {
        ASSERT_EQ(endpoint->eventHistorySize(), 2u) << "the poster's own posts come back to it";
        ASSERT_EQ(endpoint->received.size(), 2u);
        EXPECT_EQ(amountOf(static_cast<AbstractAppEvent*>(endpoint->received[0].get())), 1) << "in posting order";
        EXPECT_EQ(amountOf(endpoint->newestEvent()), 2);
    }
    EXPECT_EQ(poster.received[0], other.received[0]) << "one event object for every endpoint";
}

TEST_F(EventBusTest, AHandlerThatPostsSeesItsEventAfterTheCurrentDeliveryEnds)
{
    EventBus bus;
    struct Reposter : RecordingEndpoint {
        using RecordingEndpoint::RecordingEndpoint;
        void onEventBus(std::shared_ptr<QEvent> const& event) override
        {
            RecordingEndpoint::onEventBus(event);
            if (event->type() == QEvent::Type(CLOSE_VIEW_EVENT))
                post2EventBus(ChatAmount::create(9));
        }
    };
    Reposter reposter(bus);
    RecordingEndpoint after(bus);
    reposter.post2EventBus(CloseView::create());
    turn();
    ASSERT_EQ(after.received.size(), 1u) << "the repost waits for the next turn";
    settle();
    ASSERT_EQ(after.received.size(), 2u);
    EXPECT_EQ(after.received[1]->type(), QEvent::Type(CHAT_GLOBAL_AMOUT_CHANGE));
}

TEST_F(EventBusTest, ConditionalPostsCountWhenPostedNotWhenDelivered)
{
    struct Row {
        char const* what;
        std::function<void(EventBusEndpoint&)> act;
        int delivered;
    };
    Row const rows[] = {
        { "two very-first posts in one turn post once",
            [](EventBusEndpoint& e) {
                e.post2EventBusIfVeryFirstEvent(CloseView::create());
                e.post2EventBusIfVeryFirstEvent(CloseView::create());
            },
            1 },
        { "a very-first post after another post posts nothing",
            [](EventBusEndpoint& e) {
                e.post2EventBus(ChatAmount::create(1));
                e.post2EventBusIfVeryFirstEvent(CloseView::create());
            },
            1 },
        { "a reset makes the next one the very first again",
            [](EventBusEndpoint& e) {
                e.post2EventBusIfVeryFirstEvent(CloseView::create());
                e.resetSentEventCounter();
                e.post2EventBusIfVeryFirstEvent(CloseView::create());
            },
            2 },
        { "a fresh endpoint has posted no type",
            [](EventBusEndpoint& e) { e.post2EventBusIfLastEventNotOfType(CloseView::create()); }, 1 },
        { "the type posted last is not posted again",
            [](EventBusEndpoint& e) {
                e.post2EventBusIfLastEventNotOfType(CloseView::create());
                e.post2EventBusIfLastEventNotOfType(CloseView::create());
            },
            1 },
        { "another type is posted",
            [](EventBusEndpoint& e) {
                e.post2EventBus(CloseView::create());
                e.post2EventBusIfLastEventNotOfType(ChatAmount::create(3));
            },
            2 },
        { "after a reset the same type is posted",
            [](EventBusEndpoint& e) {
                e.post2EventBus(CloseView::create());
                e.resetSentEventCounter();
                e.post2EventBusIfLastEventNotOfType(CloseView::create());
            },
            2 },
    };
    for (Row const& row : rows) {
        EventBus bus;
        RecordingEndpoint poster(bus);
        RecordingEndpoint listener(bus);
        row.act(poster);
        settle();
        EXPECT_EQ(listener.received.size(), size_t(row.delivered)) << row.what;
    }
}

TEST_F(EventBusTest, TheHistoryKeepsTheNewestOfItsSize)
{
    EventBus bus;
    RecordingEndpoint poster(bus);
    RecordingEndpoint small(bus, 3);
    poster.post2EventBus(LeaveSession::create(1));
    for (int i = 2; i <= 20; ++i)
        poster.post2EventBus(ChatAmount::create(i));
    settle();
    EXPECT_EQ(poster.eventHistorySize(), 20u);
    EXPECT_NE(poster.findNewestOf(LEAVE_SESSION_EVENT), nullptr) << "the 20th event leaves the first in";

    poster.post2EventBus(ChatAmount::create(21));
    settle();
    EXPECT_EQ(poster.eventHistorySize(), 20u);
    EXPECT_EQ(poster.findNewestOf(LEAVE_SESSION_EVENT), nullptr) << "the 21st pushes the oldest out";
    EXPECT_EQ(amountOf(poster.newestEvent()), 21);
    EXPECT_EQ(small.eventHistorySize(), 3u);
    EXPECT_EQ(poster.received.size(), 21u) << "the hook sees every event, kept or not";
}

TEST_F(EventBusTest, FindNewestOfAnswersTheNewestKeptEventOfThatId)
{
    EventBus bus;
    RecordingEndpoint poster(bus);
    EXPECT_EQ(poster.findNewestOf(LEAVE_SESSION_EVENT), nullptr);
    EXPECT_EQ(poster.newestEvent(), nullptr);
    poster.post2EventBus(LeaveSession::create(1));
    poster.post2EventBus(CloseView::create());
    poster.post2EventBus(LeaveSession::create(2));
    poster.post2EventBus(ChatAmount::create(3));
    settle();
    AbstractAppEvent* found = poster.findNewestOf(LEAVE_SESSION_EVENT);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(static_cast<LeaveSession*>(found)->mValue1, 2) << "the newer session's end, not the older one's";
    EXPECT_EQ(poster.findNewestOf(UI_RESTORE), nullptr);
    EXPECT_EQ(poster.newestEvent()->type(), QEvent::Type(CHAT_GLOBAL_AMOUT_CHANGE));
}

TEST_F(EventBusTest, TypesOutsideTheRangeReachNoHistoryAndNoHook)
{
    EventBus bus;
    RecordingEndpoint endpoint(bus);
    struct Row {
        int type;
        bool kept;
    };
    Row const rows[] = {
        { 0, false },
        { 1000, false },
        { 1001, true },
        { 1051, true },
        { 1052, true },
        { 1053, true },
        { 1054, false },
        { 65535, false },
    };
    for (Row const& row : rows) {
        endpoint.received.clear();
        uint32_t const before = endpoint.eventHistorySize();
        // An owner emits the bus directly: delivered at once, counting nothing.
        bus(std::make_shared<AnyTypeEvent>(QEvent::Type(row.type)));
        EXPECT_EQ(endpoint.eventHistorySize(), before + (row.kept ? 1 : 0)) << row.type;
        EXPECT_EQ(endpoint.received.size(), row.kept ? 1u : 0u) << row.type;
    }
    EXPECT_EQ(endpoint.sentEventCounter(), 0);
}

TEST_F(EventBusTest, AnEndpointAttachedLaterReceivesFromThen)
{
    EventBus bus;
    RecordingEndpoint poster(bus);
    struct Late : EventBusEndpoint {
        Late()
            : EventBusEndpoint(20)
        {
        }
    } late;
    poster.post2EventBus(CloseView::create());
    settle();
    late.setup(bus);
    EXPECT_EQ(&late.eventBus(), &bus);
    poster.post2EventBus(ChatAmount::create(5));
    settle();
    ASSERT_EQ(late.eventHistorySize(), 1u);
    EXPECT_EQ(amountOf(late.newestEvent()), 5);
}

TEST_F(EventBusTest, AnEndpointThatWentOrDisconnectedReceivesNothing)
{
    EventBus bus;
    RecordingEndpoint poster(bus);
    RecordingEndpoint leaving(bus);
    auto gone = std::make_unique<RecordingEndpoint>(bus);
    poster.post2EventBus(CloseView::create());
    gone.reset();
    leaving.disconnect_all();
    settle();
    EXPECT_TRUE(leaving.received.empty());
    EXPECT_EQ(poster.received.size(), 1u);
}

TEST_F(EventBusTest, AnEmissionQueuedWhenTheBusGoesReachesNobody)
{
    auto bus = std::make_unique<EventBus>();
    auto poster = std::make_unique<RecordingEndpoint>(*bus);
    auto payload = std::make_shared<int>(7);
    using Holding = AppEvent<ENTER_INQUIRY_EVENT, std::shared_ptr<int>>;
    poster->post2EventBus(Holding::create(payload));
    poster.reset();
    bus.reset();
    EXPECT_EQ(payload.use_count(), 2) << "still queued";
    settle(); // under the sanitizers: no use of the freed signal
    EXPECT_EQ(payload.use_count(), 1) << "delivered to nobody, nobody keeps the event";
}

TEST_F(EventBusTest, EventsAndTheirPayloadLiveAsLongAsAHolderKeepsThem)
{
    EventBus bus;
    RecordingEndpoint endpoint(bus, 1);
    auto payload = std::make_shared<int>(7);
    using Holding = AppEvent<ENTER_INQUIRY_EVENT, std::shared_ptr<int>>;
    endpoint.post2EventBus(Holding::create(payload));
    EXPECT_EQ(payload.use_count(), 2) << "the queued emission holds the event";
    settle();
    endpoint.received.clear();
    EXPECT_EQ(payload.use_count(), 2) << "the history holds it";
    endpoint.post2EventBus(CloseView::create());
    settle();
    endpoint.received.clear();
    EXPECT_EQ(payload.use_count(), 1) << "pushed out of the history, nobody holds it";
}

TEST(SignalToFunctorBridge, CallsItsFunctionUntilItGoes)
{
    EventBus bus;
    int calls = 0;
    using Bridge = hx::delegate::SignalToFunctorBridge1<EventBus, std::function<void(std::shared_ptr<QEvent> const&)>>;
    SmartPtr<Bridge> bridge = new Bridge(bus, [&](std::shared_ptr<QEvent> const&) { ++calls; });
    bus(std::make_shared<QEvent>(QEvent::User));
    EXPECT_EQ(calls, 1);
    bridge = nullptr;
    bus(std::make_shared<QEvent>(QEvent::User));
    EXPECT_EQ(calls, 1);

    SmartPtr<Bridge> empty = new Bridge(bus, {});
    EXPECT_THROW(bus(std::make_shared<QEvent>(QEvent::User)), std::bad_function_call);
}

#ifndef NDEBUG
// A row per entry: called from another thread than the endpoint's, it ends the process.
struct EndpointEntry {
    char const* entry;
    std::function<void(std::unique_ptr<EventBusEndpoint>&)> call;
};

class EventBusEndpointThreadRule : public testing::TestWithParam<EndpointEntry> { };

TEST_P(EventBusEndpointThreadRule, AnEntryFromAnotherThreadEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            EventBus bus;
            auto endpoint = std::make_unique<EventBusEndpoint>(bus, 20);
            std::thread intruder([&] { GetParam().call(endpoint); });
            intruder.join();
        },
        std::string("Thread rule broken: ") + GetParam().entry + " called on thread");
}

INSTANTIATE_TEST_SUITE_P(Entries, EventBusEndpointThreadRule,
    testing::Values(
        EndpointEntry { "EventBusEndpoint::post2EventBus",
            [](std::unique_ptr<EventBusEndpoint>& endpoint) { endpoint->post2EventBus(CloseView::create()); } },
        EndpointEntry { "EventBusEndpoint::newestEvent",
            [](std::unique_ptr<EventBusEndpoint>& endpoint) { endpoint->newestEvent(); } },
        EndpointEntry { "EventBusEndpoint::resetSentEventCounter",
            [](std::unique_ptr<EventBusEndpoint>& endpoint) { endpoint->resetSentEventCounter(); } },
        EndpointEntry { "EventBusEndpoint::~EventBusEndpoint",
            [](std::unique_ptr<EventBusEndpoint>& endpoint) { endpoint.reset(); } }),
    [](testing::TestParamInfo<EndpointEntry> const& info) {
        std::string name;
        for (char const* c = info.param.entry; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });
#endif

} // namespace
