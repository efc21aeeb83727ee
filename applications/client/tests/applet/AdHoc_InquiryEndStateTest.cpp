// The customer module's session-end state in a machine of probes: the abstract kept in the user's
// settings with the start-once autostart entry, the summary window, the start screen at once, and
// closing the window confirming that one abstract; a remote-host access without chat opens and
// keeps nothing.
#include "CustomerStateWorld.h"

#include "applet/AdHoc_InquiryEndState.h"
#include "applet/InquiryEvents.h"
#include "presentation/UI/SingleEndView.h"

#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "domainmodel/session/Posting.h"
#include "process/Autostart.h"

#include <QApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace dm = application::dm;
using namespace application;
using client::test::CustomerStateTest;
using client::test::ProbeState;
using client::test::StateHarness;

// The entering event and what the state posts; the summary windows talk on buses of their own.
std::vector<int> const cSessionEndEvents = { LEAVE_SESSION_EVENT, DONE_EVENT, QUIT_IF_START_SCREEN_EVENT };

// The state under test sits between two probes. LEAVE_SESSION_EVENT enters it, its own DONE_EVENT
// leads on to start, and QUIT_IF_START_SCREEN_EVENT leads from start to decide. Both probes lead
// back on the next LEAVE_SESSION_EVENT, so one test can end several sessions in a row.
class InquiryEndStateTest : public CustomerStateTest {
protected:
    InquiryEndStateTest()
    {
        state = AdHoc_InquiryEndState::createAndAddTo(harness->machine(), repository(), getMainView);
        harness->enteredBy<LEAVE_SESSION_EVENT>(*state);
        start = harness->leavesOn<DONE_EVENT>(*state, "start");
        // As from the start screen: a second session ends there, 1017 leads to the leave decision.
        StateHarness::row<LEAVE_SESSION_EVENT>(*start, *state);
        // This probe has no row for QUIT_IF_START_SCREEN_EVENT, so a second one arriving here is
        // counted but moves nothing.
        decide = harness->probe("decide");
        StateHarness::row<QUIT_IF_START_SCREEN_EVENT>(*start, *decide);
        // Staying after the decision, the next session ends here again.
        StateHarness::row<LEAVE_SESSION_EVENT>(*decide, *state);
        // Started only when all states and rows are in place, so the first posted event meets the
        // complete machine.
        harness->start();
        kept = repository().instance<dm::KeepNotConfirmedInquiryAbstracts>();
    }
    ~InquiryEndStateTest() override
    {
        // Windows that a test left open are removed here. Deleting a widget sends it no close
        // event, unlike close(). The loop runs over a copied list, so the deletions do not disturb
        // it.
        for (SingleEndView* window : summaryWindows())
            delete window;
        kept = nullptr;
    }

    // One empty posting is enough to make the chat record non-empty; its content plays no part in
    // these tests.
    static SmartPtr<dm::InquiryAbstractValue> abstractOf(dm::ReasonOfInquiryCreation reason, bool withChat)
    {
        SmartPtr<dm::InquiryAbstractValue> made(new dm::InquiryAbstractValue());
        made->reasonOfCreation = reason;
        made->supporterName = "Erika Mustermann";
        made->hasSupporter = true;
        if (withChat)
            made->chatRecord[{ dm::DateTime(), "1" }] = SmartPtr<dm::Posting>(new dm::Posting());
        return made;
    }
    // Finds the windows among all top-level widgets by their type, hidden ones included, so a
    // count says that a window exists and not that it is visible. The list is a snapshot: after a
    // window has closed and deleted itself its pointer is stale, and the list must be fetched
    // again.
    static std::vector<SingleEndView*> summaryWindows()
    {
        std::vector<SingleEndView*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<SingleEndView*>(widget))
                found.push_back(window);
        return found;
    }
    // The groups of the user's settings file as another reader finds them.
    QStringList settingsGroups() const
    {
        // QSettings knows a group only by the keys in it, so a group missing from this list has no
        // key left in the file.
        QSettings file(QString::fromStdString(userFile().string()), QSettings::IniFormat);
        return file.childGroups();
    }
    static bool startsOnce() { return std::filesystem::exists(::service::autostartFileOnce()); }

    AdHoc_InquiryEndState* state = nullptr;
    ProbeState* start = nullptr;
    ProbeState* decide = nullptr;
    SmartPtr<dm::KeepNotConfirmedInquiryAbstracts> kept;
};

TEST_F(InquiryEndStateTest, TheAbstractIsKeptAndShownAndClosingItConfirms)
{
    harness->post(LeaveSessionEvent::create(abstractOf(dm::ClientCreatedSupportCase, true)));
    EXPECT_TRUE(harness->in(*start)) << "on to the start screen at once";
    // The window is still open here and has posted nothing: entering the state alone gave the
    // DONE_EVENT.
    EXPECT_EQ(harness->seen(cSessionEndEvents), (std::vector<int> { LEAVE_SESSION_EVENT, DONE_EVENT }));
    ASSERT_EQ(kept->abtracts().size(), 1u);
    EXPECT_TRUE(settingsGroups().contains(QStringLiteral("supportCaseAbstracts")))
        << settingsGroups().join(' ').toStdString();
    EXPECT_TRUE(startsOnce());
    std::vector<SingleEndView*> const windows = summaryWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows.front()->isVisible());

    windows.front()->close();
    // The checks after this fetch the windows anew, because the pointer in the list above no
    // longer points to a living window.
    settle();
    EXPECT_TRUE(summaryWindows().empty()) << "the window deletes itself";
    EXPECT_TRUE(kept->abtracts().empty());
    EXPECT_FALSE(settingsGroups().contains(QStringLiteral("supportCaseAbstracts")));
    EXPECT_FALSE(startsOnce());
    EXPECT_EQ(harness->count(QUIT_IF_START_SCREEN_EVENT), 1);
    EXPECT_TRUE(harness->in(*decide)) << "from the start screen the leave decision follows";
}

TEST_F(InquiryEndStateTest, WhichAbstractsOpenAWindow)
{
    // An abstract is shown and kept unless it is null or belongs to a remote-host access with an
    // empty chat record; a support case needs no chat. The rows share one machine: closing the
    // window of rows one and two moves it to decide, so rows two and three enter from there, while
    // row three opens no window and row four therefore enters from start.
    struct Row {
        char const* what;
        SmartPtr<dm::InquiryAbstractValue> abstract;
        bool shown;
    } const rows[] = {
        { "support case without chat", abstractOf(dm::ClientCreatedSupportCase, false), true },
        { "remote-host access with chat", abstractOf(dm::SessionForRemoteHostAccess, true), true },
        { "remote-host access without chat", abstractOf(dm::SessionForRemoteHostAccess, false), false },
        { "no abstract", nullptr, false },
    };
    for (Row const& row : rows) {
        // The count runs on over all rows, so each row is measured against its own beginning:
        // exactly one DONE_EVENT, also where nothing is shown.
        int const before = harness->count(DONE_EVENT);
        harness->post(LeaveSessionEvent::create(row.abstract));
        EXPECT_TRUE(harness->in(*start)) << row.what;
        EXPECT_EQ(harness->count(DONE_EVENT), before + 1) << row.what;
        EXPECT_EQ(summaryWindows().size(), row.shown ? 1u : 0u) << row.what;
        EXPECT_EQ(kept->abtracts().size(), row.shown ? 1u : 0u) << row.what;
        // Closing confirms the abstract and empties the store. Without it the next row would find
        // this row's window and abstract and count one too many.
        for (SingleEndView* window : summaryWindows())
            window->close();
        settle();
    }
}

TEST_F(InquiryEndStateTest, TwoSummariesOpenAtOnceAndEachConfirmsItsOwn)
{
    harness->post(LeaveSessionEvent::create(abstractOf(dm::ClientCreatedSupportCase, true)));
    // The second session ends while the machine is in start and the first window is still open; it
    // must neither replace that window nor confirm its abstract.
    harness->post(LeaveSessionEvent::create(abstractOf(dm::ClientCreatedSupportCase, false)));
    ASSERT_EQ(summaryWindows().size(), 2u);
    ASSERT_EQ(kept->abtracts().size(), 2u);
    ASSERT_TRUE(harness->in(*start));

    // Qt promises no order for top-level widgets, so either window may be the first to close. The
    // checks therefore go by numbers: two windows and two abstracts, then one of each, then none.
    summaryWindows().front()->close();
    settle();
    ASSERT_EQ(kept->abtracts().size(), 1u);
    EXPECT_EQ(summaryWindows().size(), 1u);
    EXPECT_TRUE(startsOnce()) << "one abstract still waits";
    EXPECT_TRUE(harness->in(*decide));

    // Closing the other where 1017 leads nowhere confirms all the same.
    summaryWindows().front()->close();
    settle();
    EXPECT_TRUE(kept->abtracts().empty());
    EXPECT_FALSE(startsOnce());
    // The second event is counted although decide has no row for it: each closed window posts its
    // own, whatever state the machine is in.
    EXPECT_EQ(harness->count(QUIT_IF_START_SCREEN_EVENT), 2);
    EXPECT_TRUE(harness->in(*decide));
}

} // namespace
