// The customer module's tray as a StatusNotifier item under the desktop's host: its tool tip and
// its menu read back over D-Bus with gdbus, as a panel reads them, and its entries clicked there.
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
hx::test::UiSession& desktop();
} // namespace client::test

namespace {

using client::test::desktop;
using hx::test::UiSession;

class AdHocTrayScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_ADHOC_TRAY_STAGE));
        ASSERT_EQ(desktop().useTray(UiSession::Tray::statusNotifier), "");
        mStage = desktop().start({ HX_ADHOC_TRAY_STAGE });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("shown")) << "no tray host found";
        ASSERT_TRUE(findItem());
    }
    void TearDown() override
    {
        mStage.reset();
        desktop().useTray(UiSession::Tray::none);
    }

    static std::string bus(std::vector<std::string> const& arguments)
    {
        std::vector<std::string> command { "gdbus", "call", "--session" };
        command.insert(command.end(), arguments.begin(), arguments.end());
        hx::test::ToolResult const called = desktop().run(command, { .errorsToOut = true });
        return called.status == 0 ? called.out : std::string();
    }
    // The item the watcher lists, its path where it is not the usual one, and its menu's path.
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
    void perform(std::string const& line)
    {
        mStage->take();
        ASSERT_TRUE(mStage->send(line));
        ASSERT_TRUE(mStage->awaitLine("done")) << line;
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

    std::unique_ptr<hx::test::UiProgram> mStage;
    std::string mService;
    std::string mPath;
    std::string mMenuPath;
};

TEST_F(AdHocTrayScreen, ToolTipTellsTheConnectionsStateUnderTheProductName)
{
    std::string const first = "tavolux 15.0 - Riduve-Rozav";
    struct Case {
        char const* command;
        std::string text; // line feeds as gdbus writes them
    } const cases[] = {
        { "state\t1\t0", first + "\\nVerbindungsaufbau ..." },
        { "state\t0\t0",
            first
                + "\\nEs ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem "
                  "Fehlercode '0' an den tavolux Support." },
        { "state\t0\t100210",
            first + "\\nEs wurde keine Verbindung zum Internet gefunden! Bitte prüfen Sie Ihre Netzwerkverbindung." },
        { "state\t3\t100211",
            first + "\\nDie Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt." },
        { "state\t2\t0", first },
    };
    for (Case const& c : cases) {
        perform(c.command);
        std::string seen;
        EXPECT_TRUE(toolTipReads(c.text, &seen)) << c.command << "\n" << seen;
    }
}

TEST_F(AdHocTrayScreen, MenuReadsBackInOrderAndItsEntriesReachTheBus)
{
    std::vector<std::string> const entries { "tavolux Riduve-Rozav zeigen", "-",
        "tavolux Riduve-Rozav im Hintergrund ausführen", "Beenden", "-", "Über Riduve-Rozav ...", "Einstellungen..." };
    std::vector<std::string> seen;
    EXPECT_TRUE(hx::test::eventually([&] { return (seen = shownEntries()) == entries; }, 5000)) << layout();
    mStage->take();
    ASSERT_TRUE(click("tavolux Riduve-Rozav zeigen"));
    EXPECT_TRUE(mStage->awaitLine("posted 1018"));
    ASSERT_TRUE(click("Beenden"));
    EXPECT_TRUE(mStage->awaitLine("posted 1016")) << "without a request no question comes";
}

// Whether the window manager shows the window as asking for attention, as xprop reads its state.
bool demandsAttention(std::string const& windowId)
{
    return hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "xprop", "-id", windowId, "_NET_WM_STATE" })
               .out.find("_NET_WM_STATE_DEMANDS_ATTENTION")
        != std::string::npos;
}

// Unread postings ask for attention on the open dialogs the person is not looking at; none read
// asks for nothing.
TEST_F(AdHocTrayScreen, UnreadPostingsMarkTheDialogsInTheBackground)
{
    perform("dialog\tHinten");
    perform("dialog\tVorne");
    std::string behind;
    std::string front;
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            return !(behind = desktop().windowId("Hinten")).empty() && !(front = desktop().windowId("Vorne")).empty();
        },
        10000))
        << ::testing::PrintToString(desktop().windowTitles());
    ASSERT_TRUE(desktop().activate(front));
    perform("chat\t0");
    hx::test::sleepMs(500);
    EXPECT_FALSE(demandsAttention(behind));
    perform("chat\t5");
    EXPECT_TRUE(hx::test::eventually([&] { return demandsAttention(behind); }, 5000));
    EXPECT_FALSE(demandsAttention(front)) << "the active dialog is seen already";
}

// The XEmbed tray: the icon embedded in trayer's panel, clicked where it is.
class AdHocTrayInTrayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_ADHOC_TRAY_STAGE));
        ASSERT_EQ(desktop().useTray(UiSession::Tray::xembed), "");
        mStage = desktop().start({ HX_ADHOC_TRAY_STAGE });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("shown")) << "no tray host found";
    }
    void TearDown() override
    {
        mStage.reset();
        desktop().useTray(UiSession::Tray::none);
    }
    // The middle of the icon's window below trayer's panel on the screen; false while it is not
    // embedded.
    static bool iconMiddle(int* x, int* y)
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
            if (inPanel && line.find("\"adhoc_tray_stage\"") != std::string::npos
                && std::regex_search(line, place, std::regex(R"((\d+)x(\d+)[+-]\d+[+-]\d+\s+\+(\d+)\+(\d+))"))) {
                *x = std::stoi(place[3]) + std::stoi(place[1]) / 2;
                *y = std::stoi(place[4]) + std::stoi(place[2]) / 2;
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<hx::test::UiProgram> mStage;
};

TEST_F(AdHocTrayInTrayer, ADoubleClickRestoresTheWindowAndASingleOneDoesNot)
{
    int x = 0;
    int y = 0;
    ASSERT_TRUE(hx::test::eventually([&] { return iconMiddle(&x, &y); }, 15000));
    mStage->take();
    ASSERT_TRUE(desktop().inOneRun({ "mousemove", std::to_string(x), std::to_string(y), "click", "1" }));
    hx::test::sleepMs(1000);
    EXPECT_TRUE(mStage->take().empty()) << "a single click posts nothing";
    ASSERT_TRUE(desktop().inOneRun(
        { "mousemove", std::to_string(x), std::to_string(y), "click", "--repeat", "2", "--delay", "80", "1" }));
    EXPECT_TRUE(mStage->awaitLine("posted 1018"));
}

} // namespace
