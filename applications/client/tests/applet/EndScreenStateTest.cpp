// The way out of the customer module: the end page of the newest session among the state's kept
// events reaches the browser, nothing does without one, and the close event follows once per visit
// in every case.
#include "BrowserStandIn.h"
#include "StateHarness.h"

#include "applet/EndScreenState.h"
#include "applet/InquiryEvents.h"

#include "TrayModel.h"
#include "presentation/SettingsModel.h"

#include "presentation/UI/EndScreen.h"

#include "domainmodel/UrlValues.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace application;
using client::test::BrowserStandIn;
using client::test::ProbeState;
using client::test::StateHarness;

class EndScreenStateTest : public client::test::WithApplication, public application::test::SettingsModelTest {
protected:
    EndScreenStateTest()
    {
        state = EndScreenState::createAndAddTo(harness.machine(), repository());
        harness.enteredBy<QUIT_EVENT>(*state);
        stopService = harness.leavesOn<CLOSE_VIEW_EVENT>(*state, "stop_RKF_Service");
        startScreen = harness.leavesOn<UI_RESTORE>(*state, "start screen");
        harness.start();
    }

    // The size 640 by 480 and the number 3 are marks: a default value has width 0, so the tests
    // can tell a summary that was found from none.
    static SmartPtr<dm::InquiryAbstractValue> abstractWithEndPage(char const* url)
    {
        SmartPtr<dm::InquiryAbstractValue> abstract(new dm::InquiryAbstractValue());
        abstract->guestEndSplashScreenUrl = dm::SplashScreenUrlValue(dm::Url(sl::Url(url)), hx::Point { 640, 480 }, 3);
        return abstract;
    }
    void sessionEnded(char const* endPage) { harness.post(LeaveSessionEvent::create(abstractWithEndPage(endPage))); }
    // The expected address comes from the same EndScreen::endPageUrl the state's page is compared
    // with, so it includes whatever that function adds to the plain address.
    static std::string pageOf(char const* endPage)
    {
        return EndScreen::endPageUrl(abstractWithEndPage(endPage)->guestEndSplashScreenUrl).toString().toStdString();
    }
    std::vector<std::string> opened() const
    {
        std::vector<std::string> urls;
        for (QUrl const& url : browser.opened)
            urls.push_back(url.toString().toStdString());
        return urls;
    }

    BrowserStandIn browser;
    StateHarness harness;
    EndScreenState* state = nullptr;
    ProbeState* stopService = nullptr;
    ProbeState* startScreen = nullptr;
};

TEST_F(EndScreenStateTest, TheNewestKeptSessionsEndPageOpensAndTheCloseEventFollows)
{
    // Two sessions with another event between them: only the second page may open, which rules out
    // both the oldest match and opening every match.
    sessionEnded("https://end.example/first");
    harness.post(AppEvent<DONE_EVENT>::create());
    sessionEnded("https://end.example/second?x=1");
    harness.post(AppEvent<QUIT_EVENT>::create());

    EXPECT_EQ(opened(), (std::vector<std::string> { pageOf("https://end.example/second?x=1") }));
    // pageOf shares the code that builds the address, so equality alone would not show that a
    // language is added; the address given has only x=1.
    EXPECT_NE(opened().front().find("langid="), std::string::npos);
    EXPECT_TRUE(harness.in(*stopService));
    EXPECT_EQ(harness.count(CLOSE_VIEW_EVENT), 1);
    dm::SplashScreenUrlValue const value = state->clientEndSplashScreen();
    // The state's own value keeps the address as the summary had it, without the added language.
    EXPECT_EQ(value.url().toString(), sl::Url("https://end.example/second?x=1").toString());
    EXPECT_EQ(value.size().x, 640);
    EXPECT_EQ(value.number(), 3);
}

// The rows share one machine, so each must start outside the state with no session's end left in
// the history; the end of the loop restores that.
TEST_F(EndScreenStateTest, WithoutAKeptSessionNothingOpensAndTheCloseEventFollowsAllTheSame)
{
    struct Row {
        char const* what;
        std::function<void()> before;
        bool summaryFound; // else the default end page
    };
    std::vector<Row> const rows {
        { "no session in this run", [] {}, false },
        { "a session's end without a summary",
            [this] { harness.post(LeaveSessionEvent::create(SmartPtr<dm::InquiryAbstractValue>())); }, false },
        { "a session's end pushed out of the history by twenty later events",
            [this] {
                sessionEnded("https://end.example/old");
                for (int i = 0; i < 20; ++i)
                    harness.post(AppEvent<CHAT_GLOBAL_AMOUT_CHANGE, int>::create(i));
            },
            false },
        { "a summary whose end page is empty", [this] { sessionEnded(""); }, true },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        row.before();
        harness.post(AppEvent<QUIT_EVENT>::create());
        // The message is evaluated only on failure, when opened() has an entry, so front() is
        // never called on an empty list.
        EXPECT_TRUE(browser.opened.empty()) << opened().front();
        EXPECT_TRUE(harness.in(*stopService));
        EXPECT_EQ(harness.count(CLOSE_VIEW_EVENT), 1);
        dm::SplashScreenUrlValue const value = state->clientEndSplashScreen();
        // A summary with an empty page is still found and keeps its width of 640, yet opens
        // nothing; the other rows give the default value with width 0.
        EXPECT_EQ(value.size().x, row.summaryFound ? 640 : 0);
        EXPECT_EQ(value.equals(dm::SplashScreenUrlValue()), !row.summaryFound);
        // Back out for the next row, with a history that no longer holds a session's end.
        harness.row<QUIT_EVENT>(*stopService, *state);
        harness.row<CLOSE_VIEW_EVENT>(*stopService, harness.outside());
        harness.post(AppEvent<CLOSE_VIEW_EVENT>::create());
        // The summary of the last row, or of any row put after one like it, must not be found by
        // the next visit.
        for (int i = 0; i < 20; ++i)
            harness.post(AppEvent<CHAT_GLOBAL_AMOUT_CHANGE, int>::create(i));
        ASSERT_TRUE(harness.in(harness.outside()));
        // The close event posted just above counts as well, so without this the next row would not
        // see a count of 1.
        harness.forget();
    }
}

TEST_F(EndScreenStateTest, EachVisitOpensThePageAndPostsTheCloseEventOnceMore)
{
    sessionEnded("https://end.example/bye");
    harness.post(AppEvent<QUIT_EVENT>::create());
    ASSERT_TRUE(harness.in(*stopService));
    // Leads from the stop probe straight back into the state, so the second visit finds the same
    // session's end still in the history.
    harness.row<QUIT_EVENT>(*stopService, *state);
    harness.post(AppEvent<QUIT_EVENT>::create());

    EXPECT_EQ(state->stateEntered(), 2);
    EXPECT_TRUE(harness.in(*stopService));
    EXPECT_EQ(harness.count(CLOSE_VIEW_EVENT), 2);
    EXPECT_EQ(
        opened(), (std::vector<std::string> { pageOf("https://end.example/bye"), pageOf("https://end.example/bye") }));
    // Both entries came from the state's close event, so neither QUIT_EVENT reached the probe by
    // itself.
    EXPECT_EQ(stopService->enteredBy, (std::vector<int> { CLOSE_VIEW_EVENT, CLOSE_VIEW_EVENT }));
}

} // namespace
