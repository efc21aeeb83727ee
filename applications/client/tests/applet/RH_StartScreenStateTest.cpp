// The remote host's start screen: a new main window with the start view on every entry, the ID a
// hand-over brings filled in, and the logged-on user's membership leading to waiting or into the
// session as far as the request got.
#include "RH_StateWorld.h"

#include "applet/RH_StartScreenState.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>

namespace {

using client::test::ProbeState;
using client::test::RH_StateTest;
using client::test::StateHarness;
using client::test::StateRequest;
using HandedOverId = application::AppEvent<application::CONNECT_TO_EVENT, std::string>;
namespace dm = application::dm;

class RH_StartScreenStateTest : public RH_StateTest {
protected:
    RH_StartScreenStateTest()
    {
        state = RH_StartScreenState::createAndAddTo(
            harness.machine(), repository(), nullptr, windowGetter(), windowCreator());
        harness.enteredBy<application::UI_RESTORE>(*state);
        harness.enteredBy<application::CONNECT_TO_EVENT>(*state);
        rest = harness.leavesOn<application::CLOSE_VIEW_EVENT>(*state, "rest");
        StateHarness::row<application::UI_RESTORE>(*rest, *state);
        StateHarness::row<application::CONNECT_TO_EVENT>(*rest, *state);
        waiting = harness.leavesOn<application::ENTER_WAIT_FOR_SUPPORTER_EVENT>(*state, "waiting");
        session = harness.leavesOn<application::ENTER_INQUIRY_EVENT>(*state, "session");
        StateHarness::row<application::CLOSE_VIEW_EVENT>(*waiting, *rest);
        StateHarness::row<application::CLOSE_VIEW_EVENT>(*session, *rest);
        harness.start();
    }
    void enter() { harness.post(application::AppEvent<application::UI_RESTORE>::create()); }
    Ui_StartView& startForm() const { return *state->startView()->form(); }

    RH_StartScreenState* state = nullptr;
    ProbeState* rest = nullptr;
    ProbeState* waiting = nullptr;
    ProbeState* session = nullptr;
};

TEST_F(RH_StartScreenStateTest, EveryEntryShowsTheStartViewInANewMainWindow)
{
    enter();
    ASSERT_TRUE(harness.in(*state));
    ASSERT_TRUE(window);
    ASSERT_NE(state->startView(), nullptr);
    EXPECT_EQ(windowContent(), state->startView());
    EXPECT_EQ(harness.count(application::UI_RESTORE), 2) << "the entering one and the state's own";
    std::weak_ptr<MainView> const first = window;

    harness.post(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
    ASSERT_TRUE(harness.in(*rest));
    EXPECT_EQ(state->startView(), nullptr);
    ASSERT_TRUE(window) << "the window stays for the resting state to drop";
    EXPECT_EQ(windowContent(), nullptr) << "the view went with the exit";

    enter();
    ASSERT_TRUE(harness.in(*state));
    EXPECT_EQ(windowsMade, 2);
    EXPECT_TRUE(first.expired()) << "replaced, not reused";
    EXPECT_EQ(windowContent(), state->startView());
}

TEST_F(RH_StartScreenStateTest, AHandedOverIdFillsTheSessionOrTheCompanyEntry)
{
    struct Case {
        char const* id;
        int page;
        char const* session;
        char const* company;
    } const cases[] = {
        { "12345678", 0, "12345678", "" },
        { "F123456789", 1, "", "F123456789" },
        { "", 0, "", "" },
    };
    for (Case const& c : cases) {
        harness.post(HandedOverId::create(c.id));
        ASSERT_TRUE(harness.in(*state)) << c.id;
        EXPECT_EQ(startForm().stackedWidget->currentIndex(), c.page) << c.id;
        EXPECT_EQ(startForm().lineEditRemoteSupportId->text().toStdString(), c.session) << c.id;
        EXPECT_EQ(startForm().lineEditCompanyId->text().toStdString(), c.company) << c.id;
        harness.post(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
        ASSERT_TRUE(harness.in(*rest)) << c.id;
    }
    enter();
    EXPECT_EQ(startForm().lineEditRemoteSupportId->text().toStdString(), "") << "a restore presets nothing";
    EXPECT_EQ(startForm().lineEditCompanyId->text().toStdString(), "");
}

TEST_F(RH_StartScreenStateTest, TheRequestDecidesBetweenWaitingAndTheSession)
{
    struct Case {
        char const* what;
        bool reserved;
        bool assigned;
        bool withSession;
        ProbeState* target;
        int posted;
    } const cases[] = {
        { "unclaimed", false, false, false, waiting, application::ENTER_WAIT_FOR_SUPPORTER_EVENT },
        { "reserved", true, false, false, waiting, application::ENTER_WAIT_FOR_SUPPORTER_EVENT },
        { "reserved and assigned", true, true, false, waiting, application::ENTER_WAIT_FOR_SUPPORTER_EVENT },
        { "assigned without a session", false, true, false, session, application::ENTER_INQUIRY_EVENT },
        { "assigned with a session", false, true, true, session, application::ENTER_INQUIRY_EVENT },
    };
    for (Case const& c : cases) {
        enter();
        ASSERT_TRUE(harness.in(*state)) << c.what;
        current->reserved = c.reserved;
        current->assigned = c.assigned;
        current->session = c.withSession ? SmartPtr<client::test::TraySession>(new client::test::TraySession())
                                         : SmartPtr<client::test::TraySession>();
        membershipIn(current, me());
        ProbeState* const target = c.target;
        EXPECT_TRUE(harness.in(*target)) << c.what;
        auto const* posted = harness.newest<EnterInquiryEvent>();
        auto const* waited = harness.newest<EnterWaitForSupporterEvent>();
        if (c.posted == application::ENTER_INQUIRY_EVENT && posted != nullptr) {
            EXPECT_EQ(posted->mValue1, me()) << c.what;
            EXPECT_EQ(posted->mValue2, SmartPtr<dm::InquiryRdModelProjection>(current)) << c.what;
        }
        if (c.posted == application::ENTER_WAIT_FOR_SUPPORTER_EVENT && waited != nullptr) {
            EXPECT_EQ(waited->mValue1, me()) << c.what;
        }
        EXPECT_EQ(harness.count(application::AppEventName(c.posted)), 1) << c.what;
        // Back to rest by way of the probe, with no membership left over.
        membershipIn(nullptr, nullptr);
        harness.post(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
        ASSERT_TRUE(harness.in(*rest)) << c.what;
        harness.forget();
    }
}

TEST_F(RH_StartScreenStateTest, TheConsoleUserAsMemberOrALateCheckPostsNothing)
{
    enter();
    membershipIn(current, consoleUser());
    EXPECT_TRUE(harness.in(*state));
    harness.post(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
    ASSERT_TRUE(harness.in(*rest));
    membershipIn(current, me());
    state->tryOpenInquiry(); // as a check queued before the exit would run
    settle();
    EXPECT_EQ(harness.count(application::ENTER_INQUIRY_EVENT), 0);
    EXPECT_EQ(harness.count(application::ENTER_WAIT_FOR_SUPPORTER_EVENT), 0);
    EXPECT_TRUE(harness.in(*rest));
}

} // namespace
