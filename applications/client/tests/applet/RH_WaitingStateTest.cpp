// The remote host waiting for a supporter: the waiting view in the main window, the request
// followed into the session or back to the start screen, and nothing shown or followed when the
// announced request is gone by the time of entry.
#include "RH_StateWorld.h"

#include "presentation/ShownDialogs.h"

#include "applet/RH_WaitingState.h"
#include "presentation/UI/WaitingView.h"
#include "presentation/UI/WaitingViewForm.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using client::test::FollowedRequest;
using client::test::ProbeState;
using client::test::RH_StateTest;
using client::test::StateHarness;
using client::test::StateRequest;
namespace dm = application::dm;

class RH_WaitingStateTest : public RH_StateTest {
protected:
    RH_WaitingStateTest()
    {
        state = RH_WaitingState::createAndAddTo(harness.machine(), repository(), windowGetter());
        harness.enteredBy<application::ENTER_WAIT_FOR_SUPPORTER_EVENT>(*state);
        startScreen = harness.leavesOn<application::CANCEL_EVENT>(*state, "start screen");
        session = harness.leavesOn<application::ENTER_INQUIRY_EVENT>(*state, "session");
        StateHarness::row<application::DONE_EVENT>(*startScreen, harness.outside());
        StateHarness::row<application::DONE_EVENT>(*session, harness.outside());
        harness.start();
        windowCreator()();
    }
    // Entered as the start screen enters it, with the request this computer has then.
    void enterWith(SmartPtr<StateRequest> const& request)
    {
        membership->current = request;
        membership->member = me();
        harness.post(EnterWaitForSupporterEvent::create(me(), current));
    }

    RH_WaitingState* state = nullptr;
    ProbeState* startScreen = nullptr;
    ProbeState* session = nullptr;
};

TEST_F(RH_WaitingStateTest, ShowsTheWaitingViewAndKeepsWaitingWhileOnlyReserved)
{
    enterWith(current);
    ASSERT_TRUE(harness.in(*state));
    ASSERT_NE(state->waitingView(), nullptr);
    EXPECT_EQ(windowContent(), state->waitingView());
    EXPECT_FALSE(window->form()->pushButtonSettings->isVisibleTo(window.get())) << "settings hidden";
    EXPECT_EQ(harness.count(application::UI_RESTORE), 1);
    announce([](StateRequest& request) { request.reserved = true; });
    EXPECT_TRUE(harness.in(*state)) << "reserved for a supporter, not yet taken";
    EXPECT_EQ(harness.count(application::CANCEL_EVENT), 0);
    EXPECT_EQ(harness.count(application::ENTER_INQUIRY_EVENT), 0);
}

TEST_F(RH_WaitingStateTest, ATakenRequestLeadsIntoTheSessionAndAnInvalidOneBack)
{
    struct Case {
        char const* what;
        std::function<void(StateRequest&)> change;
        ProbeState* target;
    } const cases[] = {
        { "taken by a supporter", [](StateRequest& r) { r.assigned = true; }, session },
        { "finished", [](StateRequest& r) { r.finished = true; }, startScreen },
        { "erased", [](StateRequest& r) { r.erased = true; }, startScreen },
        { "withdrawn: the user no client any more", [](StateRequest& r) { r.clients.clear(); }, startScreen },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        current = new StateRequest();
        current->request = request();
        current->clients.push_back(me());
        enterWith(current);
        ASSERT_TRUE(harness.in(*state));
        announce(c.change);
        ProbeState* const target = c.target;
        EXPECT_TRUE(harness.in(*target));
        EXPECT_EQ(state->waitingView(), nullptr) << "the view went with the exit";
        EXPECT_EQ(windowContent(), nullptr);
        if (target == session) {
            auto const* posted = harness.newest<EnterInquiryEvent>();
            ASSERT_NE(posted, nullptr);
            EXPECT_EQ(posted->mValue1, me());
            EXPECT_EQ(posted->mValue2, SmartPtr<dm::InquiryRdModelProjection>(current));
        }
        announce([](StateRequest& request) { request.finished = !request.finished; });
        EXPECT_TRUE(harness.in(*target)) << "a request let go is no longer followed";
        harness.post(application::AppEvent<application::DONE_EVENT>::create());
        ASSERT_TRUE(harness.in(harness.outside()));
        harness.forget();
    }
}

TEST_F(RH_WaitingStateTest, ARequestTakenBeforeEntryLeadsIntoTheSessionAtOnce)
{
    current->assigned = true;
    enterWith(current);
    EXPECT_TRUE(harness.in(*session));
    EXPECT_EQ(harness.count(application::ENTER_INQUIRY_EVENT), 1);
}

TEST_F(RH_WaitingStateTest, NoCurrentRequestAtEntryCancelsAtOnceShowingAndFollowingNothing)
{
    QWidget* const before = windowContent();
    enterWith(nullptr);
    EXPECT_TRUE(harness.in(*startScreen));
    EXPECT_EQ(
        harness.seen(), (std::vector<int> { application::ENTER_WAIT_FOR_SUPPORTER_EVENT, application::CANCEL_EVENT }));
    EXPECT_EQ(state->waitingView(), nullptr);
    EXPECT_EQ(windowContent(), before);
    announce([](StateRequest& request) { request.assigned = true; });
    EXPECT_EQ(harness.count(application::ENTER_INQUIRY_EVENT), 0);
}

TEST_F(RH_WaitingStateTest, ACheckAfterLeavingPostsNothing)
{
    enterWith(current);
    harness.post(application::AppEvent<application::CANCEL_EVENT>::create());
    ASSERT_TRUE(harness.in(*startScreen));
    current->assigned = true;
    state->verifyInquiry(); // as a check queued before the exit would run
    settle();
    EXPECT_EQ(harness.count(application::ENTER_INQUIRY_EVENT), 0);
}

TEST_F(RH_WaitingStateTest, TheRequestFollowedAsItChangesWithdrawnErasedOrOnlyReserved)
{
    struct Case {
        char const* what;
        std::function<void(dm::Inquiry&)> change;
        bool waits;
    } const cases[] = {
        { "withdrawn through the waiting view's question",
            [this](dm::Inquiry&) {
                state->waitingView()->form()->pushButtonAbortSupportRequest->click();
                application::test::settleDialogs();
                ASSERT_NE(application::test::shownDialog(), nullptr);
                application::test::answer(application::test::shownDialog(), QStringLiteral("Ja"));
                application::test::settleDialogs();
            },
            false },
        { "erased on the server", [](dm::Inquiry& inquiry) { inquiry.erase(); }, false },
        { "reserved for a supporter",
            [](dm::Inquiry& inquiry) {
                inquiry.reserveForSupporter("Erika Mustermann", "erika", dm::CompanyAccountIdentity("A1"));
            },
            true },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        SmartPtr<FollowedRequest> followed(new FollowedRequest());
        followed->clients.push_back(me());
        followed->set(request());
        settle();
        current = followed;
        enterWith(current);
        ASSERT_TRUE(harness.in(*state));
        c.change(*followed->inquiry());
        settle();
        EXPECT_EQ(harness.in(*state), c.waits);
        EXPECT_EQ(harness.in(*startScreen), !c.waits);
        EXPECT_EQ(harness.count(application::CANCEL_EVENT), c.waits ? 0 : 1);
        harness.post(application::AppEvent<application::CANCEL_EVENT>::create());
        harness.post(application::AppEvent<application::DONE_EVENT>::create());
        ASSERT_TRUE(harness.in(harness.outside()));
        harness.forget();
    }
}

} // namespace
