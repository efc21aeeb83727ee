// The UI session itself: a Qt tray icon embedded in trayer's panel and, under the StatusNotifier
// host, an item whose tool tip and menu read back over D-Bus with gdbus; the program and the
// readers run as the test user; a case whose program the test user cannot reach fails in CI.
#include "hx_test/UiSession.h"
#include "hx_test/Eventually.h"
#include "hx_test/Processes.h"
#include "hx_test/UiChecks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hx::test {
UiSession& sharedUiSession();
} // namespace hx::test

namespace {

using hx::test::sharedUiSession;
using hx::test::UiSession;

class UiSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(sharedUiSession().problem());
        HX_UI_READY(sharedUiSession().reachable(HX_TRAY_STAGE));
    }
    void TearDown() override { sharedUiSession().useTray(UiSession::Tray::none); }

    std::unique_ptr<hx::test::UiProgram> startTray()
    {
        std::unique_ptr<hx::test::UiProgram> tray = sharedUiSession().start({ HX_TRAY_STAGE });
        EXPECT_NE(tray, nullptr);
        if (tray != nullptr) {
            EXPECT_TRUE(tray->awaitLine("shown")) << "no tray host found";
        }
        return tray;
    }
    // gdbus on the session's bus, its output.
    static std::string bus(std::vector<std::string> const& arguments)
    {
        std::vector<std::string> command { "gdbus", "call", "--session" };
        command.insert(command.end(), arguments.begin(), arguments.end());
        hx::test::ToolResult const called = sharedUiSession().run(command, { .errorsToOut = true });
        return called.status == 0 ? called.out : std::string();
    }
};

// The lines of `xwininfo -root -tree` below the first line that holds `window`, as far as they are
// indented deeper than it: the window's descendants.
std::vector<std::string> descendantLines(std::string const& tree, std::string const& window)
{
    std::vector<std::string> below;
    size_t indent = std::string::npos;
    size_t begin = 0;
    for (size_t end; (end = tree.find('\n', begin)) != std::string::npos; begin = end + 1) {
        std::string const line = tree.substr(begin, end - begin);
        size_t const depth = line.find_first_not_of(' ');
        if (indent == std::string::npos) {
            if (line.find(window) != std::string::npos)
                indent = depth;
            continue;
        }
        if (depth == std::string::npos || depth <= indent)
            break;
        below.push_back(line);
    }
    return below;
}

TEST_F(UiSessionTest, TrayIconIsEmbeddedInTrayersPanel)
{
    ASSERT_EQ(sharedUiSession().useTray(UiSession::Tray::xembed), "");
    std::unique_ptr<hx::test::UiProgram> tray = startTray();
    ASSERT_NE(tray, nullptr);
    // trayer's panel window, and the icon's window among its descendants.
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            hx::test::ToolResult const tree
                = hx::test::runTool({ "env", "DISPLAY=" + sharedUiSession().display(), "xwininfo", "-root", "-tree" });
            for (std::string const& line : descendantLines(tree.out, "(\"panel\" \"trayer\")"))
                if (line.find("\"tray_stage\"") != std::string::npos)
                    return true;
            return false;
        },
        15000))
        << hx::test::runTool({ "env", "DISPLAY=" + sharedUiSession().display(), "xwininfo", "-root", "-tree" }).out;
}

TEST_F(UiSessionTest, StatusNotifierItemReadsBackOverDBus)
{
    ASSERT_EQ(sharedUiSession().useTray(UiSession::Tray::statusNotifier), "");
    std::unique_ptr<hx::test::UiProgram> tray = startTray();
    ASSERT_NE(tray, nullptr);
    // "(<[':1.10']>,)": the item's bus name, with its path where it is not the usual one.
    std::string items;
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            items = bus({ "--dest", "org.kde.StatusNotifierWatcher", "--object-path", "/StatusNotifierWatcher",
                "--method", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                "RegisteredStatusNotifierItems" });
            return items.find("':") != std::string::npos;
        },
        15000))
        << items;
    size_t const open = items.find("'") + 1;
    std::string const item = items.substr(open, items.find("'", open) - open);
    std::string const service = item.substr(0, item.find('/'));
    std::string const path = item.find('/') == std::string::npos ? "/StatusNotifierItem" : item.substr(item.find('/'));
    auto const property = [&](char const* name) {
        return bus({ "--dest", service, "--object-path", path, "--method", "org.freedesktop.DBus.Properties.Get",
            "org.kde.StatusNotifierItem", name });
    };
    EXPECT_NE(property("ToolTip").find("Bereit für den Support"), std::string::npos) << property("ToolTip");
    std::string const menuReply = property("Menu");
    size_t const menuStart = menuReply.find("'/") + 1;
    ASSERT_NE(menuStart, 0u) << menuReply;
    std::string const menuPath = menuReply.substr(menuStart, menuReply.find("'", menuStart) - menuStart);
    std::string const layout = bus({ "--dest", service, "--object-path", menuPath, "--method",
        "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]" });
    EXPECT_NE(layout.find("'Öffnen'"), std::string::npos) << layout;
    EXPECT_NE(layout.find("'Beenden'"), std::string::npos) << layout;
}

TEST_F(UiSessionTest, ProgramsAndReadersRunAsTheTestUser)
{
    std::unique_ptr<hx::test::UiProgram> shell = sharedUiSession().start(
        { "sh", "-c", "id -un; stat -c %a \"$HOME\" \"$XDG_RUNTIME_DIR\"; echo $QT_QPA_PLATFORM" });
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(hx::test::eventually([&] { return shell->ended(); }, 10000));
    std::string user = hx::test::runTool({ "id", "-un" }).out;
    user = geteuid() == 0 ? "nobody" : user.substr(0, user.find('\n'));
    EXPECT_EQ(shell->take(), (std::vector<std::string> { user, "700", "700", "xcb" }));
}

// The screen admits the test user's programs, through a copy of its cookie that only the test user
// may read, and the test's own tools; a client without the cookie, as another user would be, is
// refused.
TEST_F(UiSessionTest, OnlyTheTestUserAndTheTestReachTheScreen)
{
    std::unique_ptr<hx::test::UiProgram> shell = sharedUiSession().start({ "sh", "-c",
        "stat -c '%U %a' \"$XAUTHORITY\"; xdpyinfo >/dev/null 2>&1 && echo 'own: in' || echo 'own: out';"
        "XAUTHORITY=/dev/null xdpyinfo >/dev/null 2>&1 && echo 'none: in' || echo 'none: out'" });
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(hx::test::eventually([&] { return shell->ended(); }, 20000));
    std::string user = hx::test::runTool({ "id", "-un" }).out;
    user = geteuid() == 0 ? "nobody" : user.substr(0, user.find('\n'));
    EXPECT_EQ(shell->take(), (std::vector<std::string> { user + " 600", "own: in", "none: out" }));
    EXPECT_TRUE(sharedUiSession().parkPointer());
}

// A stage that reads commands ends cleanly at the end of its input; a program that reads none ends
// on SIGTERM, at once, not after the 3 s a stage gets; one whose exit code was read is not waited
// for again. What each did on its way out lands in a file of the test user's.
TEST_F(UiSessionTest, ProgramsEndAsTheirEndingSays)
{
    hx::test::TempDir files;
    ASSERT_TRUE(sharedUiSession().lend(files.path()));
    std::string const out = (files.path() / "end").string();
    struct Case {
        char const* name;
        char const* script;
        hx::test::Ending ending;
        bool readExitCode;
        char const* wrote;
    } const cases[] = {
        { "at the end of its input", "cat >/dev/null; echo input >\"$0\"", hx::test::Ending::AtEndOfInput, false,
            "input\n" },
        { "on SIGTERM", "trap 'echo term >\"$0\"; exit 0' TERM; while :; do sleep 0.05; done", hx::test::Ending::OnTerm,
            false, "term\n" },
        { "after its exit code", "echo done >\"$0\"; exit 3", hx::test::Ending::OnTerm, true, "done\n" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(out);
        auto program = sharedUiSession().start({ "sh", "-c", c.script, out }, c.ending);
        ASSERT_NE(program, nullptr);
        if (c.readExitCode)
            EXPECT_EQ(program->exitCode(10000), 3);
        else
            EXPECT_FALSE(hx::test::eventually([&] { return program->ended(); }, 300)) << "it runs until it is ended";
        auto const began = std::chrono::steady_clock::now();
        program.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1500));
        EXPECT_EQ(hx::test::readFile(out), c.wrote);
    }
}

TEST_F(UiSessionTest, UnreachableProgramFailsInCi)
{
    HX_CASE_NEEDS(geteuid() == 0, "only root's folders can be out of the test user's reach");
    // A copy of the stage in a folder only root may enter.
    hx::test::TempDir closed;
    chmod(closed.path().c_str(), 0700);
    std::filesystem::path const copy = closed.path() / "tray_stage";
    std::filesystem::copy_file(HX_TRAY_STAGE, copy);
    hx::test::ToolResult const run
        = hx::test::runTool(hx::test::disabledTestCommand("UiSessionTest", "UsesUnreachableProgram",
                                { "CI=1", "HX_UI_PROGRAM=" + copy.string() }),
            { .errorsToOut = true });
    EXPECT_NE(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("out of the test user's reach"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << run.out;
}

TEST_F(UiSessionTest, DISABLED_UsesUnreachableProgram)
{
    HX_UI_READY(sharedUiSession().reachable(std::getenv("HX_UI_PROGRAM")));
}

} // namespace
