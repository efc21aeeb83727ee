// The remote host as an installation runs it: the configurator, as root, registers this computer
// at the supporter's company account; the test user's instance rests in the tray with remote
// access allowed, its icon the resource's picture as Qt paints it, its Qt networking through the
// tunnel's SOCKS5 port; the tray's "zeigen" opens the start screen in a new main window each time,
// and closing it rests again; the supporter, finding this computer's user in the computer's entry,
// asks for access: refused by "Nein", timed out by silence, let in by "Ja"; he comes in with a
// request made for that access: the main window shows the in-session page, his VNC viewer shows
// our screen and moves our pointer, his chat line shows on the page and our reply reaches him,
// and once he ends the session only the summary stays, with the session's duration; a second
// start with a session ID hands it over; the tray's restart goes through polkit to the restarter,
// which restarts both units; without the gateway Qt's proxy is the default again. pkexec and
// systemctl are recording stubs: the restarter the pkexec stub was asked to run is run here as
// root, as pkexec would.
#include "E2eFlow.h"
#include "E2eStep.h"
#include "E2eWorld.h"

#include "E2eTrayIcon.h"

#include "AuditSession.h"

#include "domainmodel/factories/DM_Builder.h"

#include "hx_test/Eventually.h"
#include "hx_test/Processes.h"
#include "hx_test/TypedTexts.h"
#include "hx_test/UiChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using e2e::cMainTitle;
using e2e::E2eStep;
using e2e::itemNamed;
using e2e::listed;
using e2e::summaryStaysInFront;
using hx::test::AccessibleItem;
using hx::test::TestPeer;

std::string const cSettingsPassword = "Einstellungs-Kennwort-5";
std::string const cAccessPassword = "Zugriffs-Kennwort-9";
// nobody, the test user, is the console's user.
constexpr unsigned cTestUserId = 65534;
// The tray's tool tip at rest, connected, with remote access allowed.
char const* const cRestingTip = "tavolux 15.0 Rezevi-Zara\nFernzugriff aktiviert.";
char const* const cAccessQuestion = "Rita möchte mit dem Support beginnen. Stimmen Sie zu?";
// What the program logs at each change of Qt's application proxy.
char const* const cProxyLine = "Qt's application proxy: ";
// What it logs while no tunnel stands and the proxy setting is automatic, as the test's is.
char const* const cNoTunnelProxy = "the environment's for each target";
// The tray menu's entries as the keys reach them from its top: the separator is passed over.
constexpr int cShowEntry = 1;
constexpr int cRestartEntry = 5;

// The settings text `settings` with the gateway key file entries of `keys`.
std::string withKeysOf(std::string const& settings, std::string const& keys)
{
    std::string merged;
    std::istringstream lines(settings);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("gateway", 0) == 0 && line.find("File=") != std::string::npos) {
            std::smatch own;
            std::regex_search(keys, own, std::regex("(^|\n)(" + line.substr(0, line.find('=')) + "=[^\n]*)"));
            line = own[2].str();
        }
        merged += line + "\n";
    }
    return merged;
}

std::string withoutBlanks(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// An item of the in-session page, which only the main window shows.
bool showsTheSessionPage(AccessibleItem const& item)
{
    return item.role == "push button" && item.name == "NOT-AUS (F12)";
}

bool showsASummary(std::vector<AccessibleItem> const& items)
{
    return std::any_of(items.begin(), items.end(),
        [](AccessibleItem const& item) { return item.name.rfind("Zusammenfassung vom ", 0) == 0; });
}

AccessibleItem itemWhere(std::vector<AccessibleItem> const& items, std::function<bool(AccessibleItem const&)> const& is)
{
    auto const found = std::find_if(items.begin(), items.end(), is);
    return found == items.end() ? AccessibleItem {} : *found;
}

// The summary's duration label, "Dauer: hh:mm:ss".
bool isDuration(AccessibleItem const& item)
{
    return std::regex_match(item.name, std::regex("Dauer: \\d\\d:\\d\\d:\\d\\d"));
}

long durationSeconds(std::string const& label)
{
    return std::stol(label.substr(7, 2)) * 3600 + std::stol(label.substr(10, 2)) * 60 + std::stol(label.substr(13, 2));
}

bool showsTheQuestion(std::vector<AccessibleItem> const& items)
{
    return std::any_of(items.begin(), items.end(), [](AccessibleItem const& item) {
        return item.window == "Zugriffsanfrage" && item.role == "push button" && item.name == "Nein";
    });
}

// The pid that listens on TCP `port` of 127.0.0.1 as `ss -ltnp` tells it; -1 when none does.
long listenerOn(int port)
{
    std::string const listed = hx::test::runTool({ "ss", "-ltnpH" }).out;
    std::istringstream lines(listed);
    std::regex const entry("127\\.0\\.0\\.1:" + std::to_string(port) + "\\s.*pid=(\\d+)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch found;
        if (std::regex_search(line, found, entry))
            return std::stol(found[1]);
    }
    return -1;
}

class RemoteHostFlow : public e2e::E2eFlow {
protected:
    void SetUp() override
    {
        e2e::E2eFlow::SetUp();
        fs::create_directories(mRootLogs);
    }

    std::string gateway() { return mWorld->server()["SSH_USER"] + "@" + mWorld->server()["HOST"]; }
    // The program as root with the machine's folders of the world, this process's PATH first.
    std::vector<std::string> asRoot(std::vector<std::string> const& arguments) const
    {
        std::vector<std::string> command { "env", "-u", "DISPLAY", "-u", "QT_QPA_PLATFORM",
            "HX_CONSOLE_UID=" + std::to_string(cTestUserId), "HX_RUNTIME_DIR=" + mWorld->runtimeFolder().string(),
            "HX_SHARED_DATA_DIR=" + mWorld->sharedFolder().string(),
            "XDG_CONFIG_HOME=" + (mRoot.path() / "config").string(),
            "XDG_DATA_HOME=" + (mRoot.path() / "data").string() };
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }
    // Every log the root-side runs left.
    std::string rootLog() const
    {
        std::string all;
        for (auto const& entry : fs::recursive_directory_iterator(mRootLogs))
            if (entry.is_regular_file())
                all += hx::test::readFile(entry.path());
        return all;
    }
    bool mainWindowShown() const
    {
        std::vector<std::string> const titles = mWorld->desktop().windowTitles();
        return std::find(titles.begin(), titles.end(), cMainTitle) != titles.end();
    }
    // The tray icon's place in trayer's panel; false when it is not there.
    bool trayIcon(int* x, int* y)
    {
        std::string const tree
            = hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "xwininfo", "-root", "-tree" }).out;
        std::istringstream lines(tree);
        bool inPanel = false;
        for (std::string line; std::getline(lines, line);) {
            std::smatch place;
            if (line.find("(\"panel\" \"trayer\")") != std::string::npos)
                inPanel = true;
            else if (inPanel && line.find("\"tvx_client\"") != std::string::npos
                && std::regex_search(line, place, std::regex(R"((\d+)x(\d+)[+-]\d+[+-]\d+\s+\+(\d+)\+(\d+))"))) {
                *x = std::stoi(place[3]) + std::stoi(place[1]) / 2;
                *y = std::stoi(place[4]) + std::stoi(place[2]) / 2;
                return true;
            }
        }
        return false;
    }
    // The tool tip the icon shows once the pointer comes to rest on it; empty when none shows.
    std::string toolTip()
    {
        int x = 0;
        int y = 0;
        if (!trayIcon(&x, &y))
            return "";
        // Qt shows the tip again only after a move on the icon, not at a mere return to it.
        desktop().parkPointer();
        desktop().inOneRun({ "mousemove", std::to_string(x - 3), std::to_string(y), "sleep", "0.2", "mousemove",
            std::to_string(x), std::to_string(y) });
        std::string tip;
        hx::test::eventually(
            [&] {
                tip.clear();
                for (AccessibleItem const& item : desktop().accessible())
                    if (item.role == "tool tip")
                        tip += item.name;
                return !tip.empty();
            },
            5000);
        return tip;
    }

    // The program's windows that are mapped now, by id: its menu's shows while the menu is open.
    // Empty when a window went while the tools looked (X answers BadWindow then).
    std::optional<std::set<std::string>> visibleProgramWindows() const
    {
        std::string const display = "DISPLAY=" + mWorld->desktop().display();
        hx::test::ToolResult const tree = hx::test::runTool({ "env", display, "xwininfo", "-root", "-tree" });
        if (tree.status != 0)
            return std::nullopt;
        std::set<std::string> visible;
        std::istringstream lines(tree.out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string id;
            words >> id;
            if (id.rfind("0x", 0) != 0 || line.find("\"tvx_client\"") == std::string::npos)
                continue;
            hx::test::ToolResult const window = hx::test::runTool({ "env", display, "xwininfo", "-id", id });
            if (window.status != 0)
                return std::nullopt;
            if (window.out.find("Map State: IsViewable") != std::string::npos)
                visible.insert(id);
        }
        return visible;
    }
    // Opens the tray icon's menu with a right click, as a person does (pressed and released where
    // the menu then opens); the program's windows that were mapped before, empty when the menu did
    // not open. The menu is not in AT-SPI's tree: it is the window that comes.
    std::optional<std::set<std::string>> openTrayMenu()
    {
        int x = 0;
        int y = 0;
        if (!trayIcon(&x, &y))
            return std::nullopt;
        std::optional<std::set<std::string>> before;
        if (!hx::test::eventually([&] { return bool(before = visibleProgramWindows()); }, 10000))
            return std::nullopt;
        // Onto the icon from a few pixels beside it, as a hand comes: a second click where the
        // first one was, at once, would be a double click.
        if (!desktop().inOneRun({ "mousemove", std::to_string(x - 8), std::to_string(y), "sleep", "0.1", "mousemove",
                std::to_string(x), std::to_string(y), "click", "3" }))
            return std::nullopt;
        bool const opened = hx::test::eventually(
            [&] {
                std::optional<std::set<std::string>> const now = visibleProgramWindows();
                return now
                    && std::any_of(now->begin(), now->end(), [&](std::string const& id) { return !before->count(id); });
            },
            10000);
        EXPECT_TRUE(opened)
            << "no menu\n"
            << hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "xwininfo", "-root", "-tree" }).out;
        return opened ? before : std::nullopt;
    }
    // Opens the tray icon's menu and takes its `entry`th entry with the keys: what follows the
    // choice shows which entry it was.
    bool chooseFromTrayMenu(int entry)
    {
        if (!openTrayMenu())
            return false;
        std::vector<std::string> keys { "key" };
        keys.insert(keys.end(), size_t(entry), "Down");
        keys.push_back("Return");
        return desktop().inOneRun(keys);
    }
    // What the program logged of Qt's application proxy, each change in its order.
    std::vector<std::string> proxyChanges() const
    {
        std::vector<std::string> changes;
        std::istringstream lines(mWorld->programLog());
        for (std::string line; std::getline(lines, line);)
            if (size_t const at = line.find(cProxyLine); at != std::string::npos)
                changes.push_back(line.substr(at + std::string(cProxyLine).size()));
        return changes;
    }
    // The access question of the supporter `supporter` put to this computer's user `user`: its
    // ticket at the peer once the question shows, with the question's items; empty when it did not show.
    std::string asked(std::string const& user, std::string const& supporter, std::vector<AccessibleItem>* items)
    {
        std::string const sent = mWorld->peer().call("send " + TestPeer::encode(user) + " askForAllowRemoteHostAccess "
            + TestPeer::encode("[[" + application::test::jsonText(supporter) + "]]"));
        EXPECT_EQ(sent.rfind("ok ", 0), 0u) << sent;
        if (sent.rfind("ok ", 0) != 0)
            return {};
        *items = shownWhen(showsTheQuestion);
        EXPECT_TRUE(showsTheQuestion(*items)) << "no access question\n" << listed(*items);
        EXPECT_EQ(itemNamed(*items, "push button", "Ja").window, "Zugriffsanfrage") << listed(*items);
        EXPECT_NE(itemNamed(*items, "label", cAccessQuestion).width, 0) << listed(*items);
        return showsTheQuestion(*items) ? sent.substr(3) : std::string();
    }
    // The peer's answer to its sent call `ticket`, as peerOutcome gives it.
    std::string answerTo(std::string const& ticket)
    {
        return application::test::peerOutcome(mWorld->peer().call("answer " + ticket));
    }

    // The tunnel's SOCKS5 port that Qt's proxy named while connected.
    int mSocksPort = 0;
    hx::test::TempDir mRoot { "/tmp" };
    fs::path const mRootLogs = mRoot.path() / "logs";
};

TEST_F(RemoteHostFlow, RegisteredRestingHandingOverAndRestarted)
{
    {
        E2eStep step(desktop(), "remote-host-1-configurator");
        std::string const number = mWorld->accountNumber();
        // The gateway's key files are the running user's own, as ssh wants them: while the
        // configurator runs as root, the machine's settings name the stand-in's root-owned files.
        fs::path const machineSettings = mWorld->sharedFolder() / "Tavolux" / "vorna.ini";
        std::string const usersSettings = hx::test::readFile(machineSettings);
        hx::test::writeFile(machineSettings,
            "[General]\ngatewayClientKeyFile=" + mWorld->server()["SSH_KEY"] + "\ngatewayHostKeyFile="
                + mWorld->server()["KNOWN_HOSTS"] + "\ngatewayTunnelCAFile=" + mWorld->server()["CA"] + "\n");
        mWorld->configuresTheRemoteHost(cAccessPassword, cSettingsPassword, mRoot.path());
        hx::test::ToolResult const configured = hx::test::runTool(
            asRoot({ HX_PROGRAM_DIR "tvx_client", "--StartMode", "AsRemoteHostConfigurator", "--gateway", gateway(),
                "--setSettingsDialogPassword", "-", "--setAccessPassword", "-", "--registerAtCompanyAccount",
                number.substr(number.find('~') + 1), "--enableLog", "2", "32", "--sessionLogPath",
                (mRootLogs / "configurator").string() }),
            { .input = cSettingsPassword + "\n" + cAccessPassword + "\n",
                .errorsToOut = true,
                .deadline = std::chrono::seconds(120) });
        // What the configurator wrote stays; only the key files become the test user's again.
        hx::test::writeFile(machineSettings, withKeysOf(hx::test::readFile(machineSettings), usersSettings));
        ASSERT_EQ(configured.status, 0) << configured.out << rootLog();
        EXPECT_TRUE(std::regex_search(
            rootLog(), std::regex("added 'Computer~[^']+' sucessfully to the remote hosts of '" + number + "'")))
            << rootLog();
    }
    {
        E2eStep step(desktop(), "remote-host-2-rest");
        mProgram = mWorld->startProgram({ "--startPrivilege", "2" });
        ASSERT_NE(mProgram, nullptr);
        ASSERT_TRUE(hx::test::eventually([&] { return mWorld->trayIconShown() || mProgram->ended(); }, 60000))
            << "no icon in trayer's panel";
        std::string tip;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                tip = toolTip();
                return tip.size() >= 22 && tip.compare(tip.size() - 22, 22, "Fernzugriff aktiviert.") == 0;
            },
            90000))
            << tip;
        EXPECT_EQ(tip, cRestingTip);
        step.recordShowing({ cRestingTip });
        EXPECT_FALSE(mainWindowShown()) << "a main window at rest";
        EXPECT_FALSE(mProgram->ended());

        // The icon in the panel is the resource's picture as Qt paints it into the window trayer
        // gives it, over the panel's background; away from the pointer, its tool tip gone.
        std::string const icon = e2e::trayIconWindow(desktop().display());
        ASSERT_FALSE(icon.empty()) << "no icon in trayer's panel";
        desktop().parkPointer();
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                std::vector<AccessibleItem> const shown = mWorld->shownItems();
                return std::none_of(
                    shown.begin(), shown.end(), [](AccessibleItem const& item) { return item.role == "tool tip"; });
            },
            15000))
            << "the tool tip stays";
        fs::path const shot = step.file("tray-icon.png");
        ASSERT_TRUE(hx::test::settledShot(desktop(), icon, shot));
        std::vector<std::string> const size
            = hx::test::words(hx::test::runTool({ "identify", "-format", "%w %h", shot.string() }).out);
        ASSERT_EQ(size.size(), 2u);
        std::string const background
            = hx::test::runTool({ "convert", shot.string(), "-format", "#%[hex:u.p{0,0}]", "info:" }).out.substr(0, 7);
        fs::path const painted = step.file("tray-icon.expected.png");
        // Qt's own runtime folder for the painter, which runs as root: /tmp/runtime-root otherwise.
        fs::path const runtime = step.file("tray-icon-runtime");
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        hx::test::ToolResult const paint = hx::test::runTool(
            { "env", "XDG_RUNTIME_DIR=" + runtime.string(), HX_E2E_TRAY_ICON_PAINT,
                HX_CLIENT_PICTURES "/trayicon_16x16_haken.png", size[0], size[1], background, painted.string() },
            { .errorsToOut = true });
        ASSERT_EQ(paint.status, 0) << paint.out;
        EXPECT_EQ(hx::test::picturesDiffer(shot, painted, step.file("tray-icon.diff.png")), 0)
            << "the icon in the panel (" << size[0] << "x" << size[1] << " over " << background
            << ") differs from trayicon_16x16_haken.png as Qt paints it";
        hx::test::expectWindowAsGolden(desktop(), icon, HX_E2E_GOLDENS, "tray_remote_host_resting");

        // Qt's own requests go through the tunnel: SOCKS5 on the port the program's tunnel listens
        // on (its relay, which serves our own user only); the environment's before it connected.
        std::vector<std::string> changes;
        std::smatch socks;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                changes = proxyChanges();
                return !changes.empty()
                    && std::regex_match(changes.back(), socks, std::regex(R"(socks5 127\.0\.0\.1:(\d+))"));
            },
            30000))
            << ::testing::PrintToString(changes);
        ASSERT_FALSE(socks.empty());
        EXPECT_EQ(changes.front(), cNoTunnelProxy) << ::testing::PrintToString(changes);
        mSocksPort = std::stoi(socks[1]);
        long const listener = listenerOn(mSocksPort);
        EXPECT_EQ(hx::test::procLine("/proc/" + std::to_string(listener) + "/comm"), "tvx_client\n")
            << hx::test::runTool({ "ss", "-ltnp" }).out;
        EXPECT_TRUE(listener == mProgram->pid() || hx::test::descendantProcesses(mProgram->pid()).count(listener))
            << "the SOCKS5 port " << mSocksPort << " is not the program's tunnel\n"
            << hx::test::runTool({ "ss", "-ltnp" }).out;
    }
    {
        E2eStep step(desktop(), "remote-host-2-menu");
        // A right click opens the menu and takes none of its entries, the first time too; the
        // next right click is the program's next event, so by then any window the first one
        // opened would be there.
        for (int time = 1; time <= 2; ++time) {
            SCOPED_TRACE("time " + std::to_string(time));
            std::optional<std::set<std::string>> const before = openTrayMenu();
            ASSERT_TRUE(before);
            EXPECT_FALSE(mainWindowShown()) << "a right click opened the main window";
            ASSERT_TRUE(desktop().key("Escape"));
            EXPECT_TRUE(hx::test::eventually([&] { return visibleProgramWindows() == before; }, 10000))
                << "the menu stays";
        }
    }
    {
        E2eStep step(desktop(), "remote-host-2-show");
        // The tray's first entry, "tavolux Riduve-Rozav zeigen", opens the start screen in a new
        // main window each time; closing it rests again.
        std::string previous;
        for (int time = 1; time <= 2; ++time) {
            SCOPED_TRACE("time " + std::to_string(time));
            ASSERT_TRUE(chooseFromTrayMenu(cShowEntry));
            std::string const window = mWorld->awaitWindow(cMainTitle);
            ASSERT_FALSE(window.empty()) << "no main window";
            EXPECT_NE(window, previous) << "the same window again";
            previous = window;
            std::vector<AccessibleItem> const items = shownWith("push button", "Starten");
            EXPECT_NE(itemNamed(items, "push button", "Starten").width, 0) << "the start view\n" << listed(items);
            step.recordShowing({ cMainTitle, "Starten" });
            ASSERT_EQ(desktop().run({ "wmctrl", "-i", "-c", window }).status, 0);
            EXPECT_TRUE(hx::test::eventually([&] { return !mainWindowShown(); }, 15000)) << "the main window stays";
            EXPECT_FALSE(mProgram->ended()) << "closing the start screen ended the program";
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_FALSE(mProgram->ended());
        EXPECT_FALSE(mainWindowShown()) << "at rest";
    }
    // Found while the supporter asks, used when he comes in.
    std::string user;
    std::string supporter;
    {
        E2eStep step(desktop(), "remote-host-3-refused");
        // The supporter finds this computer's user where the computer's entry describes it.
        std::smatch added;
        std::string const logged = rootLog();
        ASSERT_TRUE(std::regex_search(logged, added, std::regex("added '(Computer~[^']+)'")));
        ASSERT_TRUE(hx::test::eventually([&] {
            std::smatch described;
            std::string const entry = application::test::standInEntry(mWorld->rpc(), added[1].str());
            if (!std::regex_search(entry, described, std::regex(R"re(\\"([^\\"]+/LoggedOnUser~[^\\"]+)\\")re")))
                return false;
            user = described[1].str();
            return true;
        })) << application::test::standInEntry(mWorld->rpc(), added[1].str());
        std::string const published = application::test::peerOutcome(mWorld->peer().call("supporter-publish "
            + TestPeer::encode(mWorld->account()) + " " + TestPeer::encode(mWorld->accountNumber())));
        ASSERT_EQ(published.rfind("result ", 0), 0u) << published;
        supporter = published.substr(7);
        // "Nein": the supporter hears the person's refusal.
        std::vector<AccessibleItem> items;
        std::string const ticket = asked(user, supporter, &items);
        ASSERT_FALSE(ticket.empty());
        step.recordShowing({ "Zugriffsanfrage", cAccessQuestion, "Ja", "Nein" });
        ASSERT_TRUE(desktop().click(itemNamed(items, "push button", "Nein")));
        EXPECT_EQ(answerTo(ticket), "error 100540");
        EXPECT_TRUE(hx::test::eventually([&] { return !showsTheQuestion(mWorld->shownItems()); }, 10000))
            << "the question stays";
        EXPECT_FALSE(mainWindowShown()) << "at rest after the refusal";
    }
    {
        E2eStep step(desktop(), "remote-host-3-unanswered");
        // Nobody answers: after 30 s the question goes and the supporter hears the time-out. His
        // call waits longer than the program's own calls do, or it would end first.
        ASSERT_EQ(mWorld->peer().call("rpc-timeout 45000"), "ok");
        std::vector<AccessibleItem> items;
        std::string const ticket = asked(user, supporter, &items);
        ASSERT_FALSE(ticket.empty());
        auto const shown = std::chrono::steady_clock::now();
        step.recordShowing({ "Zugriffsanfrage", cAccessQuestion, "Ja", "Nein" });
        EXPECT_EQ(answerTo(ticket), "error 100001");
        auto const waited
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shown);
        // The question showed a moment after it was asked.
        EXPECT_GE(waited, std::chrono::milliseconds(28000)) << "answered before the person had 30 s";
        EXPECT_LE(waited, std::chrono::milliseconds(40000));
        EXPECT_TRUE(hx::test::eventually([&] { return !showsTheQuestion(mWorld->shownItems()); }, 10000))
            << "the question stays";
        EXPECT_FALSE(mainWindowShown()) << "at rest after the time-out";
        EXPECT_EQ(
            mWorld->peer().call("rpc-timeout " + std::to_string(application::dm::DM_Builder::cRpcTimeOutMs)), "ok");
    }
    {
        E2eStep step(desktop(), "remote-host-3-access-question");
        std::vector<AccessibleItem> items;
        std::string const ticket = asked(user, supporter, &items);
        ASSERT_FALSE(ticket.empty());
        step.recordShowing({ "Zugriffsanfrage", cAccessQuestion, "Ja", "Nein" });
        AccessibleItem const yes = itemNamed(items, "push button", "Ja");
        // The question takes the focus, as a click on it gives it; the program turns active by it
        // and still brings no start screen up.
        std::string const question = desktop().awaitWindowId("Zugriffsanfrage");
        ASSERT_FALSE(question.empty());
        ASSERT_TRUE(desktop().activate(question));
        EXPECT_FALSE(hx::test::eventually([&] { return mainWindowShown(); }, 3000))
            << "no main window behind the question";
        ASSERT_TRUE(desktop().click(yes));
        EXPECT_EQ(answerTo(ticket), "result []");
        EXPECT_FALSE(mainWindowShown()) << "at rest after the answer";
    }
    {
        E2eStep step(desktop(), "remote-host-3-session");
        ASSERT_FALSE(user.empty());
        // Let in, the supporter makes a request for this access and has the computer's user join it.
        std::vector<std::string> const made = peerWords("request-for-remote-host");
        ASSERT_EQ(made.size(), 2u);
        std::string const request = made[0];
        std::string const session = made[1];
        auto const joined = std::chrono::steady_clock::now();
        EXPECT_EQ(application::test::peerOutcome(mWorld->peer().call("call " + TestPeer::encode(user) + " joinInquiry "
                      + TestPeer::encode("[[" + application::test::jsonText(request) + "]]"))),
            "result [\"\"]");
        std::vector<AccessibleItem> items = shownWhen(
            [](auto const& shown) { return std::any_of(shown.begin(), shown.end(), showsTheSessionPage); }, 60000);
        EXPECT_NE(itemNamed(items, "label", "Ihr Supporter:").width, 0) << "the in-session page\n" << listed(items);
        EXPECT_NE(itemNamed(items, "label", "Rita").width, 0) << listed(items);
        EXPECT_NE(itemNamed(items, "push button", "NOT-AUS (F12)").width, 0) << listed(items);
        step.recordShowing({ cMainTitle, "Ihr Supporter:", "Rita", "NOT-AUS (F12)" });
        EXPECT_TRUE(mainWindowShown()) << "no main window for the session";

        // The supporter has our screen presented and takes control of it.
        EXPECT_EQ(application::test::peerOutcome(mWorld->peer().call("call " + TestPeer::encode(session)
                      + " startPresentScreen " + TestPeer::encode("[[" + application::test::jsonText(user) + "]]"))),
            "result []");
        std::vector<std::string> const screen = presentedScreen(session);
        ASSERT_EQ(screen.size(), 3u);
        EXPECT_EQ(application::test::peerOutcome(
                      mWorld->peer().call("call " + TestPeer::encode(session) + " startControlingPresenter "
                          + TestPeer::encode("[[" + application::test::jsonText(supporter) + "]]"))),
            "result []");
        ASSERT_NO_FATAL_FAILURE(viewerShowsAndSteersOurScreen(screen, step));

        // The supporter writes into the request's chat, which the page shows.
        std::string const line = std::string("Ich sehe Ihren Bildschirm, ") + hx::test::cTypedTexts[0] + ": "
            + hx::test::cTypedTexts[2] + " " + hx::test::cTypedTexts[3];
        EXPECT_GT(supporterWrites(request, supporter, line, &items).width, 0);
        step.recordShowing({ line });
        // Our reply, with characters that XML escapes and letters of several scripts, as the
        // supporter reads it.
        AccessibleItem const input = itemWhere(items, [](AccessibleItem const& item) {
            return item.role == "text" && item.text == "Geben Sie eine Nachricht ein";
        });
        ASSERT_GT(input.width, 0) << "no chat field\n" << listed(items);
        std::string const letters
            = std::string(hx::test::cTypedTexts[1]) + " " + hx::test::cTypedTexts[2] + " " + hx::test::cTypedTexts[3];
        std::string const reply = "Gern, <jetzt> & \"sofort\". " + letters;
        ASSERT_NO_FATAL_FAILURE(
            replyReachesSupporter(input, session, reply, "Gern, &lt;jetzt&gt; &amp; &quot;sofort&quot;. " + letters));
        items = shownWhen([&](auto const& shown) {
            return std::any_of(shown.begin(), shown.end(),
                [&](AccessibleItem const& item) { return item.role == "label" && item.text == reply; });
        });
        step.recordShowing({ line, reply });

        // The supporter ends the session: the remote host rests again, its summary shown because
        // there was chat, with the session's duration.
        ASSERT_EQ(mWorld->peer().call("session-close-begin " + TestPeer::encode(session)), "ok");
        EXPECT_EQ(
            application::test::peerOutcome(mWorld->peer().call("session-close-answer " + TestPeer::encode(session))),
            "result result []");
        auto const closed = std::chrono::steady_clock::now();
        items = shownWhen(
            [](auto const& shown) {
                return showsASummary(shown) && std::any_of(shown.begin(), shown.end(), isDuration)
                    && std::none_of(shown.begin(), shown.end(), showsTheSessionPage);
            },
            60000);
        EXPECT_TRUE(showsASummary(items)) << "the summary\n" << listed(items);
        EXPECT_NE(itemNamed(items, "label", "Fernzugriff beendet").width, 0) << listed(items);
        AccessibleItem const duration = itemWhere(items, isDuration);
        ASSERT_GT(duration.width, 0) << "the summary shows no duration\n" << listed(items);
        long const ran = std::chrono::duration_cast<std::chrono::seconds>(closed - joined).count();
        EXPECT_GE(durationSeconds(duration.name), 1) << duration.name;
        EXPECT_LE(durationSeconds(duration.name), ran + 2) << duration.name << " of a session of " << ran << " s";
        step.recordShowing(
            { itemWhere(items,
                  [](AccessibleItem const& item) {
                      return item.name.rfind("Zusammenfassung vom ", 0) == 0;
                  }).name,
                "Fernzugriff beendet", duration.name });
        EXPECT_FALSE(std::any_of(items.begin(), items.end(), showsTheSessionPage)) << "the main window is gone\n"
                                                                                   << listed(items);
        // The summary is the program's only window.
        std::vector<std::string> const titles = desktop().windowTitles();
        EXPECT_EQ(std::count(titles.begin(), titles.end(), cMainTitle), 1) << ::testing::PrintToString(titles);
        EXPECT_FALSE(mProgram->ended());
        // In front, and no start screen comes up over it a moment later.
        std::string const summary = summaryStaysInFront(
            desktop(), [&] { return mWorld->shownItems(); }, "the summary");
        ASSERT_FALSE(summary.empty());
        ASSERT_EQ(desktop().run({ "wmctrl", "-i", "-c", summary }).status, 0);
        EXPECT_TRUE(hx::test::eventually([&] { return !mainWindowShown(); }, 15000)) << "the summary stays";
    }
    {
        E2eStep step(desktop(), "remote-host-4-hand-over");
        hx::test::ToolResult const second
            = desktop().run({ "env", "HX_RUNTIME_DIR=" + mWorld->runtimeFolder().string(),
                                "HX_SHARED_DATA_DIR=" + mWorld->sharedFolder().string(), HX_PROGRAM_DIR "tvx_client",
                                "--gateway", gateway(), "--SessionId", "12345678" },
                { .errorsToOut = true, .deadline = std::chrono::seconds(60) });
        EXPECT_EQ(second.status, 0) << second.out;
        ASSERT_FALSE(mWorld->awaitWindow(cMainTitle).empty()) << "no start screen";
        auto const holdsTheId = [](AccessibleItem const& item) { return withoutBlanks(item.text) == "12345678"; };
        std::vector<AccessibleItem> const items
            = shownWhen([&](auto const& shown) { return std::any_of(shown.begin(), shown.end(), holdsTheId); });
        AccessibleItem const field = itemWhere(items, holdsTheId);
        EXPECT_GT(field.width, 0) << listed(items);
        step.recordShowing({ cMainTitle, "Starten", field.text });
        EXPECT_FALSE(mProgram->ended());
    }
    {
        E2eStep step(desktop(), "remote-host-4-restart");
        // The world's pkexec runs its command as root; its systemd-run starts the restarter, which
        // meets the world's systemctl.
        hx::test::RecordingStubs& stubs = mWorld->stubs();
        stubs.forget("pkexec");
        stubs.forget("systemctl");
        ASSERT_TRUE(chooseFromTrayMenu(cRestartEntry));
        std::vector<AccessibleItem> items
            = shownWhen([](auto const& shown) { return itemNamed(shown, "push button", "Ja").width > 0; });
        EXPECT_NE(itemNamed(items, "label", "Wollen Sie den tavolux Rezevi-Zara wirklich neu starten?").width, 0)
            << listed(items);
        step.recordShowing(
            { "Rezevi-Zara-Neustart", "Wollen Sie den tavolux Rezevi-Zara wirklich neu starten?", "Ja" });
        AccessibleItem const yes = itemNamed(items, "push button", "Ja");
        ASSERT_GT(yes.width, 0) << listed(items);
        ASSERT_TRUE(desktop().click(yes));
        ASSERT_TRUE(hx::test::eventually([&] { return !stubs.calls("pkexec").empty(); }, 30000));
        std::vector<std::string> const call = stubs.calls("pkexec").front();
        auto const program = std::find_if(call.begin(), call.end(),
            [](std::string const& word) { return fs::path(word).filename() == "tvx_client"; });
        ASSERT_NE(program, call.end()) << ::testing::PrintToString(call);
        EXPECT_NE(std::find(call.begin(), program, "systemd-run"), program) << ::testing::PrintToString(call);
        EXPECT_EQ(std::vector<std::string>(program + 1, call.end()),
            (std::vector<std::string> { "--StartMode", "AsServiceRestarter" }));
        std::vector<std::vector<std::string>> const restarts { { "systemctl", "restart", "rezevi-zara.service" },
            { "systemctl", "--user", "--machine=nobody@.host", "restart", "rezevi-zara-agent.service" } };
        // Beside them the elevated start asks systemctl whether its unit is loaded.
        auto const restartsMade = [&] {
            std::vector<std::vector<std::string>> made;
            for (std::vector<std::string> const& systemctl : stubs.calls("systemctl"))
                if (std::find(systemctl.begin(), systemctl.end(), "restart") != systemctl.end())
                    made.push_back(systemctl);
            return made;
        };
        EXPECT_TRUE(hx::test::eventually([&] { return restartsMade().size() >= restarts.size(); }, 60000));
        EXPECT_EQ(restartsMade(), restarts) << ::testing::PrintToString(stubs.calls("systemctl"));
    }
    {
        E2eStep step(desktop(), "remote-host-5-offline");
        // Without the gateway the tunnel ends, and Qt's requests take the environment's proxy again.
        ASSERT_GT(mSocksPort, 0);
        size_t const before = proxyChanges().size();
        ASSERT_TRUE(mWorld->server().control("gateway", "stop"));
        std::vector<std::string> changes;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                changes = proxyChanges();
                return changes.size() > before && changes.back() == cNoTunnelProxy;
            },
            60000))
            << ::testing::PrintToString(changes);
        EXPECT_EQ(listenerOn(mSocksPort), -1) << hx::test::runTool({ "ss", "-ltnp" }).out;
        EXPECT_FALSE(mProgram->ended());
    }
}

} // namespace
