// How the program comes up on a person's desktop, started as the test user under trayer: the
// customer module's first start puts its start screen in front beside its tray icon, a start at
// login (its autostart entry there) only the icon; the remote host rests in the tray alone.
#include "../AuditSession.h"
#include "TrayScreens.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using client::test::desktop;

class ClientRestScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_CLIENT_PROGRAM));
        HX_UI_READY(client::test::inAuditSession() ? "" : "no login session of its own");
        ASSERT_EQ(desktop().useTray(hx::test::UiSession::Tray::xembed), "");
        mBefore = desktop().windowTitles();
    }
    void TearDown() override
    {
        std::filesystem::remove(alwaysEntry());
        desktop().useTray(hx::test::UiSession::Tray::none);
    }

    // The test user's entry that starts the customer module at every login.
    static std::filesystem::path alwaysEntry()
    {
        return desktop().home() / ".config" / "autostart" / "de.tavolux.kundenmodul.desktop";
    }
    // The title of a window shown beyond those before the test; empty when none.
    std::string newWindow() const
    {
        for (std::string const& shown : desktop().windowTitles())
            if (std::find(mBefore.begin(), mBefore.end(), shown) == mBefore.end())
                return shown;
        return "";
    }
    static std::string activeWindow()
    {
        std::string active
            = hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "xdotool", "getactivewindow" }).out;
        active.erase(std::remove(active.begin(), active.end(), '\n'), active.end());
        return active;
    }
    // Whether some showing item of the desktop has this name and, unless empty, this role.
    static bool showsItem(std::string const& role, std::string const& name)
    {
        for (hx::test::AccessibleItem const& item : desktop().accessible())
            if (item.showing && (role.empty() || item.role == role) && item.name == name)
                return true;
        return false;
    }

    std::vector<std::string> mBefore;
};

TEST_F(ClientRestScreen, StartsWithTheStartScreenInFrontOnlyWhereAPersonStartedIt)
{
    struct Case {
        char const* what;
        std::vector<std::string> options;
        bool atLogin; // the customer module's autostart entry is there
        bool startScreen;
    } const cases[] = {
        { "customer module, first start", {}, false, true },
        { "customer module, started at login", {}, true, false },
        { "remote host", { "--startPrivilege", "2", "--gateway", "127.0.0.1" }, false, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        client::test::EmbeddedIcon icon;
        ASSERT_TRUE(hx::test::eventually([&] { return !client::test::embeddedIcon("tvx_client", &icon); }, 15000))
            << "the icon of the case before is still there";
        std::filesystem::remove(alwaysEntry());
        if (c.atLogin) {
            std::filesystem::create_directories(alwaysEntry().parent_path());
            hx::test::writeFile(alwaysEntry(), "[Desktop Entry]\nType=Application\nName=client\nExec=true\n");
            ASSERT_TRUE(desktop().lend(alwaysEntry().parent_path()));
        }
        std::vector<std::string> command { HX_CLIENT_PROGRAM };
        command.insert(command.end(), c.options.begin(), c.options.end());
        std::unique_ptr<hx::test::UiProgram> const client = desktop().start(command, hx::test::Ending::OnTerm);
        ASSERT_NE(client, nullptr);

        EXPECT_TRUE(hx::test::eventually(
            [&] { return client::test::embeddedIcon("tvx_client", &icon) || client->ended(); }, 60000))
            << "no icon in trayer's panel";
        if (c.startScreen) {
            std::string title;
            ASSERT_TRUE(hx::test::eventually([&] { return !(title = newWindow()).empty() || client->ended(); }, 60000))
                << "no start screen";
            std::string const window = desktop().windowId(title);
            ASSERT_FALSE(window.empty()) << title;
            std::string active;
            EXPECT_TRUE(hx::test::eventually(
                [&] {
                    active = activeWindow();
                    return !active.empty() && std::stoul(active) == std::stoul(window, nullptr, 16);
                },
                10000))
                << "the start screen " << window << " is not in front of " << active;
            EXPECT_TRUE(hx::test::eventually(
                [&] { return showsItem("push button", "Starten") && showsItem("", "Fernwartungs-ID"); }, 15000))
                << "the start screen's texts";
        } else {
            // A window would show within this time after the icon.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            EXPECT_EQ(newWindow(), "");
        }
        EXPECT_FALSE(client->ended()) << "it keeps running";
    }
}

} // namespace
