// The remote host after a session: which summaries are kept and shown in a window of their own,
// the done event by the request's reason, confirming exactly the summary shown, and the window
// staying when the machine is back at rest.
#include "RH_StateWorld.h"

#include "applet/RH_InquiryEndState.h"
#include "presentation/UI/SingleEndView.h"

#include "domainmodel/readmodel/InquiryAbstractValue.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <deque>

namespace {

using client::test::ProbeState;
using client::test::RH_StateTest;
namespace dm = application::dm;

class RH_InquiryEndStateTest : public RH_StateTest {
protected:
    RH_InquiryEndStateTest()
    {
        state = RH_InquiryEndState::createAndAddTo(harness.machine(), repository(), windowGetter());
        harness.enteredBy<application::LEAVE_SESSION_EVENT>(*state);
        restAfterRemoteHost = harness.leavesOn<application::RH_SESSION_DONE_EVENT>(*state, "rest");
        restAfterCase = harness.leavesOn<application::ADHOC_SESSION_DONE_EVENT>(*state, "rest after a case");
        client::test::StateHarness::row<application::DONE_EVENT>(*restAfterRemoteHost, harness.outside());
        client::test::StateHarness::row<application::DONE_EVENT>(*restAfterCase, harness.outside());
        harness.start();
        kept = repository().instance<dm::KeepNotConfirmedInquiryAbstracts>();
    }
    static SmartPtr<dm::InquiryAbstractValue> summary(dm::ReasonOfInquiryCreation reason, bool withChat)
    {
        SmartPtr<dm::InquiryAbstractValue> abstract(new dm::InquiryAbstractValue());
        abstract->reasonOfCreation = reason;
        abstract->supporterName = "Erika Mustermann";
        if (withChat)
            abstract->chatRecord[{ dm::DateTime(), "1" }] = new dm::Posting();
        return abstract;
    }
    // The summary windows on screen.
    static std::vector<SingleEndView*> summaryWindows()
    {
        std::vector<SingleEndView*> shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* view = dynamic_cast<SingleEndView*>(widget); view != nullptr && view->isVisible())
                shown.push_back(view);
        return shown;
    }

    RH_InquiryEndState* state = nullptr;
    ProbeState* restAfterRemoteHost = nullptr;
    ProbeState* restAfterCase = nullptr;
    SmartPtr<dm::KeepNotConfirmedInquiryAbstracts> kept;
};

TEST_F(RH_InquiryEndStateTest, TheReasonAndTheChatDecideWhatIsShownAndWhichDoneEventFollows)
{
    struct Case {
        char const* what;
        dm::ReasonOfInquiryCreation reason;
        bool withChat;
        bool shown;
        ProbeState* rest;
    } const cases[] = {
        { "remote-host access without chat", dm::SessionForRemoteHostAccess, false, false, restAfterRemoteHost },
        { "remote-host access with chat", dm::SessionForRemoteHostAccess, true, true, restAfterRemoteHost },
        { "a support case", dm::ClientCreatedSupportCase, false, true, restAfterCase },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        harness.post(LeaveSessionEvent::create(summary(c.reason, c.withChat)));
        EXPECT_TRUE(harness.in(*c.rest));
        EXPECT_EQ(summaryWindows().size(), c.shown ? 1u : 0u);
        EXPECT_EQ(kept->abtracts().size(), c.shown ? 1u : 0u);
        for (SingleEndView* view : summaryWindows())
            view->close();
        settle();
        EXPECT_TRUE(kept->abtracts().empty()) << "closing confirms";
        application::AppEventName const back
            = c.rest == restAfterCase ? application::ADHOC_SESSION_DONE_EVENT : application::RH_SESSION_DONE_EVENT;
        EXPECT_EQ(harness.count(back), 1);
        harness.post(application::AppEvent<application::DONE_EVENT>::create());
        ASSERT_TRUE(harness.in(harness.outside()));
        harness.forget();
    }
}

TEST_F(RH_InquiryEndStateTest, ClosingTheSummaryConfirmsExactlyItsOwnAndItOutlivesTheState)
{
    dm::UUID const earlier = kept->add(summary(dm::ClientCreatedSupportCase, false));
    harness.post(LeaveSessionEvent::create(summary(dm::ClientCreatedSupportCase, false)));
    ASSERT_TRUE(harness.in(*restAfterCase));
    std::vector<SingleEndView*> const shown = summaryWindows();
    ASSERT_EQ(shown.size(), 1u) << "still on screen with the machine at rest";
    EXPECT_EQ(kept->abtracts().size(), 2u);
    QPointer<SingleEndView> const view = shown.front();
    view->close();
    settle();
    EXPECT_TRUE(view.isNull()) << "the window deletes itself";
    EXPECT_EQ(kept->abtracts(), std::deque<dm::UUID> { earlier });
}

} // namespace
