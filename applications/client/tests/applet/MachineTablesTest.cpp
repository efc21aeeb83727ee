// Both machines' transitions over probe states: each row of the tables below leads where it says,
// and every other pair of state and application event (1001 to 1053) leaves the machine where it
// is. The tables are written out here from the rows the machines are meant to have, apart from
// the code that adds them.
#include "StateHarness.h"

#include "applet/CustomerTransitions.h"
#include "applet/RemoteHostTransitions.h"

#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "events/AppStateMachine.h"
#include "events/EventBus.h"

#include <QApplication>
#include <QFinalState>
#include <QState>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace application;
using client::test::ProbeState;
using client::test::StateHarness;

// An event of an id chosen at run time; the rows read the id only.
struct TableEvent : AbstractAppEvent {
    // QEvent::User is 1000, so the application's ids from 1001 up lie in the range Qt leaves to
    // custom events.
    explicit TableEvent(int id)
        : AbstractAppEvent(QEvent::Type(id))
    {
    }
    TableEvent* clone() const override { return new TableEvent(*this); }
};

// States are matched by name, so the spelling must be that of the probe lists below. A pair of
// from and event belongs in one row only: the pair check lets a later row override an earlier one.
struct TableRow {
    char const* from;
    AppEventName event;
    char const* to; // "final": the machine's final state
};

// The number of rows here has to agree with the transition count in the first test. Closing the
// view on the start screen asks first, by way of decideToLeaveApplication, while QUIT_EVENT goes
// straight to EndScreenState. A state without a LOST_RIGHT_TO_LIFE row, such as
// AdHoc_InquiryEndState, is expected to ignore that event.
std::vector<TableRow> const cCustomerRows {
    { "findInitialUI_State", DECISION_NO, "CheckServerChangeState" },
    { "findInitialUI_State", LOST_RIGHT_TO_LIFE, "final" },
    { "CheckServerChangeState", DONE_EVENT, "ShowNotConfirmedInquiryAbstractsState" },
    { "CheckServerChangeState", QUIT_EVENT, "stop_RKF_Service" },
    { "ShowNotConfirmedInquiryAbstractsState", DONE_EVENT, "AdHoc_StartScreenState" },
    { "AdHoc_StartScreenState", CLOSE_VIEW_EVENT, "decideToLeaveApplication" },
    { "AdHoc_StartScreenState", QUIT_IF_START_SCREEN_EVENT, "decideToLeaveApplication" },
    { "AdHoc_StartScreenState", ENTER_INQUIRY_EVENT, "AdHoc_RemoteAccessState" },
    { "AdHoc_StartScreenState", ENTER_WAIT_FOR_SUPPORTER_EVENT, "AdHoc_WaitingState" },
    { "AdHoc_StartScreenState", SWITCH_PRODUCT_GENERATION, "SwitchProductVersionState" },
    { "AdHoc_StartScreenState", QUIT_EVENT, "EndScreenState" },
    { "AdHoc_StartScreenState", LOST_RIGHT_TO_LIFE, "final" },
    { "decideToLeaveApplication", DECISION_YES, "EndScreenState" },
    { "decideToLeaveApplication", DECISION_NO, "AdHoc_StartScreenState" },
    { "AdHoc_WaitingState", CANCEL_EVENT, "AdHoc_StartScreenState" },
    { "AdHoc_WaitingState", ENTER_INQUIRY_EVENT, "AdHoc_RemoteAccessState" },
    { "AdHoc_WaitingState", CLOSE_VIEW_EVENT, "decideToLeaveApplication" },
    { "AdHoc_WaitingState", QUIT_EVENT, "EndScreenState" },
    { "AdHoc_WaitingState", LOST_RIGHT_TO_LIFE, "final" },
    { "SwitchProductVersionState", LOST_RIGHT_TO_LIFE, "final" },
    { "SwitchProductVersionState", CANCEL_EVENT, "AdHoc_StartScreenState" },
    { "SwitchProductVersionState", QUIT_EVENT, "EndScreenState" },
    { "SwitchProductVersionState", CLOSE_VIEW_EVENT, "decideToLeaveApplication" },
    { "AdHoc_RemoteAccessState", LEAVE_SESSION_EVENT, "AdHoc_InquiryEndState" },
    { "AdHoc_RemoteAccessState", ENTER_WAIT_FOR_SUPPORTER_EVENT, "AdHoc_WaitingState" },
    { "AdHoc_RemoteAccessState", LOST_RIGHT_TO_LIFE, "final" },
    { "AdHoc_RemoteAccessState", QUIT_EVENT, "EndScreenState" },
    { "AdHoc_InquiryEndState", DONE_EVENT, "AdHoc_StartScreenState" },
    { "EndScreenState", CLOSE_VIEW_EVENT, "stop_RKF_Service" },
    { "EndScreenState", ERROR_EVENT, "stop_RKF_Service" },
    { "EndScreenState", UI_RESTORE, "AdHoc_StartScreenState" },
    { "stop_RKF_Service", DONE_EVENT, "checkForAndInstallUpdates" },
    { "checkForAndInstallUpdates", DONE_EVENT, "final" },
};

// LOST_RIGHT_TO_LIFE is the only event that leads to the final state here. Where the customer
// module would quit, as with QUIT_EVENT on the start screen, this machine goes back to
// RH_AwaitSessionState.
std::vector<TableRow> const cRemoteHostRows {
    { "findInitialUI_State", DECISION_NO, "ShowNotConfirmedInquiryAbstractsState" },
    { "findInitialUI_State", LOST_RIGHT_TO_LIFE, "final" },
    { "ShowNotConfirmedInquiryAbstractsState", DONE_EVENT, "RH_AwaitSessionState" },
    { "RH_AwaitSessionState", ENTER_INQUIRY_EVENT, "RH_SupportSessionState" },
    { "RH_AwaitSessionState", LOST_RIGHT_TO_LIFE, "final" },
    { "RH_AwaitSessionState", UI_RESTORE, "RH_StartScreenState" },
    { "RH_AwaitSessionState", CONNECT_TO_EVENT, "RH_StartScreenState" },
    { "RH_StartScreenState", CLOSE_VIEW_EVENT, "RH_AwaitSessionState" },
    { "RH_StartScreenState", QUIT_EVENT, "RH_AwaitSessionState" },
    { "RH_StartScreenState", UI_MINIMZE, "RH_AwaitSessionState" },
    { "RH_StartScreenState", SWITCH_PRODUCT_GENERATION, "SwitchProductVersionState" },
    { "RH_StartScreenState", ENTER_INQUIRY_EVENT, "RH_SupportSessionState" },
    { "RH_StartScreenState", ENTER_WAIT_FOR_SUPPORTER_EVENT, "RH_WaitingState" },
    { "RH_StartScreenState", LOST_RIGHT_TO_LIFE, "final" },
    { "RH_WaitingState", CANCEL_EVENT, "RH_StartScreenState" },
    { "RH_WaitingState", ENTER_INQUIRY_EVENT, "RH_SupportSessionState" },
    { "RH_WaitingState", LOST_RIGHT_TO_LIFE, "final" },
    { "SwitchProductVersionState", CANCEL_EVENT, "RH_StartScreenState" },
    { "SwitchProductVersionState", QUIT_EVENT, "RH_AwaitSessionState" },
    { "SwitchProductVersionState", CLOSE_VIEW_EVENT, "RH_AwaitSessionState" },
    { "SwitchProductVersionState", LOST_RIGHT_TO_LIFE, "final" },
    { "RH_SupportSessionState", LEAVE_SESSION_EVENT, "RH_InquiryEndState" },
    { "RH_SupportSessionState", LOST_RIGHT_TO_LIFE, "final" },
    { "RH_SupportSessionState", ENTER_WAIT_FOR_SUPPORTER_EVENT, "RH_WaitingState" },
    { "RH_SupportSessionState", CANCEL_EVENT, "RH_AwaitSessionState" },
    { "RH_InquiryEndState", RH_SESSION_DONE_EVENT, "RH_AwaitSessionState" },
    { "RH_InquiryEndState", ADHOC_SESSION_DONE_EVENT, "RH_AwaitSessionState" },
    { "RH_InquiryEndState", LOST_RIGHT_TO_LIFE, "final" },
};

// One machine of probes named like the real states, wired by the code under test.
class ProbeMachine {
public:
    using Wire = std::function<void(ProbeMachine&)>;

    // The wiring runs last because it looks up the probes by name and takes the final state, so
    // all of them must exist by then.
    ProbeMachine(std::vector<char const*> const& names, Wire const& wire)
    {
        for (char const* name : names) {
            auto* probe = new ProbeState(name);
            // The machine becomes the parent of each state added and deletes it, so neither the
            // probes nor the final state are deleted here.
            mMachine.addState(probe);
            mProbes[name] = probe;
        }
        mFinal = new QFinalState();
        mMachine.addState(mFinal);
        // Reaching the final state is noticed through this signal; where() depends on the count.
        QObject::connect(&mMachine, &QStateMachine::finished, &mMachine, [this] { ++finished; });
        wire(*this);
    }
    // Stopping is completed through the event loop, so the queue is worked off while the members
    // still exist. A machine built only to count its transitions was never started and skips the
    // stop.
    ~ProbeMachine()
    {
        if (mMachine.isRunning())
            mMachine.stop();
        StateHarness::settle();
    }

    // at() throws for a name that is not in the list, so a misspelt name in the wiring ends the
    // test instead of passing a null state on.
    QState* operator[](char const* name) { return mProbes.at(name); }
    QFinalState* finalState() const { return mFinal; }

    // Any probe can be the initial state, which lets a pair be tried without walking the machine
    // there. start() only takes effect in the event loop, so the machine is in the probe only
    // after settle().
    void startIn(char const* name)
    {
        mMachine.setInitialState(mProbes.at(name));
        mMachine.start();
        StateHarness::settle();
    }
    // As any poster on the bus.
    void post(int id)
    {
        // The event is delivered through the queue; settle() afterwards lets the caller read
        // where() at once.
        internalPost2EventBus(mMachine.eventBus(), std::make_shared<TableEvent>(id));
        StateHarness::settle();
    }
    // The probe the machine is in, or "final" once it finished.
    std::string where() const
    {
        // The final state is not among the probes, so without this check a finished machine would
        // give an empty string.
        if (finished > 0)
            return "final";
        // More than one active probe gives the names joined, as in "A+B", and none gives an empty
        // string; either fails the comparison with a single name.
        std::string names;
        for (auto const& [name, probe] : mProbes)
            if (mMachine.configuration().contains(probe))
                names += (names.empty() ? "" : "+") + name;
        return names;
    }
    // Adds up the outgoing transitions of each probe, whatever their event or target; the machine
    // need not run for this.
    int transitionCount() const
    {
        int count = 0;
        for (auto const& [name, probe] : mProbes)
            count += int(probe->transitions().size());
        return count;
    }
    // Throws for "final", which is no probe, so callers must rule that name out first.
    ProbeState const& probe(std::string const& name) const { return *mProbes.at(name); }

    // A count rather than a flag, so a test can check that the machine finished exactly once.
    // Declared before the machine, it outlives it, and the signal's handler never writes to a
    // destroyed member.
    int finished = 0;

private:
    AppStateMachine mMachine;
    // Pointers without ownership, valid as long as mMachine lives.
    std::map<std::string, ProbeState*> mProbes;
    QFinalState* mFinal = nullptr;
};

// Each name used by the wiring and the rows must be here. The order has no meaning, since probes
// are found by name.
std::vector<char const*> const cCustomerStates { "findInitialUI_State", "CheckServerChangeState",
    "ShowNotConfirmedInquiryAbstractsState", "AdHoc_StartScreenState", "AdHoc_WaitingState", "AdHoc_RemoteAccessState",
    "AdHoc_InquiryEndState", "SwitchProductVersionState", "EndScreenState", "decideToLeaveApplication",
    "stop_RKF_Service", "checkForAndInstallUpdates" };
std::vector<char const*> const cRemoteHostStates { "findInitialUI_State", "ShowNotConfirmedInquiryAbstractsState",
    "RH_AwaitSessionState", "RH_StartScreenState", "RH_WaitingState", "RH_SupportSessionState", "RH_InquiryEndState",
    "SwitchProductVersionState" };

// The states are passed by position and the probes all have one type, so two swapped entries would
// still compile; only the moves checked against the table would show it.
void wireCustomer(ProbeMachine& m)
{
    addCustomerTransitions({ m["findInitialUI_State"], m["CheckServerChangeState"],
        m["ShowNotConfirmedInquiryAbstractsState"], m["AdHoc_StartScreenState"], m["AdHoc_WaitingState"],
        m["AdHoc_RemoteAccessState"], m["AdHoc_InquiryEndState"], m["SwitchProductVersionState"], m["EndScreenState"],
        m["decideToLeaveApplication"], m["stop_RKF_Service"], m["checkForAndInstallUpdates"], m.finalState() });
}

// Also by position, with SwitchProductVersionState after the session's end and the final state
// last.
void wireRemoteHost(ProbeMachine& m)
{
    addRemoteHostTransitions({ m["findInitialUI_State"], m["ShowNotConfirmedInquiryAbstractsState"],
        m["RH_AwaitSessionState"], m["RH_StartScreenState"], m["RH_WaitingState"], m["RH_SupportSessionState"],
        m["RH_InquiryEndState"], m["SwitchProductVersionState"], m.finalState() });
}

class MachineTablesTest : public ::testing::Test {
protected:
    // Every state of the machine with every application event: the row's target, or no move.
    static void checkEveryPair(
        std::vector<char const*> const& states, std::vector<TableRow> const& rows, ProbeMachine::Wire const& wire)
    {
        for (char const* from : states) {
            // The bounds are the first and last application event, so an event added beyond either
            // end is not tried until the bound moves.
            for (int id = CLOSE_VIEW_EVENT; id <= APP_STARTS_TO_SHUT_DOWN; ++id) {
                // Without a matching row the machine has to stay. From AdHoc_WaitingState,
                // CANCEL_EVENT finds a row and expects AdHoc_StartScreenState, while DONE_EVENT
                // finds none and expects AdHoc_WaitingState.
                std::string expected = from;
                for (TableRow const& row : rows)
                    if (row.from == std::string(from) && int(row.event) == id)
                        expected = row.to;
                // A fresh machine for each pair, so no earlier event can influence the result and
                // a finished machine is never reused.
                ProbeMachine machine(states, wire);
                machine.startIn(from);
                machine.post(id);
                EXPECT_EQ(machine.where(), expected) << from << " on " << AppEventName(id);
                // Only a move into another probe leaves a new entry to look at: staying adds none,
                // and "final" has no probe to ask.
                if (expected != from && expected != "final") {
                    // Shows that the posted event itself caused the entry.
                    EXPECT_EQ(machine.probe(expected).enteredBy.back(), id) << from << " on " << AppEventName(id);
                }
            }
        }
    }

    // QApplication keeps references to the argument count and array, so these are declared before
    // it and outlive it. The program name is a writable array because argv is not const.
    int mArgc = 1;
    char mProgram[24] = "client_applet_tests";
    char* mArgv[2] = { mProgram, nullptr };
    QApplication mApplication { mArgc, mArgv };
};

TEST_F(MachineTablesTest, TheCustomerModuleMovesOnlyByItsRows)
{
    // The pair check cannot see a second transition with the same event and target, or one on an
    // event outside the range tried; the count can.
    EXPECT_EQ(ProbeMachine(cCustomerStates, wireCustomer).transitionCount(), 33);
    checkEveryPair(cCustomerStates, cCustomerRows, wireCustomer);
}

TEST_F(MachineTablesTest, TheRemoteHostMovesOnlyByItsRows)
{
    // Equals the number of rows in cRemoteHostRows, for the same reason as above.
    EXPECT_EQ(ProbeMachine(cRemoteHostStates, wireRemoteHost).transitionCount(), 28);
    checkEveryPair(cRemoteHostStates, cRemoteHostRows, wireRemoteHost);
}

// A whole run of the customer module through a session and out, and a second start's way out.
TEST_F(MachineTablesTest, ACustomerRunGoesThroughASessionAndEndsInTheFinalState)
{
    ProbeMachine machine(cCustomerStates, wireCustomer);
    machine.startIn("findInitialUI_State");
    // Covers what single pairs cannot: one machine goes through the start screen three times, and
    // UI_RESTORE brings it back from EndScreenState before the second way out runs to the end.
    std::vector<std::pair<AppEventName, char const*>> const run {
        { DECISION_NO, "CheckServerChangeState" },
        { DONE_EVENT, "ShowNotConfirmedInquiryAbstractsState" },
        { DONE_EVENT, "AdHoc_StartScreenState" },
        { ENTER_WAIT_FOR_SUPPORTER_EVENT, "AdHoc_WaitingState" },
        { ENTER_INQUIRY_EVENT, "AdHoc_RemoteAccessState" },
        { LEAVE_SESSION_EVENT, "AdHoc_InquiryEndState" },
        { DONE_EVENT, "AdHoc_StartScreenState" },
        { CLOSE_VIEW_EVENT, "decideToLeaveApplication" },
        { DECISION_YES, "EndScreenState" },
        { UI_RESTORE, "AdHoc_StartScreenState" },
        { QUIT_EVENT, "EndScreenState" },
        { CLOSE_VIEW_EVENT, "stop_RKF_Service" },
        { DONE_EVENT, "checkForAndInstallUpdates" },
        { DONE_EVENT, "final" },
    };
    for (auto const& [event, expected] : run) {
        machine.post(event);
        EXPECT_EQ(machine.where(), expected) << "after " << event;
    }
    // The last DONE_EVENT finished the machine, and nothing before it did.
    EXPECT_EQ(machine.finished, 1);
}

TEST_F(MachineTablesTest, ARemoteHostRestsAgainAfterEverySessionAndEndsOnlyWhenItLosesItsRight)
{
    ProbeMachine machine(cRemoteHostStates, wireRemoteHost);
    machine.startIn("findInitialUI_State");
    // Two steps have no row and must change nothing: UI_RESTORE on the start screen and
    // CLOSE_VIEW_EVENT at rest. The rest state is reached three times, from the first start, the
    // start screen and a session's end, before the right is lost.
    std::vector<std::pair<AppEventName, char const*>> const run {
        { DECISION_NO, "ShowNotConfirmedInquiryAbstractsState" },
        { DONE_EVENT, "RH_AwaitSessionState" },
        // A later start hands over: the connect ID opens the start screen, the restore then does nothing.
        { CONNECT_TO_EVENT, "RH_StartScreenState" },
        { UI_RESTORE, "RH_StartScreenState" },
        { QUIT_EVENT, "RH_AwaitSessionState" },
        { ENTER_INQUIRY_EVENT, "RH_SupportSessionState" },
        { LEAVE_SESSION_EVENT, "RH_InquiryEndState" },
        { RH_SESSION_DONE_EVENT, "RH_AwaitSessionState" },
        { CLOSE_VIEW_EVENT, "RH_AwaitSessionState" },
        { LOST_RIGHT_TO_LIFE, "final" },
    };
    for (auto const& [event, expected] : run) {
        machine.post(event);
        EXPECT_EQ(machine.where(), expected) << "after " << event;
    }
    EXPECT_EQ(machine.finished, 1);
}

} // namespace
