// The remote host at rest: entry drops the main window and shows the tray; the logged-on user's
// membership in an active request leads into the session, anything else keeps it resting; a late
// check and a second entry behave.
#include "RH_StateWorld.h"

#include "applet/RH_AwaitSessionState.h"
#include "presentation/UI/RH_Tray.h"

#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <string>

namespace {

using client::test::ProbeState;
using client::test::RH_StateTest;
using client::test::StateHarness;
using client::test::StateRequest;
namespace dm = application::dm;

// Runs a real RH_AwaitSessionState between two probes, one for the session and one for the start
// screen, with a membership the tests change. DONE_EVENT enters the state; if the logged-on user
// belongs to an active request, at entry or after a later change, the state posts
// ENTER_INQUIRY_EVENT and the machine moves to the session probe. UI_RESTORE and CONNECT_TO_EVENT
// lead to the start screen, and CLOSE_VIEW_EVENT leads back, which gives the tests a second entry.
// Counts of posted events and dropped windows show what each entry did.
class RH_AwaitSessionStateTest : public RH_StateTest {
protected:
    RH_AwaitSessionStateTest()
    {
        state = RH_AwaitSessionState::createAndAddTo(harness.machine(), repository(), windowDestroyer());
        harness.enteredBy<application::DONE_EVENT>(*state);
        session = harness.leavesOn<application::ENTER_INQUIRY_EVENT>(*state, "session");
        startScreen = harness.leavesOn<application::UI_RESTORE>(*state, "start screen");
        StateHarness::row<application::CONNECT_TO_EVENT>(*state, *startScreen);
        StateHarness::row<application::CLOSE_VIEW_EVENT>(*startScreen, *state);
        harness.start();
    }
    void enter() { harness.post(application::AppEvent<application::DONE_EVENT>::create()); }

    RH_AwaitSessionState* state = nullptr;
    ProbeState* session = nullptr;
    ProbeState* startScreen = nullptr;
};

TEST_F(RH_AwaitSessionStateTest, EntryDropsTheMainWindowAndShowsTheTray)
{
    // Makes a main window first, so that entry has one to drop.
    windowCreator()();
    enter();
    ASSERT_TRUE(harness.in(*state));
    EXPECT_FALSE(window);
    EXPECT_EQ(windowsDropped, 1);
    EXPECT_TRUE(state->tray()->trayIcon()->isVisible());
    EXPECT_EQ(harness.count(application::ENTER_INQUIRY_EVENT), 0) << "no membership: nothing to open";
}

TEST_F(RH_AwaitSessionStateTest, AMembershipAlreadyThereLeadsIntoTheSessionRightAfterEntry)
{
    // Set before entry, so no change follows that could trigger the check; the state has to look
    // at the membership itself when entered.
    membershipIn(current, me());
    enter();
    ASSERT_TRUE(harness.in(*session));
    EXPECT_EQ(session->enteredBy, (std::vector<int> { application::ENTER_INQUIRY_EVENT }));
    auto const* posted = harness.newest<EnterInquiryEvent>();
    ASSERT_NE(posted, nullptr);
    // The event names the member first and the request second.
    EXPECT_EQ(posted->mValue1, me());
    EXPECT_EQ(posted->mValue2, SmartPtr<dm::InquiryRdModelProjection>(current));
}

TEST_F(RH_AwaitSessionStateTest, AMembershipThatIsNoActiveRequestOfTheLoggedOnUserPostsNothing)
{
    struct Case {
        char const* what;
        bool withRequest;
        bool finished;
        bool erased;
        bool console;
    } const cases[] = {
        { "no current request", false, false, false, false },
        { "a finished request", true, true, false, false },
        { "an erased request", true, false, true, false },
        { "the console user as this computer's member", true, false, false, true },
    };
    // Entered once for all cases: as none of them may move the machine, each reaches the same
    // resting state as a change of the membership.
    enter();
    for (Case const& c : cases) {
        // The flags are set before the membership changes, because the check that follows the
        // change reads them.
        current->finished = c.finished;
        current->erased = c.erased;
        membershipIn(c.withRequest ? current : nullptr,
            c.console ? SmartPtr<dm::User>(consoleUser()) : SmartPtr<dm::User>(me()));
        EXPECT_TRUE(harness.in(*state)) << c.what;
        EXPECT_EQ(harness.count(application::ENTER_INQUIRY_EVENT), 0) << c.what;
    }
    // The counter-test: with an active request and the logged-on user the same entry does move on,
    // so the silence before was not a lost connection.
    current->finished = false;
    current->erased = false;
    membershipIn(current, me());
    EXPECT_TRUE(harness.in(*session)) << "a later change of the membership is followed";
}

TEST_F(RH_AwaitSessionStateTest, ACheckAfterLeavingPostsNothingAndTheTrayStays)
{
    enter();
    harness.post(application::AppEvent<application::UI_RESTORE>::create());
    ASSERT_TRUE(harness.in(*startScreen));
    EXPECT_TRUE(state->tray()->trayIcon()->isVisible()) << "the tray stays while the start screen shows";
    // The membership would now qualify, so having left the state is the only reason left for
    // posting nothing.
    membershipIn(current, me());
    state->tryOpenInquiry(); // as a check queued before the exit would run
    settle();
    EXPECT_EQ(harness.count(application::ENTER_INQUIRY_EVENT), 0);
    EXPECT_TRUE(harness.in(*startScreen));
}

TEST_F(RH_AwaitSessionStateTest, TwoEntriesLeaveOneConnectionToTheMembership)
{
    enter();
    // Leaves for the start screen and comes back, which makes the second entry.
    harness.post(application::AppEvent<application::CONNECT_TO_EVENT, std::string>::create(""));
    harness.post(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
    ASSERT_TRUE(harness.in(*state));
    EXPECT_EQ(state->stateEntered(), 2);
    EXPECT_EQ(windowsDropped, 2);
    // Starts the count afresh, so only the one change below is measured.
    harness.forget();
    membershipIn(current, me());
    // A connection left over from the first entry would run the check twice for this single
    // change.
    EXPECT_EQ(harness.count(application::ENTER_INQUIRY_EVENT), 1) << "one check per change";
    EXPECT_TRUE(harness.in(*session));
}

} // namespace
