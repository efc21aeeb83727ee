// The remote host's tray as a StatusNotifier item under the desktop's host: its tool tip and its
// menu read back over D-Bus with gdbus, as a panel reads them, while the test drives the state.
#include "hx_test/Eventually.h"
#include "hx_test/Processes.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace client::test {
hx::test::UiSession& desktop();
} // namespace client::test

namespace {

using client::test::desktop;
using hx::test::UiSession;

class RH_TrayScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_RH_TRAY_STAGE));
        ASSERT_EQ(desktop().useTray(UiSession::Tray::statusNotifier), "");
        mStage = desktop().start({ HX_RH_TRAY_STAGE });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("shown")) << "no tray host found";
        ASSERT_TRUE(findItem());
    }
    void TearDown() override
    {
        mStage.reset();
        desktop().useTray(UiSession::Tray::none);
    }

    // gdbus on the session's bus, its output.
    static std::string bus(std::vector<std::string> const& arguments)
    {
        std::vector<std::string> command { "gdbus", "call", "--session" };
        command.insert(command.end(), arguments.begin(), arguments.end());
        hx::test::ToolResult const called = desktop().run(command, { .errorsToOut = true });
        return called.status == 0 ? called.out : std::string();
    }
    // The item the watcher lists: "(<[':1.10']>,)", its path where it is not the usual one.
    bool findItem()
    {
        std::string items;
        bool const found = hx::test::eventually(
            [&] {
                items = bus({ "--dest", "org.kde.StatusNotifierWatcher", "--object-path", "/StatusNotifierWatcher",
                    "--method", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                    "RegisteredStatusNotifierItems" });
                return items.find("':") != std::string::npos;
            },
            15000);
        EXPECT_TRUE(found) << items;
        if (!found)
            return false;
        size_t const open = items.find("'") + 1;
        std::string const item = items.substr(open, items.find("'", open) - open);
        mService = item.substr(0, item.find('/'));
        mPath = item.find('/') == std::string::npos ? "/StatusNotifierItem" : item.substr(item.find('/'));
        std::string const menuReply = property("Menu");
        size_t const menuStart = menuReply.find("'/") + 1;
        EXPECT_NE(menuStart, 0u) << menuReply;
        mMenuPath = menuReply.substr(menuStart, menuReply.find("'", menuStart) - menuStart);
        return menuStart != 0;
    }
    std::string property(char const* name) const
    {
        return bus({ "--dest", mService, "--object-path", mPath, "--method", "org.freedesktop.DBus.Properties.Get",
            "org.kde.StatusNotifierItem", name });
    }
    std::string layout() const
    {
        return bus({ "--dest", mService, "--object-path", mMenuPath, "--method", "com.canonical.dbusmenu.GetLayout",
            "--", "0", "-1", "[]" });
    }
    // The labels of the menu's visible entries in order, "-" for a separator, from GetLayout's
    // reply: each entry is "(<id>, {<properties>}, [])" with 'label' and, when hidden,
    // 'visible': <false>.
    std::vector<std::string> shownEntries() const
    {
        std::string const reply = layout();
        std::vector<std::string> entries;
        for (size_t at = reply.find("<(", 1); at != std::string::npos; at = reply.find("<(", at + 2)) {
            size_t const end = reply.find("}", at);
            std::string const properties = reply.substr(at, end - at);
            if (properties.find("'visible': <false>") != std::string::npos)
                continue;
            if (properties.find("'type': <'separator'>") != std::string::npos) {
                entries.push_back("-");
                continue;
            }
            size_t const label = properties.find("'label': <'");
            if (label == std::string::npos)
                continue;
            size_t const text = label + 11;
            entries.push_back(properties.substr(text, properties.find("'>", text) - text));
        }
        return entries;
    }
    // The item's tool tip text: its title and its text, as gdbus prints them.
    std::string toolTip() const { return property("ToolTip"); }
    void perform(std::string const& line)
    {
        mStage->take();
        ASSERT_TRUE(mStage->send(line));
        ASSERT_TRUE(mStage->awaitLine("done")) << line;
    }

    std::unique_ptr<hx::test::UiProgram> mStage;
    std::string mService;
    std::string mPath;
    std::string mMenuPath;
};

TEST_F(RH_TrayScreen, ToolTipTellsTheConnectionsState)
{
    struct Case {
        char const* command;
        char const* text; // as gdbus quotes it
    } const cases[] = {
        { "allow\t1",
            "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem "
            "Fehlercode 0 an den tavolux Support." },
        { "state\t2\t0", "tavolux 15.0 Rezevi-Zara\\nFernzugriff aktiviert." },
        { "state\t0\t100261", "Fehler beim Anmelden am Server." },
        { "state\t2\t0", "tavolux 15.0 Rezevi-Zara\\nFernzugriff aktiviert." },
        { "state\t0\t100246",
            "Der Verbindungsserver nimmt aufgrund von Wartungsarbeiten momentan keine Verbindungen an." },
        // A connection attempt after a failed connection names that failure below the first line.
        { "state\t1\t0",
            "tavolux 15.0 Rezevi-Zara\\nDer Verbindungsserver nimmt aufgrund von Wartungsarbeiten momentan keine "
            "Verbindungen an." },
        { "state\t2\t0", "tavolux 15.0 Rezevi-Zara\\nFernzugriff aktiviert." },
        { "allow\t0", "tavolux 15.0 Rezevi-Zara\\nFernzugriff deaktiviert." },
    };
    for (Case const& c : cases) {
        perform(c.command);
        std::string seen;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                seen = toolTip();
                return seen.find(std::string("'") + c.text + "'") != std::string::npos;
            },
            5000))
            << c.command << "\n"
            << seen;
    }
}

TEST_F(RH_TrayScreen, MenuReadsBackInOrderWithTheSessionsEntryOnlyDuringOne)
{
    std::vector<std::string> const outside = { "tavolux Riduve-Rozav zeigen", "Support anfordern ...", "-",
        "Einstellungen ...", "Fernzugriff erlauben", "Rezevi-Zara neu starten", "-", "Über Rezevi-Zara ...", "-",
        "Über Rezevi-Zara ...", "Einstellungen ..." };
    std::vector<std::string> during = outside;
    during.insert(during.begin() + 7, "Fernwartung beenden");
    std::vector<std::string> seen;
    EXPECT_TRUE(hx::test::eventually([&] { return (seen = shownEntries()) == outside; }, 5000)) << layout();
    perform("session\t1");
    EXPECT_TRUE(hx::test::eventually([&] { return (seen = shownEntries()) == during; }, 5000)) << layout();
    perform("session\t0");
    EXPECT_TRUE(hx::test::eventually([&] { return (seen = shownEntries()) == outside; }, 5000)) << layout();
}

// The first picture of an IconPixmap reply, "<width>x<height> <hex bytes>"; empty when none.
std::string firstPicture(std::string const& reply)
{
    size_t const open = reply.find("[(");
    if (open == std::string::npos)
        return {};
    int width = 0;
    int height = 0;
    if (std::sscanf(reply.c_str() + open + 2, "%d, %d", &width, &height) != 2)
        return {};
    std::string hex;
    size_t const end = reply.find(']', open + 2);
    for (size_t at = reply.find("0x", open); at != std::string::npos && at < end; at = reply.find("0x", at + 2))
        hex += reply.substr(at + 2, 2);
    return std::to_string(width) + "x" + std::to_string(height) + " " + hex;
}

TEST_F(RH_TrayScreen, UnreadChatPostingsShowTheBadge)
{
    perform("state\t2\t0");
    std::string const statePicture = firstPicture(property("IconPixmap"));
    EXPECT_EQ(statePicture.rfind("22x22 ", 0), 0u) << statePicture.substr(0, 40);
    for (char const* count : { "3", "120" }) {
        perform(std::string("badge\t") + count);
        std::string expected;
        for (std::string const& line : mStage->take())
            if (line.rfind("badge ", 0) == 0)
                expected = "30x30 " + line.substr(6);
        ASSERT_EQ(expected.size(), 6 + 30 * 30 * 4 * 2u);
        perform(std::string("chat\t") + count);
        std::string seen;
        EXPECT_TRUE(
            hx::test::eventually([&] { return (seen = firstPicture(property("IconPixmap"))) == expected; }, 5000))
            << count << ": " << seen.substr(0, 40);
    }
    perform("chat\t0");
    std::string seen;
    EXPECT_TRUE(
        hx::test::eventually([&] { return (seen = firstPicture(property("IconPixmap"))) == statePicture; }, 5000))
        << seen.substr(0, 40);
}

// The XEmbed tray: the icon embedded in trayer's panel, its tool tip read through AT-SPI once the
// pointer rests on it.
class RH_TrayInTrayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_RH_TRAY_STAGE));
        ASSERT_EQ(desktop().useTray(UiSession::Tray::xembed), "");
        mStage = desktop().start({ HX_RH_TRAY_STAGE });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("shown")) << "no tray host found";
    }
    void TearDown() override
    {
        mStage.reset();
        desktop().useTray(UiSession::Tray::none);
    }
    // The icon window's line of `xwininfo -root -tree` below trayer's panel ("<width>x<height>+<x>+<y>
    // +<screen x>+<screen y>" at its end); empty while it is not embedded.
    static std::string iconGeometry()
    {
        std::string const tree
            = hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "xwininfo", "-root", "-tree" }).out;
        std::istringstream lines(tree);
        bool inPanel = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("(\"panel\" \"trayer\")") != std::string::npos)
                inPanel = true;
            else if (inPanel && line.find("\"rh_tray_stage\"") != std::string::npos)
                return line;
        }
        return {};
    }

    std::unique_ptr<hx::test::UiProgram> mStage;
};

TEST_F(RH_TrayInTrayer, ToolTipReadsBackThroughAtSpi)
{
    mStage->take();
    ASSERT_TRUE(mStage->send("allow\t1"));
    ASSERT_TRUE(mStage->awaitLine("done"));
    mStage->take();
    ASSERT_TRUE(mStage->send("state\t2\t0"));
    ASSERT_TRUE(mStage->awaitLine("done"));
    std::string geometry;
    ASSERT_TRUE(hx::test::eventually([&] { return !(geometry = iconGeometry()).empty(); }, 15000));
    std::smatch place;
    ASSERT_TRUE(std::regex_search(geometry, place, std::regex(R"((\d+)x(\d+)[+-]\d+[+-]\d+\s+\+(\d+)\+(\d+))")))
        << geometry;
    int const width = std::stoi(place[1]);
    int const height = std::stoi(place[2]);
    int const x = std::stoi(place[3]);
    int const y = std::stoi(place[4]);
    // The pointer comes from elsewhere and rests on the icon, as a person's does.
    desktop().parkPointer();
    ASSERT_TRUE(desktop().inOneRun({ "mousemove", std::to_string(x + width / 2), std::to_string(y + height / 2) }));
    std::string tips;
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            tips.clear();
            for (hx::test::AccessibleItem const& item : desktop().accessible())
                if (item.role == "tool tip")
                    tips += item.name + "\n";
            return tips == "tavolux 15.0 Rezevi-Zara\nFernzugriff aktiviert.\n";
        },
        15000))
        << geometry << "\n"
        << tips;
}

} // namespace
