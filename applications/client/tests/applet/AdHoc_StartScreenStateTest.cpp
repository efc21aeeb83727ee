// The customer module's start screen in a machine of probes: front or background by the entering
// event, the entry and the autostart entries; a new window with the start view on every entry with
// the old one's geometry kept; the window hidden only when closing leaves; and where this
// computer's membership in a support request sends the person.
#include "CustomerStateWorld.h"

#include "applet/AdHoc_StartScreenState.h"
#include "applet/InquiryEvents.h"
#include "presentation/UI/MainViewForm.h"

#include "domainmodel/user/Supporter.h"
#include "process/Autostart.h"

#include <QStackedWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace dm = application::dm;
using namespace application;
using client::test::BareEvent;
using client::test::CustomerStateTest;
using client::test::ProbeState;
using client::test::StateHarness;

// The entering events and what the state posts; the start view posts its own besides.
std::vector<int> const cStartScreenEvents
    = { DONE_EVENT, ENTER_INQUIRY_EVENT, ENTER_WAIT_FOR_SUPPORTER_EVENT, UI_RESTORE, UI_MINIMZE };

class StartScreenStateTest : public CustomerStateTest {
protected:
    // The start screen's rows of the customer machine, each leaving row to a probe that comes
    // back on the events that enter the start screen.
    void build()
    {
        state = AdHoc_StartScreenState::createAndAddTo(
            harness->machine(), repository(), nullptr, getMainView, createMainView);
        harness->enteredBy<DONE_EVENT>(*state);
        harness->enteredBy<CANCEL_EVENT>(*state);
        harness->enteredBy<UI_RESTORE>(*state);
        harness->enteredBy<DECISION_NO>(*state);
        decide = harness->leavesOn<CLOSE_VIEW_EVENT>(*state, "decide");
        StateHarness::row<QUIT_IF_START_SCREEN_EVENT>(*state, *decide);
        session = harness->leavesOn<ENTER_INQUIRY_EVENT>(*state, "session");
        waiting = harness->leavesOn<ENTER_WAIT_FOR_SUPPORTER_EVENT>(*state, "waiting");
        ProbeState* switching = harness->leavesOn<SWITCH_PRODUCT_GENERATION>(*state, "switch");
        ProbeState* end = harness->leavesOn<QUIT_EVENT>(*state, "end");
        for (ProbeState* probe : { decide, session, waiting, switching, end }) {
            StateHarness::row<DECISION_NO>(*probe, *state);
            StateHarness::row<DONE_EVENT>(*probe, *state);
            StateHarness::row<CANCEL_EVENT>(*probe, *state);
            StateHarness::row<UI_RESTORE>(*probe, *state);
        }
        harness->start();
    }
    // A fresh machine and no window yet, as at program start.
    void rebuild()
    {
        harness = std::make_unique<StateHarness>();
        window.reset();
        windowsMade = 0;
        build();
    }
    // The show event the last entry posted: 1018 or 1019, 0 for none.
    int lastShowEvent() const
    {
        std::vector<int> const seen = harness->seen();
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (*it == UI_RESTORE || *it == UI_MINIMZE)
                return *it;
        return 0;
    }

    AdHoc_StartScreenState* state = nullptr;
    ProbeState* decide = nullptr;
    ProbeState* session = nullptr;
    ProbeState* waiting = nullptr;
};

TEST_F(StartScreenStateTest, TheEntryAndTheAutostartEntriesDecideFrontOrBackground)
{
    enum Autostart { none, always, once };
    struct Row {
        Autostart autostart;
        std::vector<AppEventName> entries; // the first from outside, the others after closing
        std::vector<int> shown;
    } const rows[] = {
        { none, { DONE_EVENT, DECISION_NO, CANCEL_EVENT, UI_RESTORE, DONE_EVENT },
            { UI_RESTORE, UI_MINIMZE, UI_RESTORE, UI_RESTORE, UI_MINIMZE } },
        { always, { DONE_EVENT, CANCEL_EVENT }, { UI_MINIMZE, UI_RESTORE } },
        { once, { DONE_EVENT, DECISION_NO }, { UI_MINIMZE, UI_MINIMZE } },
        { always, { UI_RESTORE }, { UI_RESTORE } },
        { once, { CANCEL_EVENT }, { UI_RESTORE } },
    };
    for (Row const& row : rows) {
        ::service::Autostart::disableAlways();
        ::service::Autostart::disableOnce();
        if (row.autostart == always)
            ::service::Autostart::enableAlways();
        if (row.autostart == once)
            ::service::Autostart::enableOnce();
        rebuild();
        std::vector<int> shown;
        for (AppEventName const entering : row.entries) {
            if (harness->in(*state))
                harness->post(AppEvent<CLOSE_VIEW_EVENT>::create());
            harness->post(BareEvent::create(entering));
            EXPECT_TRUE(harness->in(*state)) << entering;
            shown.push_back(lastShowEvent());
            EXPECT_EQ(window->isVisible(), lastShowEvent() == UI_RESTORE) << "the window follows the event";
        }
        EXPECT_EQ(shown, row.shown) << "autostart " << row.autostart << ", first entry " << row.entries.front();
        EXPECT_EQ(state->stateEntered(), int(row.entries.size()));
    }
}

TEST_F(StartScreenStateTest, EveryEntryMakesANewWindowWithTheStartViewAndKeepsTheGeometry)
{
    build();
    harness->post(AppEvent<UI_RESTORE>::create());
    ASSERT_EQ(windowsMade, 1);
    std::shared_ptr<MainView> const first = window;
    ASSERT_NE(state->startView(), nullptr);
    ASSERT_NE(state->tray(), nullptr);
    EXPECT_EQ(first->form()->MainStackedWidget->currentWidget(), static_cast<QWidget*>(state->startView().get()));
    first->move(123, 77);
    QByteArray const placed = first->saveGeometry();

    harness->post(AppEvent<CLOSE_VIEW_EVENT>::create());
    EXPECT_TRUE(harness->in(*decide));
    EXPECT_EQ(state->startView(), nullptr) << "the view goes with the stay";
    EXPECT_EQ(state->tray(), nullptr);
    harness->post(AppEvent<DECISION_NO>::create());
    ASSERT_EQ(windowsMade, 2);
    EXPECT_NE(window, first);
    EXPECT_EQ(settings->getGeometry(MainView::cGeometryKey), placed) << "the old window's place is kept";
    EXPECT_EQ(window->form()->MainStackedWidget->currentWidget(), static_cast<QWidget*>(state->startView().get()));
    EXPECT_EQ(window->form()->MainStackedWidget->count(), 1);
}

TEST_F(StartScreenStateTest, OnlyClosingHidesTheMainWindow)
{
    struct Row {
        AppEventPtr leaving;
        bool hidden;
    } const rows[] = {
        { AppEvent<CLOSE_VIEW_EVENT>::create(), true },
        { EnterInquiryEvent::create(nullptr, nullptr), false },
        { EnterWaitForSupporterEvent::create(nullptr, nullptr), false },
        { BareEvent::create(SWITCH_PRODUCT_GENERATION), false },
        { AppEvent<QUIT_EVENT>::create(), false },
        { AppEvent<QUIT_IF_START_SCREEN_EVENT>::create(), false },
    };
    for (Row const& row : rows) {
        rebuild();
        harness->post(AppEvent<UI_RESTORE>::create());
        ASSERT_TRUE(window->isVisible());
        harness->post(row.leaving);
        EXPECT_FALSE(harness->in(*state)) << row.leaving->type();
        EXPECT_EQ(window->isVisible(), !row.hidden) << row.leaving->type();
    }
}

TEST_F(StartScreenStateTest, TheRequestsStandingChoosesWaitingOrTheSession)
{
    struct Row {
        char const* standing;
        bool reserved;
        bool assigned;
        bool remoteAccess;
        int posted;
    } const rows[] = {
        { "unclaimed", false, false, false, ENTER_WAIT_FOR_SUPPORTER_EVENT },
        { "reserved", true, false, false, ENTER_WAIT_FOR_SUPPORTER_EVENT },
        { "reserved with a session", true, true, true, ENTER_WAIT_FOR_SUPPORTER_EVENT },
        { "assigned", false, true, false, ENTER_INQUIRY_EVENT },
        { "assigned with a session", false, true, true, ENTER_INQUIRY_EVENT },
    };
    for (Row const& row : rows) {
        rebuild();
        current->reserved = row.reserved;
        current->assigned = row.assigned;
        current->remoteAccess = row.remoteAccess;
        joinRequest();
        harness->post(AppEvent<DONE_EVENT>::create());
        EXPECT_EQ(harness->seen(cStartScreenEvents), (std::vector<int> { DONE_EVENT, UI_RESTORE, row.posted }))
            << row.standing << ": the start screen shows first";
        EXPECT_TRUE(harness->in(row.posted == ENTER_INQUIRY_EVENT ? *session : *waiting)) << row.standing;
        SmartPtr<dm::LoggedOnUser> user;
        SmartPtr<dm::InquiryRdModelProjection> request;
        if (auto const* entering = harness->newest<EnterInquiryEvent>()) {
            user = entering->mValue1;
            request = entering->mValue2;
        }
        if (auto const* waitingFor = harness->newest<EnterWaitForSupporterEvent>()) {
            user = waitingFor->mValue1;
            request = waitingFor->mValue2;
        }
        EXPECT_EQ(user, me) << row.standing;
        EXPECT_EQ(request, SmartPtr<dm::InquiryRdModelProjection>(current)) << row.standing;
    }
}

TEST_F(StartScreenStateTest, NoOpenRequestOfTheLoggedOnUserKeepsTheStartScreen)
{
    enum Why { noRequest, finished, erased, anotherMember };
    for (Why const why : { noRequest, finished, erased, anotherMember }) {
        rebuild();
        current->finished = why == finished;
        current->erased = why == erased;
        if (why != noRequest)
            joinRequest();
        if (why == anotherMember)
            membership->member = SmartPtr<dm::User>(new dm::Supporter());
        harness->post(AppEvent<DONE_EVENT>::create());
        current->notifyChange();
        membership->notifyChange();
        settle();
        EXPECT_TRUE(harness->in(*state)) << why;
        EXPECT_EQ(harness->seen(cStartScreenEvents), (std::vector<int> { DONE_EVENT, UI_RESTORE })) << why;
    }
}

TEST_F(StartScreenStateTest, AChangeAfterLeavingPostsNothing)
{
    build();
    harness->post(AppEvent<UI_RESTORE>::create());
    harness->post(AppEvent<QUIT_EVENT>::create());
    ASSERT_FALSE(harness->in(*state));
    joinRequest();
    membership->notifyChange();
    settle();
    EXPECT_EQ(harness->count(ENTER_WAIT_FOR_SUPPORTER_EVENT), 0);
    EXPECT_EQ(harness->count(ENTER_INQUIRY_EVENT), 0);
}

} // namespace
