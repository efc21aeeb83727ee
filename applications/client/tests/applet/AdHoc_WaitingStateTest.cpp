// The customer module's waiting state in a machine of probes: the waiting view, tray and front
// window for an open request of the logged-on user, the way into the session when a supporter
// takes it, back to the start screen when the request ends or drops the user, and a window left
// as it was when the state goes.
#include "CustomerStateWorld.h"

#include "applet/AdHoc_WaitingState.h"
#include "applet/InquiryEvents.h"
#include "presentation/UI/MainViewForm.h"
#include "presentation/UI/WaitingView.h"

#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace dm = application::dm;
using namespace application;
using client::test::CustomerStateTest;
using client::test::ProbeState;
using client::test::StateHarness;

// The entering event and what the state posts; the views post their own besides.
std::vector<int> const cWaitingEvents
    = { ENTER_WAIT_FOR_SUPPORTER_EVENT, ENTER_INQUIRY_EVENT, CANCEL_EVENT, UI_RESTORE, UI_MINIMZE };

class WaitingStateTest : public CustomerStateTest {
protected:
    // The waiting state's rows of the customer machine; the window exists, as the start screen
    // made it.
    void build()
    {
        state = AdHoc_WaitingState::createAndAddTo(harness->machine(), repository(), getMainView);
        harness->enteredBy<ENTER_WAIT_FOR_SUPPORTER_EVENT>(*state);
        start = harness->leavesOn<CANCEL_EVENT>(*state, "start");
        session = harness->leavesOn<ENTER_INQUIRY_EVENT>(*state, "session");
        decide = harness->leavesOn<CLOSE_VIEW_EVENT>(*state, "decide");
        harness->leavesOn<QUIT_EVENT>(*state, "end");
        harness->start();
        createMainView();
        window->show();
        settle();
    }
    void rebuild()
    {
        harness = std::make_unique<StateHarness>();
        window.reset();
        build();
    }
    void enter(SmartPtr<dm::LoggedOnUser> const& user)
    {
        harness->post(EnterWaitForSupporterEvent::create(user, current));
    }

    AdHoc_WaitingState* state = nullptr;
    ProbeState* start = nullptr;
    ProbeState* session = nullptr;
    ProbeState* decide = nullptr;
};

TEST_F(WaitingStateTest, AnOpenRequestShowsTheWaitingViewUntilASupporterTakesIt)
{
    build();
    joinRequest();
    enter(me);
    ASSERT_TRUE(harness->in(*state));
    ASSERT_NE(state->waitingView(), nullptr);
    ASSERT_NE(state->tray(), nullptr);
    EXPECT_EQ(window->form()->MainStackedWidget->currentWidget(), static_cast<QWidget*>(state->waitingView().get()));
    EXPECT_TRUE(window->form()->pushButtonSettings->isHidden());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(harness->seen(cWaitingEvents), (std::vector<int> { ENTER_WAIT_FOR_SUPPORTER_EVENT, UI_RESTORE }));

    // Reserved for a supporter who is not there yet: the person keeps waiting.
    current->reserved = true;
    requestChanges();
    EXPECT_TRUE(harness->in(*state));
    EXPECT_EQ(harness->seen(cWaitingEvents), (std::vector<int> { ENTER_WAIT_FOR_SUPPORTER_EVENT, UI_RESTORE }));

    current->assigned = true;
    requestChanges();
    EXPECT_TRUE(harness->in(*session));
    auto const* entering = harness->newest<EnterInquiryEvent>();
    ASSERT_NE(entering, nullptr);
    EXPECT_EQ(entering->mValue1, me);
    EXPECT_EQ(entering->mValue2, SmartPtr<dm::InquiryRdModelProjection>(current));
    EXPECT_EQ(state->waitingView(), nullptr);
    EXPECT_EQ(state->tray(), nullptr);
    EXPECT_EQ(window->form()->MainStackedWidget->count(), 0) << "the view left the window with the state";
    EXPECT_TRUE(window->isVisible()) << "leaving never hides the window";
}

TEST_F(WaitingStateTest, ARequestThatEndsOrDropsTheUserLeadsBackToTheStartScreen)
{
    enum Change { finished, erased, noClient };
    for (Change const change : { finished, erased, noClient }) {
        rebuild();
        current->finished = false;
        current->erased = false;
        current->clientOfIt = true;
        joinRequest();
        enter(me);
        ASSERT_TRUE(harness->in(*state)) << change;
        current->finished = change == finished;
        current->erased = change == erased;
        current->clientOfIt = change != noClient;
        requestChanges();
        EXPECT_TRUE(harness->in(*start)) << change;
        EXPECT_EQ(harness->count(CANCEL_EVENT), 1) << change;
        EXPECT_EQ(harness->count(ENTER_INQUIRY_EVENT), 0) << change;
    }
}

TEST_F(WaitingStateTest, EnteringWithoutAnOpenRequestOfTheUserCancelsAtOnce)
{
    enum Case { noRequest, finished, noClient, noUser };
    for (Case const which : { noRequest, finished, noClient, noUser }) {
        rebuild();
        current->finished = which == finished;
        current->clientOfIt = which != noClient;
        if (which != noRequest)
            joinRequest();
        enter(which == noUser ? nullptr : me);
        EXPECT_TRUE(harness->in(*start)) << which;
        EXPECT_EQ(harness->seen(cWaitingEvents), (std::vector<int> { ENTER_WAIT_FOR_SUPPORTER_EVENT, CANCEL_EVENT }))
            << which << ": no view, no front window";
        EXPECT_EQ(window->form()->MainStackedWidget->count(), 0) << which;
        EXPECT_FALSE(window->form()->pushButtonSettings->isHidden()) << which;
    }
}

TEST_F(WaitingStateTest, AChangeAfterLeavingPostsNothing)
{
    build();
    joinRequest();
    enter(me);
    harness->post(AppEvent<CLOSE_VIEW_EVENT>::create());
    ASSERT_TRUE(harness->in(*decide));
    EXPECT_TRUE(window->isVisible());
    current->assigned = true;
    current->finished = true;
    requestChanges();
    EXPECT_EQ(harness->count(ENTER_INQUIRY_EVENT), 0);
    EXPECT_EQ(harness->count(CANCEL_EVENT), 0);
}

} // namespace
