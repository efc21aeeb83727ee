// The remote host in a session: the in-session page in a window made when the resting state
// dropped it, the request followed to its end (one summary, one LEAVE_SESSION_EVENT, with the
// session's end page and duration whichever of their removal and the request's end comes first),
// back to waiting when the supporter goes without a reservation, and nothing after the state was
// left.
#include "RH_StateWorld.h"
#include "SummaryRace.h"

#include "applet/RH_SupportSessionState.h"
#include "presentation/UI/InRemoteAccessView.h"

#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "domainmodel/user/Supporter.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using client::test::FollowedRequest;
using client::test::ProbeState;
using client::test::RH_StateTest;
using client::test::StateHarness;
using client::test::StateRequest;
using client::test::SummaryRace;
namespace dm = application::dm;

class RH_SupportSessionStateTest : public RH_StateTest {
protected:
    RH_SupportSessionStateTest()
    {
        state
            = RH_SupportSessionState::createAndAddTo(harness.machine(), repository(), windowGetter(), windowCreator());
        harness.enteredBy<application::ENTER_INQUIRY_EVENT>(*state);
        sessionEnd = harness.leavesOn<application::LEAVE_SESSION_EVENT>(*state, "session end");
        waiting = harness.leavesOn<application::ENTER_WAIT_FOR_SUPPORTER_EVENT>(*state, "waiting");
        rest = harness.leavesOn<application::CANCEL_EVENT>(*state, "rest");
        StateHarness::row<application::DONE_EVENT>(*sessionEnd, harness.outside());
        harness.start();
        current->assigned = true;
    }
    // Entered as the resting state enters it, with the request this computer has then.
    void enterWith(SmartPtr<StateRequest> const& request)
    {
        membership->current = request;
        membership->member = me();
        harness.post(EnterInquiryEvent::create(me(), current));
    }

    RH_SupportSessionState* state = nullptr;
    ProbeState* sessionEnd = nullptr;
    ProbeState* waiting = nullptr;
    ProbeState* rest = nullptr;
};

TEST_F(RH_SupportSessionStateTest, FromRestItMakesAndShowsAWindowWithTheInSessionPage)
{
    enterWith(current);
    ASSERT_TRUE(harness.in(*state));
    EXPECT_EQ(windowsMade, 1);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(state->remoteAccessView(), nullptr);
    EXPECT_EQ(windowContent(), state->remoteAccessView());
    EXPECT_FALSE(window->form()->pushButtonSettings->isVisibleTo(window.get())) << "settings hidden";
    EXPECT_EQ(harness.count(application::UI_RESTORE), 1);
}

TEST_F(RH_SupportSessionStateTest, AnExistingWindowIsReusedWithItsContentReplaced)
{
    windowCreator()();
    QWidget previous;
    window->addContentWidget(&previous);
    std::shared_ptr<MainView> const before = window;
    enterWith(current);
    ASSERT_TRUE(harness.in(*state));
    EXPECT_EQ(windowsMade, 1);
    EXPECT_EQ(window, before);
    EXPECT_EQ(windowContent(), state->remoteAccessView());
}

TEST_F(RH_SupportSessionStateTest, NoCurrentRequestAtEntryCancelsWithoutAWindow)
{
    enterWith(nullptr);
    EXPECT_TRUE(harness.in(*rest));
    EXPECT_EQ(windowsMade, 0);
    EXPECT_EQ(state->remoteAccessView(), nullptr);
    EXPECT_EQ(harness.count(application::UI_RESTORE), 0);
}

TEST_F(RH_SupportSessionStateTest, AnEndedRequestPostsOneLeaveSessionWithItsSummary)
{
    struct Case {
        char const* what;
        std::function<void(StateRequest&)> change;
    } const cases[] = {
        { "finished", [](StateRequest& r) { r.finished = true; } },
        { "erased", [](StateRequest& r) { r.erased = true; } },
        { "the user removed as a client", [](StateRequest& r) { r.clients.clear(); } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        current = new StateRequest();
        current->request = request();
        current->clients.push_back(me());
        current->assigned = true;
        current->reason = dm::ClientCreatedSupportCase;
        enterWith(current);
        ASSERT_TRUE(harness.in(*state));
        // Several notifications in a row, each of them finding the request ended.
        c.change(*current);
        for (int i = 0; i < 3; ++i) {
            current->notifyChange();
            QApplication::processEvents(QEventLoop::AllEvents);
        }
        settle();
        EXPECT_TRUE(harness.in(*sessionEnd));
        EXPECT_EQ(harness.count(application::LEAVE_SESSION_EVENT), 1);
        auto const* left = harness.newest<LeaveSessionEvent>();
        ASSERT_NE(left, nullptr);
        ASSERT_TRUE(left->mValue1);
        EXPECT_EQ(left->mValue1->reasonOfCreation, dm::ClientCreatedSupportCase);
        EXPECT_EQ(state->remoteAccessView(), nullptr) << "the page went with the exit";
        harness.post(application::AppEvent<application::DONE_EVENT>::create());
        ASSERT_TRUE(harness.in(harness.outside()));
        harness.forget();
    }
}

TEST_F(RH_SupportSessionStateTest, TheSummaryHasTheSessionsEndPageAndDurationWhateverEndsFirst)
{
    for (SummaryRace::Order const& order : SummaryRace::cOrders) {
        SCOPED_TRACE(order.name);
        current = new StateRequest();
        current->request = request();
        current->clients.push_back(me());
        current->assigned = true;
        SummaryRace race(*current, copies());
        enterWith(current);
        ASSERT_TRUE(harness.in(*state));
        race.runUntilEnd(order, [this] { announce([](StateRequest&) {}); });
        ASSERT_TRUE(harness.in(*state)) << "the supporter still has the request";
        announce([](StateRequest& r) { r.finished = true; });
        ASSERT_TRUE(harness.in(*sessionEnd));
        EXPECT_EQ(harness.count(application::LEAVE_SESSION_EVENT), 1);
        auto const* left = harness.newest<LeaveSessionEvent>();
        ASSERT_NE(left, nullptr);
        ASSERT_TRUE(left->mValue1);
        SummaryRace::expectSessionIn(*left->mValue1);
        harness.post(application::AppEvent<application::DONE_EVENT>::create());
        ASSERT_TRUE(harness.in(harness.outside()));
        harness.forget();
    }
}

TEST_F(RH_SupportSessionStateTest, TwoSummariesOfOneVisitPostOnce)
{
    enterWith(current);
    current->finished = true;
    state->verifyInquiry();
    state->verifyInquiry();
    settle();
    EXPECT_EQ(harness.count(application::LEAVE_SESSION_EVENT), 1);
    EXPECT_TRUE(harness.in(*sessionEnd));
}

TEST_F(RH_SupportSessionStateTest, ASupporterWhoKeepsTheReservationKeepsTheSessionOneWhoGoesSendsItWaiting)
{
    enterWith(current);
    announce([](StateRequest& request) {
        request.assigned = false;
        request.lostAssigned = true;
    });
    EXPECT_TRUE(harness.in(*state)) << "reserved for the supporter assigned last";
    announce([](StateRequest& request) { request.lostAssigned = false; });
    EXPECT_TRUE(harness.in(*waiting));
    auto const* posted = harness.newest<EnterWaitForSupporterEvent>();
    ASSERT_NE(posted, nullptr);
    EXPECT_EQ(posted->mValue1, me());
    EXPECT_EQ(posted->mValue2, SmartPtr<dm::InquiryRdModelProjection>(current));
}

TEST_F(RH_SupportSessionStateTest, NothingIsPostedAfterWaitingWasPostedOrTheStateWasLeft)
{
    enterWith(current);
    state->leaveStateViaWaitForSupporterEvent();
    current->finished = true;
    state->verifyInquiry(); // its summary comes after the state posted 1003
    settle();
    EXPECT_TRUE(harness.in(*waiting));
    EXPECT_EQ(harness.count(application::LEAVE_SESSION_EVENT), 0);
    state->postLeaveSessionEvent(SmartPtr<dm::InquiryAbstractValue>(new dm::InquiryAbstractValue()));
    state->verifyInquiry(); // as a summary or a check arriving after the exit
    settle();
    EXPECT_EQ(harness.count(application::LEAVE_SESSION_EVENT), 0);
}

TEST_F(RH_SupportSessionStateTest, ARequestClosedOnTheServerEndsTheSessionWithItsSummary)
{
    SmartPtr<dm::Inquiry> const inquiry = request();
    inquiry->set(dm::ClientCreatedSupportCase);
    SmartPtr<dm::Supporter> const supporter(new dm::Supporter());
    supporter->set("Erika Mustermann", "erika", "erika@example.invalid", "0301234", 0);
    supporter->setIdentity("Supporter~erika");
    inquiry->overtakeInquiryBySupporter(supporter);
    SmartPtr<FollowedRequest> const followed(new FollowedRequest());
    followed->clients.push_back(me());
    followed->set(inquiry);
    followed->set(supporter);
    settle();
    current = followed;
    enterWith(current);
    ASSERT_TRUE(harness.in(*state)) << "a supporter holds the request";
    inquiry->close();
    settle();
    EXPECT_TRUE(harness.in(*sessionEnd));
    EXPECT_EQ(harness.count(application::LEAVE_SESSION_EVENT), 1);
    EXPECT_EQ(harness.count(application::ENTER_WAIT_FOR_SUPPORTER_EVENT), 0) << "ended, not unassigned";
    auto const* left = harness.newest<LeaveSessionEvent>();
    ASSERT_NE(left, nullptr);
    ASSERT_TRUE(left->mValue1);
    EXPECT_EQ(left->mValue1->reasonOfCreation, dm::ClientCreatedSupportCase);
}

} // namespace
