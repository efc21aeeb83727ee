// The fixtures of the trays' screen tests: a tray stage under a tray host on the shared desktop.
// Under a StatusNotifier host the item's tool tip and menu are read back over D-Bus with gdbus, as
// a panel reads them; under trayer the icon is found where it is embedded.
#pragma once

#include "ClientDesktop.h"

#include "hx_test/Eventually.h"
#include "hx_test/Processes.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace client::test {

class TrayStageScreen : public ::testing::Test {
protected:
    // Starts the stage under a host of this kind, with these "NAME=value" words in its
    // environment; it writes "shown" once its tray is there.
    void startStage(char const* stage, hx::test::UiSession::Tray host, std::vector<std::string> const& environment = {})
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(stage));
        ASSERT_EQ(desktop().useTray(host), "");
        std::vector<std::string> command = environment;
        command.push_back(stage);
        mStage = desktop().start(command);
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("shown")) << "no tray host found";
    }
    void TearDown() override
    {
        mStage.reset();
        desktop().useTray(hx::test::UiSession::Tray::none);
    }
    void perform(std::string const& line)
    {
        mStage->take();
        ASSERT_TRUE(mStage->send(line));
        ASSERT_TRUE(mStage->awaitLine("done")) << line;
    }

    std::unique_ptr<hx::test::UiProgram> mStage;
};

class TrayItemScreen : public TrayStageScreen {
protected:
    void startStage(char const* stage, std::vector<std::string> const& environment = {})
    {
        TrayStageScreen::startStage(stage, hx::test::UiSession::Tray::statusNotifier, environment);
        if (!HasFatalFailure() && !IsSkipped()) {
            ASSERT_TRUE(findItem());
        }
    }

    // gdbus on the session's bus, its output; empty when the call failed.
    static std::string bus(std::vector<std::string> const& arguments)
    {
        std::vector<std::string> command { "gdbus", "call", "--session" };
        command.insert(command.end(), arguments.begin(), arguments.end());
        hx::test::ToolResult const called = desktop().run(command, { .errorsToOut = true });
        return called.status == 0 ? called.out : std::string();
    }
    // The item the watcher lists: "(<[':1.10']>,)", its path where it is not the usual one, and
    // its menu's path.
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
    // The labels of the visible entries in order, "-" for a separator; each entry of GetLayout's
    // reply is "<(<id>, {<properties>}, [])>".
    std::vector<std::string> shownEntries() const
    {
        std::string const reply = layout();
        std::vector<std::string> entries;
        for (size_t at = reply.find("<(", 1); at != std::string::npos; at = reply.find("<(", at + 2)) {
            std::string const properties = reply.substr(at, reply.find("}", at) - at);
            if (properties.find("'visible': <false>") != std::string::npos)
                continue;
            if (properties.find("'type': <'separator'>") != std::string::npos) {
                entries.push_back("-");
                continue;
            }
            size_t const label = properties.find("'label': <'");
            if (label != std::string::npos)
                entries.push_back(properties.substr(label + 11, properties.find("'>", label + 11) - label - 11));
        }
        return entries;
    }
    // Clicks the entry with this label as a panel does; false when there is none.
    bool click(std::string const& label) const
    {
        std::string const reply = layout();
        size_t const at = reply.find("'label': <'" + label + "'>");
        if (at == std::string::npos)
            return false;
        size_t const open = reply.rfind("<(", at);
        std::string const id = reply.substr(open + 2, reply.find(',', open) - open - 2);
        return !bus({ "--dest", mService, "--object-path", mMenuPath, "--method", "com.canonical.dbusmenu.Event", "--",
                        id, "clicked", "<0>", "0" })
                    .empty();
    }
    // Whether the tool tip's text reads `text` within five seconds; gdbus quotes a text that holds
    // a single quote in double quotes.
    bool toolTipReads(std::string const& text, std::string* seen) const
    {
        return hx::test::eventually(
            [&] {
                *seen = property("ToolTip");
                return seen->find("'" + text + "'") != std::string::npos
                    || seen->find("\"" + text + "\"") != std::string::npos;
            },
            5000);
    }

    std::string mService;
    std::string mPath;
    std::string mMenuPath;
};

// Where trayer's panel embeds the icon of a program (its window's class), on the screen.
struct EmbeddedIcon {
    std::string window; // its X window id
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int middleX() const { return x + width / 2; }
    int middleY() const { return y + height / 2; }
};

// The icon's window and place from `xwininfo -root -tree`, whose lines below the panel begin with
// the window's id and end in "<width>x<height>+<x>+<y> +<screen x>+<screen y>"; false while it is
// not embedded.
inline bool embeddedIcon(std::string const& program, EmbeddedIcon* icon)
{
    std::string const tree
        = hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "xwininfo", "-root", "-tree" }).out;
    std::istringstream lines(tree);
    bool inPanel = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(\"panel\" \"trayer\")") != std::string::npos) {
            inPanel = true;
            continue;
        }
        std::smatch place;
        if (inPanel && line.find("\"" + program + "\"") != std::string::npos
            && std::regex_search(line, place, std::regex(R"((\d+)x(\d+)[+-]\d+[+-]\d+\s+\+(\d+)\+(\d+))"))) {
            std::string const id = line.substr(line.find_first_not_of(' '));
            *icon = { id.substr(0, id.find(' ')), std::stoi(place[3]), std::stoi(place[4]), std::stoi(place[1]),
                std::stoi(place[2]) };
            return true;
        }
    }
    return false;
}

} // namespace client::test
