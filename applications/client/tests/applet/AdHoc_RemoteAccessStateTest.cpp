// The customer module's remote-access state in a machine of probes: the in-session view, tray and
// front window; staying while a supporter has the request or it is held for the one who dropped
// out; back to waiting once no supporter is left; the end of the session with the request's
// abstract, with the session's end page and meter whichever of the session's removal and the
// request's end arrives first; neither leaving event twice in a row from one stay; and an abstract
// still being built when its stay ended ends no later stay.
#include "CustomerStateWorld.h"
#include "SummaryRace.h"

#include "applet/AdHoc_RemoteAccessState.h"
#include "applet/InquiryEvents.h"
#include "presentation/UI/InRemoteAccessView.h"
#include "presentation/UI/MainViewForm.h"

#include "domainmodel/readmodel/InquiryAbstractValue.h"

#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace dm = application::dm;
using namespace application;
using application::test::FacadeWithCopies;
using client::test::CustomerStateTest;
using client::test::ProbeState;
using client::test::StateHarness;
using client::test::SummaryRace;

// The entering event and what the state posts; the views post their own besides.
std::vector<int> const cSessionEvents
    = { ENTER_INQUIRY_EVENT, ENTER_WAIT_FOR_SUPPORTER_EVENT, LEAVE_SESSION_EVENT, UI_RESTORE, UI_MINIMZE };

class RemoteAccessStateTest : public CustomerStateTest {
protected:
    // The remote-access state's rows of the customer machine, less the one the test leaves out
    // so that the state stays to post again. The window exists, as the start screen made it.
    void build(int withoutRow = 0)
    {
        state = AdHoc_RemoteAccessState::createAndAddTo(harness->machine(), repository(), getMainView);
        harness->enteredBy<ENTER_INQUIRY_EVENT>(*state);
        if (withoutRow != LEAVE_SESSION_EVENT)
            sessionEnd = harness->leavesOn<LEAVE_SESSION_EVENT>(*state, "session end");
        if (withoutRow != ENTER_WAIT_FOR_SUPPORTER_EVENT)
            waiting = harness->leavesOn<ENTER_WAIT_FOR_SUPPORTER_EVENT>(*state, "waiting");
        endScreen = harness->leavesOn<QUIT_EVENT>(*state, "end screen");
        harness->leavesOn<LOST_RIGHT_TO_LIFE>(*state, "final");
        harness->start();
        createMainView();
        window->show();
        settle();
    }
    // A supporter has the request; the session begins.
    void enterSession()
    {
        current->assigned = true;
        joinRequest();
        harness->post(EnterInquiryEvent::create(me, current));
    }

    AdHoc_RemoteAccessState* state = nullptr;
    ProbeState* sessionEnd = nullptr;
    ProbeState* waiting = nullptr;
    ProbeState* endScreen = nullptr;
};

TEST_F(RemoteAccessStateTest, TheSessionShowsAndGoesOnWhileTheRequestIsHeldForASupporter)
{
    build();
    enterSession();
    ASSERT_TRUE(harness->in(*state));
    ASSERT_NE(state->sessionView(), nullptr);
    ASSERT_NE(state->tray(), nullptr);
    EXPECT_EQ(window->form()->MainStackedWidget->currentWidget(), static_cast<QWidget*>(state->sessionView().get()));
    EXPECT_TRUE(window->form()->pushButtonSettings->isHidden());
    EXPECT_EQ(harness->seen(cSessionEvents), (std::vector<int> { ENTER_INQUIRY_EVENT, UI_RESTORE }))
        << "the first check finds the supporter there";

    // The supporter drops out, the request stays reserved for them.
    current->assigned = false;
    current->lost = true;
    requestChanges();
    EXPECT_TRUE(harness->in(*state));
    EXPECT_EQ(harness->seen(cSessionEvents), (std::vector<int> { ENTER_INQUIRY_EVENT, UI_RESTORE }));

    // Nobody is left to hold it for: back to waiting, with the user and the request.
    current->lost = false;
    requestChanges();
    EXPECT_TRUE(harness->in(*waiting));
    auto const* waitingFor = harness->newest<EnterWaitForSupporterEvent>();
    ASSERT_NE(waitingFor, nullptr);
    EXPECT_EQ(waitingFor->mValue1, me);
    EXPECT_EQ(waitingFor->mValue2, SmartPtr<dm::InquiryRdModelProjection>(current));
    EXPECT_EQ(state->sessionView(), nullptr);
    EXPECT_EQ(state->tray(), nullptr);
    EXPECT_EQ(window->form()->MainStackedWidget->count(), 0) << "the view left the window with the state";
    EXPECT_TRUE(window->isVisible()) << "leaving never hides the window";
}

TEST_F(RemoteAccessStateTest, AnEndedRequestEndsTheSessionWithItsAbstract)
{
    enum Change { finished, erased, noClient };
    for (Change const change : { finished, erased, noClient }) {
        harness = std::make_unique<StateHarness>();
        build();
        current->finished = false;
        current->erased = false;
        current->clientOfIt = true;
        current->reason = dm::SessionForRemoteHostAccess;
        enterSession();
        ASSERT_TRUE(harness->in(*state)) << change;
        current->finished = change == finished;
        current->erased = change == erased;
        current->clientOfIt = change != noClient;
        requestChanges();
        EXPECT_TRUE(harness->in(*sessionEnd)) << change;
        auto const* leaving = harness->newest<LeaveSessionEvent>();
        ASSERT_NE(leaving, nullptr) << change;
        ASSERT_NE(leaving->mValue1, nullptr) << change;
        EXPECT_EQ(leaving->mValue1->reasonOfCreation, dm::SessionForRemoteHostAccess) << "this request's abstract";
        EXPECT_EQ(harness->count(LEAVE_SESSION_EVENT), 1) << change;
    }
}

TEST_F(RemoteAccessStateTest, TheAbstractHasTheSessionsEndPageAndDurationWhateverEndsFirst)
{
    for (SummaryRace::Order const& order : SummaryRace::cOrders) {
        SCOPED_TRACE(order.name);
        harness = std::make_unique<StateHarness>();
        build();
        current->finished = false;
        SummaryRace race(*current, copies());
        enterSession();
        ASSERT_TRUE(harness->in(*state));
        race.runUntilEnd(order, [this] { requestChanges(); });
        ASSERT_TRUE(harness->in(*state)) << "the supporter still has the request";
        current->finished = true;
        requestChanges();
        ASSERT_TRUE(harness->in(*sessionEnd));
        auto const* leaving = harness->newest<LeaveSessionEvent>();
        ASSERT_NE(leaving, nullptr);
        ASSERT_NE(leaving->mValue1, nullptr);
        SummaryRace::expectSessionIn(*leaving->mValue1);
    }
}

TEST_F(RemoteAccessStateTest, NeitherLeavingEventGoesOutTwiceInARow)
{
    struct Row {
        int withoutRow;
        bool finished;
    } const rows[] = { { ENTER_WAIT_FOR_SUPPORTER_EVENT, false }, { LEAVE_SESSION_EVENT, true } };
    for (Row const& row : rows) {
        harness = std::make_unique<StateHarness>();
        build(row.withoutRow);
        current->finished = false;
        enterSession();
        current->assigned = false;
        current->finished = row.finished;
        requestChanges();
        requestChanges();
        requestChanges();
        EXPECT_TRUE(harness->in(*state)) << "no row to leave by " << row.withoutRow;
        EXPECT_EQ(harness->count(AppEventName(row.withoutRow)), 1) << row.withoutRow;
    }
}

TEST_F(RemoteAccessStateTest, ARequestGoneBeforeEntryEndsTheSessionWithoutAnAbstract)
{
    build();
    harness->post(EnterInquiryEvent::create(me, current));
    EXPECT_TRUE(harness->in(*sessionEnd));
    auto const* leaving = harness->newest<LeaveSessionEvent>();
    ASSERT_NE(leaving, nullptr);
    EXPECT_EQ(leaving->mValue1, nullptr);
}

TEST_F(RemoteAccessStateTest, LeavingForTheEndScreenLeavesTheWindowAndPostsNothingMore)
{
    build();
    enterSession();
    harness->post(AppEvent<QUIT_EVENT>::create());
    ASSERT_TRUE(harness->in(*endScreen));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->form()->MainStackedWidget->count(), 0);
    current->finished = true;
    requestChanges();
    EXPECT_EQ(harness->count(LEAVE_SESSION_EVENT), 0);
}

// The user drops out of the request for a moment: its abstract is being built when the user is back
// in it with no supporter, so the state goes to waiting, and a supporter takes it again. The
// abstract that comes now belongs to the first stay.
TEST_F(RemoteAccessStateTest, AnAbstractOfAnEarlierStayEndsNoLaterOne)
{
    build();
    StateHarness::row<ENTER_INQUIRY_EVENT>(*waiting, *state);
    enterSession();
    ASSERT_TRUE(harness->in(*state));
    holdServerLookUps(true);
    current->clientOfIt = false;
    requestChanges();
    ASSERT_TRUE(harness->in(*state));
    ASSERT_FALSE(heldServerLookUps().empty()) << "the abstract's look-up runs";
    std::vector<FacadeWithCopies::HeldLookUp> const firstStays = heldServerLookUps();
    heldServerLookUps().clear();

    current->clientOfIt = true;
    current->assigned = false;
    requestChanges();
    ASSERT_TRUE(harness->in(*waiting));
    current->assigned = true;
    harness->post(EnterInquiryEvent::create(me, current));
    ASSERT_TRUE(harness->in(*state));

    for (FacadeWithCopies::HeldLookUp const& lookUp : firstStays)
        lookUp.onError(hx::sl_NotConnectedToServer);
    settle();
    EXPECT_TRUE(harness->in(*state)) << "the session goes on";
    EXPECT_EQ(harness->count(LEAVE_SESSION_EVENT), 0);

    // The second stay ends with its own.
    current->finished = true;
    requestChanges();
    ASSERT_FALSE(heldServerLookUps().empty());
    std::vector<FacadeWithCopies::HeldLookUp> const secondStays = heldServerLookUps();
    heldServerLookUps().clear();
    for (FacadeWithCopies::HeldLookUp const& lookUp : secondStays)
        lookUp.onError(hx::sl_NotConnectedToServer);
    settle();
    EXPECT_TRUE(harness->in(*sessionEnd));
    EXPECT_EQ(harness->count(LEAVE_SESSION_EVENT), 1);
    holdServerLookUps(false);
}

} // namespace
