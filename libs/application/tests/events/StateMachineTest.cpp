#include "MainLoop.h"

#include "events/AppState.h"
#include "events/AppStateMachine.h"
#include "events/AppTransition.h"
#include "events/DecisionState.h"
#include "service/DM_AccessTools.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QAbstractTransition>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace application;
using namespace application::test;

// A state that keeps what entered it; on entry it may post through its endpoint.
class RecordingState : public AppState {
public:
    RecordingState(char const* name, AppStateMachine& machine, application::service::DO_Repository& repository)
        : AppState(name, machine, repository)
    {
    }
    struct Entry {
        QEvent const* event;
        int type;
        std::string payload; // of a CONNECT_TO_EVENT
    };
    std::vector<Entry> entries;
    std::function<void(RecordingState&)> onEntered;

protected:
    void onEntry(QEvent* event) override
    {
        AppState::onEntry(event);
        Entry entry { event, event ? int(event->type()) : 0, {} };
        if (event && event->type() == QEvent::Type(CONNECT_TO_EVENT))
            entry.payload = static_cast<ConnectTo*>(event)->mValue1;
        entries.push_back(entry);
        if (onEntered)
            onEntered(*this);
    }
};

// Fires on one type, whatever it is: shows which events reach the machine at all.
class TypeTransition : public QAbstractTransition {
public:
    explicit TypeTransition(int type)
        : mType(type)
    {
    }

protected:
    bool eventTest(QEvent* event) override { return event != nullptr && int(event->type()) == mType; }
    void onTransition(QEvent*) override { }

private:
    int mType;
};

template <AppEventName E> void connectOn(QState* from, QAbstractState* to)
{
    auto* transition = new AppTransition<E>;
    transition->setTargetState(to);
    from->addTransition(transition);
}

void connectOnType(int type, QState* from, QAbstractState* to)
{
    auto* transition = new TypeTransition(type);
    transition->setTargetState(to);
    from->addTransition(transition);
}

class StateMachineTest : public MainLoopTest {
protected:
    RecordingState* state(char const* name) { return new RecordingState(name, *machine, *facade); }
    void start(QAbstractState* initial)
    {
        machine->setInitialState(initial);
        machine->start();
        settle();
        ASSERT_TRUE(machine->isRunning());
    }
    bool in(QAbstractState* state) const { return machine->configuration().contains(state); }

    ::service::ServiceRepository services;
    std::unique_ptr<application::service::DO_Repository> facade {
        application::service::DO_Repository::createIsolated_Repository(&services)
    };
    std::unique_ptr<AppStateMachine> machine = std::make_unique<AppStateMachine>();
    RecordingEndpoint poster { machine->eventBus() };
};

TEST_F(StateMachineTest, TheEnteredStateGetsTheMachinesCopyOfTheBusEvent)
{
    RecordingState* a = state("A");
    RecordingState* b = state("B");
    connectOn<CONNECT_TO_EVENT>(a, b);
    start(a);
    poster.post2EventBus(ConnectTo::create("12345678"));
    settle();
    ASSERT_TRUE(in(b));
    ASSERT_EQ(b->entries.size(), 1u);
    AbstractAppEvent const* onBus = poster.findNewestOf(CONNECT_TO_EVENT);
    ASSERT_NE(onBus, nullptr);
    EXPECT_NE(b->entries[0].event, onBus) << "a copy, not the bus object";
    EXPECT_EQ(b->entries[0].type, CONNECT_TO_EVENT);
    EXPECT_EQ(b->entries[0].payload, "12345678");
    EXPECT_EQ(b->findNewestOf(CONNECT_TO_EVENT), onBus) << "the states' endpoints keep the bus object";
    EXPECT_TRUE(b->isActive());
    EXPECT_FALSE(a->isActive());
    EXPECT_EQ(a->name(), "A");
}

TEST_F(StateMachineTest, AnEventWithoutTransitionChangesNothingButIsKept)
{
    RecordingState* a = state("A");
    RecordingState* b = state("B");
    connectOn<CLOSE_VIEW_EVENT>(a, b);
    start(a);
    poster.post2EventBus(AppEvent<UI_RESTORE>::create());
    settle();
    EXPECT_TRUE(in(a));
    EXPECT_EQ(a->entries.size(), 1u);
    ASSERT_NE(a->findNewestOf(UI_RESTORE), nullptr);
    ASSERT_NE(b->findNewestOf(UI_RESTORE), nullptr) << "an inactive state's endpoint keeps it too";
}

TEST_F(StateMachineTest, OnlyApplicationEventTypesReachTheMachine)
{
    struct Row {
        int type;
        bool reaches;
    };
    Row const rows[] = { { 1000, false }, { 1051, true }, { 1053, true }, { 1054, false } };
    for (Row const& row : rows) {
        machine = std::make_unique<AppStateMachine>();
        RecordingEndpoint endpoint(machine->eventBus());
        RecordingState* a = state("A");
        RecordingState* b = state("B");
        connectOnType(row.type, a, b);
        start(a);
        machine->eventBus()(std::make_shared<AnyTypeEvent>(QEvent::Type(row.type)));
        settle();
        EXPECT_EQ(in(b), row.reaches) << row.type;
    }
}

TEST_F(StateMachineTest, EachVisitCountsItsOwnFirstEvent)
{
    RecordingState* a = state("A");
    RecordingState* b = state("B");
    connectOn<CLOSE_VIEW_EVENT>(a, b);
    connectOn<CANCEL_EVENT>(b, a);
    a->onEntered = [](RecordingState& self) {
        self.post2EventBusIfVeryFirstEvent(ChatAmount::create(self.stateEntered()));
        self.post2EventBusIfVeryFirstEvent(ChatAmount::create(-1));
    };
    start(a);
    poster.post2EventBus(CloseView::create());
    settle();
    poster.post2EventBus(AppEvent<CANCEL_EVENT>::create());
    settle();
    EXPECT_TRUE(in(a));
    EXPECT_EQ(a->stateEntered(), 2);
    EXPECT_EQ(b->stateEntered(), 1);
    std::vector<int> amounts;
    for (auto const& event : poster.received) {
        if (event->type() == QEvent::Type(CHAT_GLOBAL_AMOUT_CHANGE))
            amounts.push_back(static_cast<ChatAmount*>(event.get())->mValue1);
    }
    EXPECT_EQ(amounts, (std::vector<int> { 1, 2 })) << "one first event per visit";
}

TEST_F(StateMachineTest, ADecisionsPostsGoToTheMachineInTurn)
{
    RecordingState* b = state("B");
    RecordingState* c = state("C");
    RecordingState* wrong = state("wrong");
    DecisionState* decide = DecisionState::createAndAddTo(*machine, [](DecisionState::PostFunction const& post) {
        post(AppEvent<DECISION_YES>::create());
        post(AppEvent<DONE_EVENT>::create());
    });
    EXPECT_EQ(decide->name(), "DecisionState");
    connectOn<DECISION_YES>(decide, b);
    connectOn<DONE_EVENT>(decide, wrong);
    connectOn<DONE_EVENT>(b, c);
    start(decide);
    EXPECT_TRUE(in(c)) << "the second post is tested in the state the first led to";
    EXPECT_EQ(wrong->stateEntered(), 0);
    EXPECT_EQ(poster.findNewestOf(DECISION_YES), nullptr) << "not over the bus";
    EXPECT_EQ(poster.eventHistorySize(), 0u);
}

TEST_F(StateMachineTest, ADecisionAfterItsStateWasLeftIsDropped)
{
    RecordingState* b = state("B");
    RecordingState* other = state("other");
    DecisionState::PostFunction later;
    DecisionState* decide = DecisionState::createAndAddTo(
        "AskTheServer", *machine, [&later](DecisionState::PostFunction const& post) { later = post; });
    EXPECT_EQ(decide->name(), "AskTheServer");
    connectOn<DECISION_YES>(decide, b);
    connectOn<CANCEL_EVENT>(decide, other);
    start(decide);
    EXPECT_TRUE(decide->isActive());
    poster.post2EventBus(AppEvent<CANCEL_EVENT>::create());
    settle();
    ASSERT_TRUE(in(other));
    EXPECT_FALSE(decide->isActive());
    later(AppEvent<DECISION_YES>::create());
    settle();
    EXPECT_TRUE(in(other));
    EXPECT_EQ(b->stateEntered(), 0);

    machine.reset();
    later(AppEvent<DECISION_YES>::create()); // the state is gone: dropped, no use after free
}

TEST_F(StateMachineTest, ADecisionReachesTheMachineWithAnyType)
{
    RecordingState* b = state("B");
    DecisionState* decide = DecisionState::createAndAddTo(*machine,
        [](DecisionState::PostFunction const& post) { post(std::make_shared<AnyTypeEvent>(QEvent::Type(1054))); });
    connectOnType(1054, decide, b);
    start(decide);
    EXPECT_TRUE(in(b));
}

TEST_F(StateMachineTest, ADecisionStateWithoutDecisionThrowsOnEntry)
{
    struct Exposed : DecisionState {
        using DecisionState::DecisionState;
        using DecisionState::onEntry;
    };
    auto* bare = new Exposed("bare", *machine, {});
    EXPECT_THROW(bare->onEntry(nullptr), std::bad_function_call);
}

TEST_F(StateMachineTest, StatesReachTheRepositoryTheyWereMadeWith)
{
    RecordingState* a = state("A");
    EXPECT_TRUE(a->hasObjects());
    EXPECT_EQ(a->objects(), facade.get());
    EXPECT_EQ(a->services(), &services);
    DM_AccessTools later;
    EXPECT_FALSE(later.hasObjects());
    // Without a repository its look-ups find nothing and answer an empty list at once.
    EXPECT_FALSE(later.localInstance("ProductRole"));
    EXPECT_FALSE(later.createDistributedObject("ProductRole"));
    bool answered = false;
    later.findDistributed({}, [&](auto const& list) { answered = !list || list->empty(); });
    EXPECT_TRUE(answered);
    later.setup(facade.get());
    EXPECT_EQ(later.services(), &services);
}

TEST_F(StateMachineTest, ItTakesEventsOnlyWhileItRuns)
{
    RecordingState* a = state("A");
    RecordingState* b = state("B");
    connectOn<CLOSE_VIEW_EVENT>(a, b);
    connectOn<CANCEL_EVENT>(b, a);
    machine->setInitialState(a);
    poster.post2EventBus(AppEvent<CANCEL_EVENT>::create());
    settle();
    EXPECT_FALSE(machine->isRunning()) << "nothing runs it yet; the event is dropped, not leaked";

    machine->start();
    settle();
    poster.post2EventBus(CloseView::create());
    settle();
    EXPECT_TRUE(in(b));

    machine->stop();
    settle();
    poster.post2EventBus(AppEvent<CANCEL_EVENT>::create());
    settle();
    EXPECT_FALSE(machine->isRunning());
    EXPECT_EQ(a->stateEntered(), 1);
}

TEST_F(StateMachineTest, TheMachineGoesWithEmissionsAndStatesLeft)
{
    RecordingState* a = state("A");
    RecordingState* b = state("B");
    connectOn<CLOSE_VIEW_EVENT>(a, b);
    start(a);
    a->post2EventBus(CloseView::create());
    poster.post2EventBus(CloseView::create());
    machine.reset();
    settle(); // under the sanitizers: no state, bridge or bus is touched after it went
    EXPECT_EQ(poster.received.size(), 2u) << "the endpoint that stays still hears the bus";
}

} // namespace
