// The remote host's states as a person meets them: at rest only the tray and no window of ours;
// the tray's "show" and a handed-over ID open the start screen in a new main window, closing it
// rests again; a session opened for this computer shows the in-session page in a main window, read through
// AT-SPI; its end leaves the main window gone and, where the summary is to be seen, the summary
// window on screen. The states' events are read from the stage's output.
#include "ClientDesktop.h"

#include "hx_test/Eventually.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using client::test::desktop;
using hx::test::UiSession;

// The title of the main window and of the summary window alike.
constexpr char cClientTitle[] = "tavolux 15.0 Riduve-Rozav";

class RH_StatesScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_RH_STATES_STAGE));
        ASSERT_EQ(desktop().useTray(UiSession::Tray::statusNotifier), "");
        mStage = desktop().start({ HX_RH_STATES_STAGE });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("ready")) << "the stage did not start";
        mStage->take();
    }
    void TearDown() override
    {
        mStage.reset();
        desktop().useTray(UiSession::Tray::none);
        EXPECT_TRUE(hx::test::eventually([] { return clientWindows() == 0; }, 10000));
    }
    // Sends the command and waits until it has run; the stage's output stays to be read.
    void perform(std::string const& command)
    {
        ASSERT_TRUE(mStage->send(command));
        ASSERT_TRUE(mStage->awaitLine("done")) << command;
    }
    // How often the stage wrote "event <id>" since the last take().
    int events(int id) const
    {
        std::vector<std::string> const lines = mStage->pending();
        return int(std::count(lines.begin(), lines.end(), "event " + std::to_string(id)));
    }
    bool awaitEvent(int id) { return mStage->awaitLine("event " + std::to_string(id)); }
    static int clientWindows()
    {
        std::vector<std::string> const titles = desktop().windowTitles();
        return int(std::count(titles.begin(), titles.end(), cClientTitle));
    }
    static bool trayItemRegistered()
    {
        hx::test::ToolResult const items = desktop().run({ "gdbus", "call", "--session", "--dest",
            "org.kde.StatusNotifierWatcher", "--object-path", "/StatusNotifierWatcher", "--method",
            "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems" });
        return items.status == 0 && items.out.find("':") != std::string::npos;
    }
    // Whether AT-SPI shows a label of the stage whose name starts with `text`.
    static bool showsLabel(std::string const& text)
    {
        for (hx::test::AccessibleItem const& item : desktop().accessible("rh_states_stage"))
            if (item.showing && item.role == "label" && item.name.rfind(text, 0) == 0)
                return true;
        return false;
    }
    // The texts of the start screen's entry fields that show, once a main window is there.
    static std::vector<std::string> shownFieldTexts()
    {
        std::vector<std::string> texts;
        hx::test::eventually([] { return clientWindows() == 1; }, 15000);
        hx::test::eventually(
            [&] {
                texts.clear();
                bool any = false;
                for (hx::test::AccessibleItem const& item : desktop().accessible("rh_states_stage")) {
                    any = any || item.role == "push button";
                    if (item.showing && item.role == "text")
                        texts.push_back(item.text);
                }
                return any && !texts.empty();
            },
            15000);
        return texts;
    }
    // Closes the main window as its frame's close button does; the start screen then rests.
    void closeWindow()
    {
        std::string const id = desktop().awaitWindowId(cClientTitle);
        ASSERT_FALSE(id.empty());
        ASSERT_EQ(desktop().run({ "wmctrl", "-i", "-c", id }).status, 0);
        ASSERT_TRUE(awaitEvent(1001));
        EXPECT_TRUE(hx::test::eventually([] { return clientWindows() == 0; }, 10000)) << "the main window dropped";
        mStage->take();
    }
    // At rest, then in a session that Erika Mustermann holds.
    void restThenSession()
    {
        perform("rest");
        ASSERT_TRUE(hx::test::eventually(trayItemRegistered, 15000)) << "the tray at rest";
        EXPECT_EQ(clientWindows(), 0) << "no window of ours at rest";
        perform("open\tErika Mustermann");
        ASSERT_TRUE(awaitEvent(1002));
        ASSERT_TRUE(awaitEvent(1018)) << "the session's window to the front";
        EXPECT_TRUE(hx::test::eventually([] { return showsLabel("Ihr Supporter:"); }, 15000));
        EXPECT_TRUE(hx::test::eventually([] { return showsLabel("Erika Mustermann"); }, 15000));
        EXPECT_EQ(clientWindows(), 1);
        mStage->take();
    }

    std::unique_ptr<hx::test::UiProgram> mStage;
};

TEST_F(RH_StatesScreen, ASessionWithChatEndsAtRestWithItsSummaryOnScreen)
{
    restThenSession();
    perform("end\t5\t1");
    ASSERT_TRUE(awaitEvent(1013));
    EXPECT_EQ(events(1005), 1) << "one end, however many notifications said so";
    EXPECT_EQ(events(1014), 0);
    EXPECT_TRUE(hx::test::eventually([] { return showsLabel("Zusammenfassung vom"); }, 15000));
    EXPECT_TRUE(hx::test::eventually([] { return clientWindows() == 1; }, 10000))
        << "the main window gone, the summary window there";
}

TEST_F(RH_StatesScreen, ARemoteHostAccessWithoutChatEndsAtRestWithoutAWindow)
{
    restThenSession();
    perform("end\t5\t0");
    ASSERT_TRUE(awaitEvent(1013));
    EXPECT_EQ(events(1005), 1);
    EXPECT_TRUE(hx::test::eventually([] { return clientWindows() == 0; }, 10000));
    EXPECT_TRUE(trayItemRegistered());
}

TEST_F(RH_StatesScreen, ASupportCaseEndsWithItsSummaryAndTheOtherDoneEvent)
{
    restThenSession();
    perform("end\t1\t0");
    ASSERT_TRUE(awaitEvent(1014));
    EXPECT_EQ(events(1013), 0);
    EXPECT_TRUE(hx::test::eventually([] { return showsLabel("Zusammenfassung vom"); }, 15000));
    EXPECT_TRUE(hx::test::eventually([] { return clientWindows() == 1; }, 10000));
}

TEST_F(RH_StatesScreen, TheTraysShowOpensTheStartScreenInANewWindowEachTimeAndClosingRests)
{
    perform("rest");
    ASSERT_TRUE(hx::test::eventually(trayItemRegistered, 15000));
    perform("restore");
    ASSERT_TRUE(hx::test::eventually([] { return clientWindows() == 1; }, 15000));
    std::string const first = desktop().windowId(cClientTitle);
    EXPECT_FALSE(shownFieldTexts().empty()) << "the start view in it";
    closeWindow();
    perform("restore");
    ASSERT_TRUE(hx::test::eventually([] { return clientWindows() == 1; }, 15000));
    EXPECT_NE(desktop().windowId(cClientTitle), first) << "a new window, not the old one again";
    closeWindow();
    EXPECT_TRUE(trayItemRegistered());
}

TEST_F(RH_StatesScreen, AHandedOverIdFillsTheSessionOrTheCompanyEntry)
{
    struct Case {
        char const* id;
        char const* shown;
    } const cases[] = {
        { "12345678", "12345678" },
        { "F123456789", "F123456789" },
        { "", "" },
    };
    perform("rest");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        perform(std::string("connect\t") + c.id);
        std::vector<std::string> const texts = shownFieldTexts();
        EXPECT_EQ(texts.front(), c.shown) << ::testing::PrintToString(texts);
        closeWindow();
    }
}

} // namespace
