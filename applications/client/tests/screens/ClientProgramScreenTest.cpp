// The program itself on a person's desktop, started as the test user: a non-interactive start
// (privilege 3) shows no window of its own and puts no item into the tray, and keeps running.
#include "ClientDesktop.h"

#include "hx_test/Eventually.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using client::test::desktop;
using hx::test::UiSession;

// The StatusNotifier items the tray's watcher lists now ("(<@as []>,)" for none); empty while the
// watcher does not answer.
std::string registeredTrayItems()
{
    hx::test::ToolResult const items
        = desktop().run({ "gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher", "--object-path",
                            "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
                            "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems" },
            { .errorsToOut = true });
    return items.status == 0 ? items.out : std::string();
}

class ClientProgramScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_CLIENT_PROGRAM));
        ASSERT_EQ(desktop().useTray(UiSession::Tray::statusNotifier), "");
    }
    void TearDown() override { desktop().useTray(UiSession::Tray::none); }
};

TEST_F(ClientProgramScreen, NonInteractiveStartShowsNeitherWindowNorTray)
{
    std::vector<std::string> const windowsBefore = desktop().windowTitles();
    std::string itemsBefore;
    ASSERT_TRUE(hx::test::eventually([&] { return !(itemsBefore = registeredTrayItems()).empty(); }, 15000))
        << "the tray's watcher does not answer";
    ASSERT_EQ(itemsBefore.find("':"), std::string::npos) << itemsBefore;

    // Its log on the standard output: the start chain's timing once the initialisation is done. Its
    // server on this machine, where nothing answers.
    std::unique_ptr<hx::test::UiProgram> const client = desktop().start(
        { HX_CLIENT_PROGRAM, "--startPrivilege", "3", "--enableLog", "4", "32", "--gateway", "127.0.0.1" },
        hx::test::Ending::OnTerm);
    ASSERT_NE(client, nullptr);
    bool const initialised = hx::test::eventually(
        [&] {
            for (std::string const& line : client->pending())
                if (line.find("application initialized, just before enter run-loop") != std::string::npos)
                    return true;
            return client->ended();
        },
        60000);
    ASSERT_TRUE(initialised);
    // The run step follows at once; a window or an item would show within this time.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    EXPECT_FALSE(client->ended()) << "it keeps running";
    EXPECT_EQ(desktop().windowTitles(), windowsBefore);
    std::string const items = registeredTrayItems();
    EXPECT_FALSE(items.empty()) << "the tray's watcher does not answer";
    EXPECT_EQ(items.find("':"), std::string::npos) << items;
    for (std::string const& line : client->pending()) {
        EXPECT_EQ(line.find("onAppRun start failed due to: "), std::string::npos) << line;
    }
}

} // namespace
