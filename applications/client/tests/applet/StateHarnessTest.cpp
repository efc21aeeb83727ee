// The state machine around one state: rows lead into the state and out to probes, and the bus is
// read back in order, payloads included.
#include "StateHarness.h"

#include "events/AppState.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace application;
using Repository = application::service::DO_Repository;
using client::test::ProbeState;
using client::test::StateHarness;

using Counted = AppEvent<CHAT_GLOBAL_AMOUT_CHANGE, int>;

// Posts its entry count on entry and is done at once.
class CountingState : public AppState {
public:
    CountingState(AppStateMachine& machine, Repository& repository)
        : AppState("CountingState", machine, repository)
    {
    }

protected:
    void onEntry(QEvent* event) override
    {
        AppState::onEntry(event);
        post2EventBus(Counted::create(stateEntered()));
        post2EventBus(AppEvent<DONE_EVENT>::create());
    }
};

class StateHarnessTest : public ::testing::Test {
protected:
    StateHarnessTest() { mLoop.AssignCurrentForeignThread(); }
    ~StateHarnessTest() override
    {
        harness.reset();
        mLoop.EndForAssignedThread();
    }

    int mArgc = 1;
    char mProgram[24] = "client_applet_tests";
    char* mArgv[2] = { mProgram, nullptr };
    QApplication mApplication { mArgc, mArgv };
    hx::MessageLoop mLoop;
    ::service::ServiceRepository mServices;
    std::unique_ptr<Repository> mRepository { Repository::createIsolated_Repository(&mServices) };
    std::unique_ptr<StateHarness> harness = std::make_unique<StateHarness>();
};

TEST_F(StateHarnessTest, RowsLeadIntoTheStateAndOutToProbes)
{
    auto* state = new CountingState(harness->machine(), *mRepository);
    harness->enteredBy<UI_RESTORE>(*state);
    ProbeState* done = harness->leavesOn<DONE_EVENT>(*state, "done");
    ProbeState* cancelled = harness->leavesOn<CANCEL_EVENT>(*state, "cancelled");
    harness->start();
    EXPECT_TRUE(harness->in(harness->outside()));

    harness->post(AppEvent<UI_RESTORE>::create());
    EXPECT_TRUE(harness->in(*done));
    EXPECT_EQ(done->enteredBy, (std::vector<int> { DONE_EVENT }));
    EXPECT_TRUE(cancelled->enteredBy.empty());
    EXPECT_EQ(harness->seen(), (std::vector<int> { UI_RESTORE, CHAT_GLOBAL_AMOUT_CHANGE, DONE_EVENT }));
    ASSERT_NE(harness->newest<Counted>(), nullptr);
    EXPECT_EQ(harness->newest<Counted>()->mValue1, 1);
    EXPECT_EQ(harness->count(DONE_EVENT), 1);
}

TEST_F(StateHarnessTest, AnEventWithoutARowLeavesTheMachineWhereItIs)
{
    auto* state = new CountingState(harness->machine(), *mRepository);
    harness->enteredBy<UI_RESTORE>(*state);
    harness->start();
    harness->post(AppEvent<CANCEL_EVENT>::create());
    EXPECT_TRUE(harness->in(harness->outside()));
    EXPECT_EQ(state->stateEntered(), 0);
    EXPECT_EQ(harness->newest<Counted>(), nullptr);
}

} // namespace
