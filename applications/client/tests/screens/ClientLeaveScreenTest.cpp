// Closing the customer module's start screen, on a person's desktop as the test user: while the
// client starts at every login it goes back to its start screen, kept in the tray, and keeps
// running; otherwise it goes out through its end screen and ends with 0, opening no end page when
// no session was held.
#include "../AuditSession.h"
#include "ClientDesktop.h"

#include "hx_test/Eventually.h"
#include "hx_test/Processes.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using client::test::desktop;

class ClientLeaveScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_CLIENT_PROGRAM));
        HX_UI_READY(client::test::inAuditSession() ? "" : "no login session of its own");
        mBefore = desktop().windowTitles();
    }
    void TearDown() override { std::filesystem::remove(alwaysEntry()); }

    // The test user's entry that starts the client at every login, under the name the client gives it.
    static std::filesystem::path alwaysEntry()
    {
        return desktop().home() / ".config" / "autostart" / "de.tavolux.kundenmodul.desktop";
    }
    // The title of a window the client shows beyond those before the test; empty when none.
    std::string clientWindow() const
    {
        for (std::string const& shown : desktop().windowTitles())
            if (std::find(mBefore.begin(), mBefore.end(), shown) == mBefore.end())
                return shown;
        return "";
    }
    // Asks the window manager to close the window, as its close button does.
    static bool closeWindow(std::string const& title)
    {
        return hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "wmctrl", "-c", title }).status == 0;
    }

    std::vector<std::string> mBefore;
};

TEST_F(ClientLeaveScreen, WithoutAutostartClosingTheStartScreenEndsWithZero)
{
    std::filesystem::remove(alwaysEntry());
    // The desktop's opener, first on PATH: the end screen hands it an end page only after a session.
    hx::test::RecordingXdgOpen opener;
    ASSERT_TRUE(desktop().lend(opener.folder()));
    auto ended = std::async(std::launch::async,
        [] { return desktop().run({ HX_CLIENT_PROGRAM }, { .deadline = std::chrono::seconds(90) }); });
    std::string title;
    ASSERT_TRUE(hx::test::eventually([&] { return !(title = clientWindow()).empty(); }, 60000)) << "no start screen";
    ASSERT_TRUE(closeWindow(title));
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "it keeps running";
    hx::test::ToolResult const run = ended.get();
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(clientWindow(), "");
    // An opener started on the way out records after the program ended.
    hx::test::sleepMs(1000);
    EXPECT_TRUE(opener.calls().empty()) << ::testing::PrintToString(opener.calls());
}

TEST_F(ClientLeaveScreen, WithAutostartAlwaysClosingTheStartScreenComesBackToIt)
{
    std::unique_ptr<hx::test::UiProgram> const client
        = desktop().start({ HX_CLIENT_PROGRAM }, hx::test::Ending::OnTerm);
    ASSERT_NE(client, nullptr);
    std::string title;
    ASSERT_TRUE(hx::test::eventually([&] { return !(title = clientWindow()).empty(); }, 60000)) << "no start screen";
    // Switched on while it runs, as its settings would: the entry only has to exist.
    std::filesystem::create_directories(alwaysEntry().parent_path());
    hx::test::writeFile(alwaysEntry(), "[Desktop Entry]\nType=Application\nName=client\nExec=true\n");
    ASSERT_TRUE(desktop().lend(alwaysEntry().parent_path()));
    ASSERT_TRUE(closeWindow(title));
    // Back at its start screen, which a later visit keeps in the tray: the window goes and the
    // program keeps running.
    EXPECT_TRUE(hx::test::eventually([&] { return clientWindow().empty(); }, 20000));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_FALSE(client->ended());
    // A later start brings that start screen to the front.
    hx::test::ToolResult const second
        = desktop().run({ HX_CLIENT_PROGRAM }, { .errorsToOut = true, .deadline = std::chrono::seconds(30) });
    EXPECT_EQ(second.status, 0) << second.out;
    EXPECT_TRUE(hx::test::eventually([&] { return !desktop().windowId(title).empty(); }, 20000))
        << "the start screen did not come back";
    EXPECT_FALSE(client->ended());
}

} // namespace
