// The README's first commands as a person types them: `bash scripts/run.sh` in one pane of a
// terminal (tmux), `bash scripts/supporter.sh` in a second, on a desktop under trayer. The person's
// screen is read through AT-SPI: the session ID that supporter.sh printed is typed into the start
// screen, "Ja" is clicked; the supporter's viewer shows the person's screen, a chat line goes each
// way, the supporter ends the session and the summary shows; `bash scripts/run.sh --stop` in a
// third pane leaves no process and no file of the run. The same for `--remote-host`.
//
// The commands run as the desktop's test user, who may use sudo for what run.sh does as root, and
// the customer module's session once more as root (no sudo), with the build folder of this binary
// (HX_RUN_BUILD), which the test user does not build in. The launcher's network namespace keeps
// the run's fixed ports apart. The test process opens the login (audit) session the person's
// programs run in, as a desktop login would.
#include "E2eFlow.h"
#include "E2eTrayIcon.h"

#include "AuditSession.h"

#include "hx_test/Eventually.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/UiChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using hx::test::AccessibleItem;

// The person at the desktop, as UiSession runs its programs as root.
constexpr char const* cTestUser = "nobody";
std::string const cFirstLine = "Guten Tag, hier ist Rita vom Support. Ich sehe jetzt Ihren Bildschirm.";

// The processes of this test's network (the launcher's own) that run this build's programs or name
// the run's folder, each as "<pid> <command line>": what the run may leave running. Processes of
// other networks are other runs'.
std::vector<std::pair<pid_t, std::string>> processesOfTheRun(fs::path const& runFolder)
{
    std::error_code error;
    fs::path const ours = fs::read_symlink("/proc/self/ns/net", error);
    std::vector<std::pair<pid_t, std::string>> found;
    for (hx::test::ProcessEntry const& process : hx::test::processTable()) {
        fs::path const proc = "/proc/" + std::to_string(process.pid);
        if (process.pid == ::getpid() || fs::read_symlink(proc / "ns/net", error) != ours)
            continue;
        std::string line = hx::test::procFile(proc / "cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(HX_E2E_BUILD_DIR "/applications/client/") != std::string::npos
            || line.find(runFolder.string()) != std::string::npos)
            found.emplace_back(pid_t(process.pid), line);
    }
    return found;
}

// Everything below a folder, one path a line: what a run may leave behind.
std::set<std::string> entriesBelow(fs::path const& folder, std::set<fs::path> const& apart)
{
    std::set<std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        // The temporary folders of other tests beside this one are none of the run's.
        if (apart.count(it->path()) || it->path().filename().string().rfind("hxtest.", 0) == 0) {
            it.disable_recursion_pending();
            continue;
        }
        entries.insert(it->path().string());
    }
    return entries;
}

// The commands as the desktop's test user, who uses sudo for root's part; ReadmeCommandsAsRoot
// types them as root, with a session bus of root's own for the reader of its windows.
class ReadmeCommands : public ::testing::Test {
protected:
    explicit ReadmeCommands(bool asRoot = false)
        : mAsRoot(asRoot)
        , mRunFolder(asRoot ? "/tmp/tavolux-run-0" : "/tmp/tavolux-run-65534")
    {
    }
    void SetUp() override
    {
        HX_UI_READY(::geteuid() == 0 ? "" : "the commands' test gives its test user sudo, as root");
        HX_UI_READY(client::test::inAuditSession() ? "" : "no login session of its own");
        mDesktop = std::make_unique<hx::test::UiSession>();
        HX_UI_READY(mDesktop->problem());
        HX_UI_READY(mDesktop->useTray(hx::test::UiSession::Tray::xembed));
        ASSERT_FALSE(fs::exists(mRunFolder)) << "a run of the commands is left from before";
        if (mAsRoot) {
            ASSERT_NO_FATAL_FAILURE(startRootsBus());
        }
        // The person may use sudo, as run.sh asks for the root service: a rule seen only by the
        // terminal's processes, in a mount namespace of their own.
        fs::path const rules = mTerminalFolder.path() / "sudoers.d";
        fs::create_directories(rules);
        hx::test::writeFile(rules / "readme-commands", std::string(cTestUser) + " ALL=(root) NOPASSWD: ALL\n");
        fs::permissions(rules / "readme-commands", fs::perms::owner_read | fs::perms::group_read);
        fs::permissions(mTerminalFolder.path(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                | fs::perms::others_exec);
        fs::create_directories(mTerminalFolder.path() / "terminal");
        if (!mAsRoot) {
            ASSERT_TRUE(mDesktop->lend(mTerminalFolder.path() / "terminal"));
        }
        std::vector<std::string> command { "unshare", "-m", "--propagation", "private", "sh", "-c",
            "mount --bind \"$0\" /etc/sudoers.d && exec \"$@\"", rules.string() };
        // The stand-in's gateway, an sshd run as the test user, cannot read the shadow file, and
        // systemd's name service then answers for nobody with a locked entry of its own, which sshd
        // refuses; without that answer sshd reads no password entry and lets the key in.
        for (std::string const& word : asTestUser({ "env", "TERM=xterm", "SHELL=/bin/bash",
                 "HX_RUN_BUILD=" HX_E2E_BUILD_DIR, "SYSTEMD_NSS_BYPASS_SYNTHETIC=1" }))
            command.push_back(word);
        mApart = { mTerminalFolder.path(), mDesktop->home().parent_path(), mRootsBus.path(), "/tmp/.X11-unix" };
        mBefore = left();
        command.insert(command.end(),
            { "tmux", "-S", socket(), "new-session", "-d", "-x", "160", "-y", "48", "-c", HX_E2E_SOURCE_TOP });
        ASSERT_EQ(hx::test::runTool(command).status, 0) << "no terminal";
        for (int pane = 1; pane < 3; ++pane)
            ASSERT_EQ(tmux({ "split-window", "-v", "-c", HX_E2E_SOURCE_TOP }).status, 0);
    }
    // `command` as the person in the desktop's environment: the test user, or root in a shell of
    // its own on root's bus, without a runtime folder (as after su).
    std::vector<std::string> asTestUser(std::vector<std::string> const& command) const
    {
        std::vector<std::string> words;
        if (mAsRoot) {
            words = { "env", "-i", "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
                "DISPLAY=" + mDesktop->display(), "XAUTHORITY=" + hx::test::displayAuthority().string(),
                "HOME=" + (mRootsBus.path() / "home").string(), "DBUS_SESSION_BUS_ADDRESS=" + mRootsBusAddress,
                "QT_QPA_PLATFORM=xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1" };
        } else {
            words = { "setpriv", "--reuid", cTestUser, "--regid", "nogroup", "--clear-groups", "env", "-i" };
            for (std::string const& setting : mDesktop->environment())
                words.push_back(setting);
        }
        words.insert(words.end(), command.begin(), command.end());
        return words;
    }
    // A session bus of root's, its AT-SPI bus started, in a folder apart from the run's.
    void startRootsBus()
    {
        fs::create_directories(mRootsBus.path() / "home");
        fs::create_directories(mRootsBus.path() / "runtime");
        fs::permissions(mRootsBus.path() / "runtime", fs::perms::owner_all);
        hx::test::ToolResult const bus = hx::test::runTool({ "env", "HOME=" + (mRootsBus.path() / "home").string(),
            "XDG_RUNTIME_DIR=" + (mRootsBus.path() / "runtime").string(), "DISPLAY=" + mDesktop->display(),
            "dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1",
            "--address=unix:dir=" + (mRootsBus.path() / "runtime").string() });
        std::istringstream lines(bus.out);
        std::getline(lines, mRootsBusAddress);
        lines >> mRootsBusPid;
        ASSERT_EQ(bus.status, 0) << bus.out;
        ASSERT_GT(mRootsBusPid, 0) << bus.out;
        hx::test::ToolResult const activated
            = hx::test::runTool(asTestUser({ "gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                                    "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress" }),
                { .errorsToOut = true });
        ASSERT_EQ(activated.status, 0) << "root's AT-SPI bus did not start: " << activated.out;
    }
    // What the person's screen reader finds.
    std::vector<AccessibleItem> accessible() const
    {
        if (!mAsRoot)
            return mDesktop->accessible();
        return hx::test::accessibleItemsIn(hx::test::runTool(
            asTestUser({ "/usr/bin/python3", (hx::test::uiScriptFolder() / "atspi_dump.py").string() }))
                                               .out);
    }
    void TearDown() override
    {
        if (HasFailure()) {
            for (int pane = 0; pane < 3; ++pane)
                std::cout << "pane " << pane << ":\n" << screen(pane) << "\n";
            std::error_code error;
            for (char const* logs : { "user/logs", "root/logs" })
                for (auto const& entry : fs::recursive_directory_iterator(mRunFolder / logs, error))
                    if (entry.is_regular_file())
                        std::cout << entry.path().string() << ":\n" << hx::test::readFile(entry.path()) << "\n";
        }
        if (fs::exists(mRunFolder)) {
            typeLine(2, "bash scripts/run.sh --stop");
            hx::test::eventually([&] { return !fs::exists(mRunFolder); }, 60000);
        }
        tmux({ "kill-server" });
        // What sudo or the terminal started carries no mark of the launcher's, which would end
        // it: a run that failed half-way must not leave its root service behind.
        for (auto const& [pid, line] : processesOfTheRun(mRunFolder))
            ::kill(pid, SIGKILL);
        if (mRootsBusPid > 0)
            ::kill(mRootsBusPid, SIGTERM);
        std::error_code error;
        fs::remove_all(mRunFolder, error);
        mDesktop.reset();
    }

    std::string socket() const { return (mTerminalFolder.path() / "terminal" / "tmux").string(); }
    hx::test::ToolResult tmux(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), { "tmux", "-S", socket() });
        return hx::test::runTool(asTestUser(arguments));
    }
    // A line typed into a pane and Return, as a person types it.
    void typeLine(int pane, std::string const& line) const
    {
        if (!line.empty())
            tmux({ "send-keys", "-t", "0." + std::to_string(pane), "-l", line });
        tmux({ "send-keys", "-t", "0." + std::to_string(pane), "Enter" });
    }
    std::string screen(int pane) const
    {
        return tmux({ "capture-pane", "-p", "-J", "-S", "-500", "-t", "0." + std::to_string(pane) }).out;
    }
    // The first match of `pattern` in the pane within `ms`; empty (and a failed test) when none came.
    std::smatch awaitInPane(int pane, std::string const& pattern, int ms = 120000)
    {
        std::smatch match;
        std::string text;
        std::regex const wanted(pattern);
        bool const seen = hx::test::eventually(
            [&] {
                text = screen(pane);
                return std::regex_search(text, match, wanted);
            },
            ms);
        EXPECT_TRUE(seen) << "pane " << pane << " shows no \"" << pattern << "\":\n" << text;
        if (!seen)
            return {};
        // The match of a copy that lives on.
        mLastPane = text;
        std::regex_search(mLastPane, match, wanted);
        return match;
    }
    std::vector<AccessibleItem> shownWhen(
        std::function<bool(std::vector<AccessibleItem> const&)> const& ready, int ms = 60000) const
    {
        std::vector<AccessibleItem> items;
        hx::test::eventually(
            [&] {
                items.clear();
                for (AccessibleItem const& item : accessible())
                    if (item.showing)
                        items.push_back(item);
                return ready(items);
            },
            ms);
        return items;
    }
    AccessibleItem awaitItem(std::function<bool(AccessibleItem const&)> const& wanted, int ms = 60000) const
    {
        std::vector<AccessibleItem> const items
            = shownWhen([&](auto const& shown) { return std::any_of(shown.begin(), shown.end(), wanted); }, ms);
        auto const found = std::find_if(items.begin(), items.end(), wanted);
        EXPECT_NE(found, items.end()) << listed(items);
        return found == items.end() ? AccessibleItem {} : *found;
    }
    // The supporter's viewer on our screen shows what our screen shows where the viewer is not.
    void viewerShowsOurScreen()
    {
        std::string viewer;
        ASSERT_TRUE(hx::test::eventually(
            [&] {
                hx::test::ToolResult const found = hx::test::runTool({ "env", "DISPLAY=" + mDesktop->display(),
                    "xdotool", "search", "--onlyvisible", "--class", "TigerVNC Viewer" });
                viewer = found.status == 0 ? found.out.substr(0, found.out.find('\n')) : std::string();
                return !viewer.empty();
            },
            60000))
            << "no viewer window";
        ASSERT_TRUE(mDesktop->parkPointer());
        fs::path const ours = mTerminalFolder.path() / "ours.png";
        fs::path const seen = mTerminalFolder.path() / "viewer.png";
        long differing = -1;
        std::string geometry;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                if (!mDesktop->shoot(viewer, seen) || !mDesktop->shoot("root", ours))
                    return false;
                std::string const size = hx::test::runTool({ "identify", "-format", "%w %h", seen.string() }).out;
                int width = 0;
                int height = 0;
                if (std::sscanf(size.c_str(), "%d %d", &width, &height) != 2 || width < 100 || height < 100)
                    return false;
                // The top left of our screen as the viewer shows it, short of its scroll bars: the
                // viewer itself sits in the lower right quarter, away from it.
                geometry = std::to_string(width - 40) + "x" + std::to_string(height - 40) + "+0+0";
                for (fs::path const& picture : { ours, seen })
                    hx::test::runTool({ "convert", picture.string(), "-crop", geometry, "+repage", picture.string() });
                return (differing = hx::test::picturesDiffer(ours, seen)) == 0;
            },
            30000))
            << differing << " pixels differ in " << geometry;
    }
    // The supporter's first line shows; ours reaches the supporter's pane.
    void chatGoesBothWays()
    {
        AccessibleItem const line
            = awaitItem([](AccessibleItem const& item) { return item.role == "label" && item.text == cFirstLine; });
        EXPECT_GT(line.width, 0) << "the supporter's line on our screen";
        AccessibleItem const input = awaitItem([](AccessibleItem const& item) {
            return item.role == "text" && item.text == "Geben Sie eine Nachricht ein";
        });
        ASSERT_GT(input.width, 0) << "no chat field";
        ASSERT_TRUE(mDesktop->click(input));
        // Characters the chat's markup escapes reach the supporter as typed.
        ASSERT_TRUE(mDesktop->type("Danke & bis gleich, <Rita>."));
        ASSERT_TRUE(mDesktop->key("Return"));
        awaitInPane(1, ": Danke & bis gleich, <Rita>\\.");
        // A line the supporter types in the terminal, umlauts and all, shows on our screen.
        std::string const typed = "Schön, dann schließe ich jetzt & sage tschüss.";
        typeLine(1, typed);
        AccessibleItem const answer
            = awaitItem([&](AccessibleItem const& item) { return item.role == "label" && item.text == typed; });
        EXPECT_GT(answer.width, 0) << "the supporter's typed line on our screen";
    }
    // The supporter ends the session on a key: the summary shows, in front of everything, and stays
    // there while the viewer goes and the program settles behind it.
    void supporterEndsTheSession()
    {
        typeLine(1, "");
        awaitInPane(1, "supporter\\.sh: the session is ended");
        AccessibleItem const summary
            = awaitItem([](AccessibleItem const& item) { return item.name.rfind("Zusammenfassung vom ", 0) == 0; });
        EXPECT_GT(summary.width, 0) << "no summary";
        summaryStaysInFront(
            *mDesktop,
            [&] {
                std::vector<AccessibleItem> shown;
                for (AccessibleItem const& item : accessible())
                    if (item.showing)
                        shown.push_back(item);
                return shown;
            },
            "the summary");
    }
    // `run.sh --stop` ends the program and everything of the run, and removes what it wrote.
    void stopLeavesNothing()
    {
        typeLine(2, "bash scripts/run.sh --stop");
        awaitInPane(2, "run\\.sh: stopped; " + mRunFolder.string() + " is removed");
        EXPECT_FALSE(fs::exists(mRunFolder));
        std::vector<std::pair<pid_t, std::string>> running;
        EXPECT_TRUE(hx::test::eventually([&] { return (running = processesOfTheRun(mRunFolder)).empty(); }, 10000))
            << "processes of the run are left:\n"
            << ::testing::PrintToString(running);
        std::set<std::string> const now = left();
        std::vector<std::string> added;
        std::set_difference(now.begin(), now.end(), mBefore.begin(), mBefore.end(), std::back_inserter(added));
        EXPECT_EQ(added, std::vector<std::string> {}) << "files of the run are left";
    }
    // The customer module's session, the README's commands typed one after the other.
    void customerSession()
    {
        typeLine(0, "bash scripts/run.sh");
        ASSERT_FALSE(awaitInPane(0, "run\\.sh: starting the customer module").empty());
        AccessibleItem const welcome = awaitItem(
            [](AccessibleItem const& item) {
                return item.role == "label" && item.name == "Willkommen im Riduve-Rozav";
            },
            120000);
        ASSERT_GT(welcome.width, 0) << "the program did not connect";

        typeLine(1, "bash scripts/supporter.sh");
        std::smatch const id = awaitInPane(1, "supporter\\.sh: session ID: ([0-9]+)");
        ASSERT_FALSE(id.empty());
        std::string const sessionId = id[1].str();
        AccessibleItem const field
            = awaitItem([](AccessibleItem const& item) { return item.role == "text" && item.name.empty(); });
        ASSERT_GT(field.width, 0);
        ASSERT_TRUE(mDesktop->click(field));
        ASSERT_TRUE(mDesktop->type(sessionId));
        AccessibleItem const start = awaitItem([](AccessibleItem const& item) {
            return item.role == "push button" && item.name == "Starten" && item.enabled;
        });
        ASSERT_GT(start.width, 0) << "\"Starten\" is not enabled for " << sessionId;
        ASSERT_TRUE(mDesktop->click(start));
        AccessibleItem const yes = awaitItem([](AccessibleItem const& item) {
            return item.role == "push button" && item.name == "Ja" && item.window == "Zugriffsanfrage";
        });
        ASSERT_GT(yes.width, 0) << "no access question";
        ASSERT_TRUE(mDesktop->click(yes));

        ASSERT_NO_FATAL_FAILURE(theSessionOnceLetIn());
    }
    // Once the person has let the supporter in: the viewer, the chat, the end and the stop.
    void theSessionOnceLetIn()
    {
        ASSERT_FALSE(awaitInPane(1, "supporter\\.sh: the viewer shows the person's screen").empty());
        ASSERT_NO_FATAL_FAILURE(viewerShowsOurScreen());
        ASSERT_NO_FATAL_FAILURE(chatGoesBothWays());
        ASSERT_NO_FATAL_FAILURE(supporterEndsTheSession());
        stopLeavesNothing();
    }
    std::set<std::string> left() const
    {
        std::set<std::string> entries = entriesBelow("/tmp", mApart);
        for (std::string const& below : entriesBelow(std::getenv("HOME") ? std::getenv("HOME") : "/root", mApart))
            entries.insert(below);
        return entries;
    }

    bool const mAsRoot;
    fs::path const mRunFolder;
    std::unique_ptr<hx::test::UiSession> mDesktop;
    hx::test::TempDir mTerminalFolder { "/tmp" };
    hx::test::TempDir mRootsBus { "/tmp" };
    std::string mRootsBusAddress;
    pid_t mRootsBusPid = 0;
    std::set<fs::path> mApart;
    std::set<std::string> mBefore;
    std::string mLastPane;
};

TEST_F(ReadmeCommands, ACustomerSessionWithTheSupporterScript)
{
    customerSession();
}

// As root, the person of a container: no sudo, and the program elevated, its instance lock beside
// the root service's.
class ReadmeCommandsAsRoot : public ReadmeCommands {
protected:
    ReadmeCommandsAsRoot()
        : ReadmeCommands(true)
    {
    }
};

TEST_F(ReadmeCommandsAsRoot, ACustomerSessionWithTheSupporterScript)
{
    customerSession();
}

TEST_F(ReadmeCommands, ARemoteHostSessionWithTheSupporterScript)
{
    typeLine(0, "bash scripts/run.sh --remote-host");
    ASSERT_FALSE(awaitInPane(0, "run\\.sh: starting the remote host", 180000).empty());
    EXPECT_TRUE(hx::test::eventually([&] { return !trayIconWindow(mDesktop->display()).empty(); }, 120000))
        << "the remote host rests without an icon in trayer's panel";

    typeLine(1, "bash scripts/supporter.sh --remote-host");
    ASSERT_FALSE(awaitInPane(1, "supporter\\.sh: asked the remote host for access").empty());
    auto const asked = std::chrono::steady_clock::now();
    AccessibleItem const yes = awaitItem([](AccessibleItem const& item) {
        return item.role == "push button" && item.name == "Ja" && item.window == "Zugriffsanfrage";
    });
    ASSERT_GT(yes.width, 0) << "no access question";
    // The person reads the question a while: longer than a supporter's call waits by default
    // (15 s), well within the 30 s the question stays.
    std::this_thread::sleep_until(asked + std::chrono::seconds(17));
    ASSERT_TRUE(mDesktop->click(yes));

    ASSERT_NO_FATAL_FAILURE(theSessionOnceLetIn());
}

} // namespace
} // namespace e2e
