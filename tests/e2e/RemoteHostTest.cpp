// The remote host as an installation runs it: the configurator, as root, registers this computer
// at the supporter's company account; the test user's instance rests in the tray with remote
// access allowed; the supporter, finding this computer's user in the computer's entry, asks for
// access and is let in; he comes in with a request made for that access: the main window shows the
// in-session page, his VNC viewer shows our screen and moves our pointer, his chat line shows on
// the page, and once he ends the session only the summary stays; a second start with a session ID
// hands it over; the tray's restart goes through polkit to the restarter, which restarts both
// units. pkexec and systemctl are recording stubs: the restarter the pkexec stub was asked to run
// is run here as root, as pkexec would.
#include "E2eFlow.h"
#include "E2eStep.h"
#include "E2eWorld.h"

#include "AuditSession.h"

#include "hx_test/Eventually.h"
#include "hx_test/Processes.h"
#include "hx_test/UiChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using e2e::cMainTitle;
using e2e::E2eStep;
using e2e::itemNamed;
using e2e::listed;
using hx::test::AccessibleItem;
using hx::test::TestPeer;

std::string const cSettingsPassword = "Einstellungs-Kennwort-5";
std::string const cAccessPassword = "Zugriffs-Kennwort-9";
// nobody, the test user, is the console's user.
constexpr unsigned cTestUserId = 65534;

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
    // How many windows the program has made so far; a menu's first showing makes its window.
    size_t programWindows() const
    {
        std::string const tree
            = hx::test::runTool({ "env", "DISPLAY=" + mWorld->desktop().display(), "xwininfo", "-root", "-tree" }).out;
        size_t count = 0;
        for (size_t at = tree.find("(\"tvx_client\""); at != std::string::npos;
             at = tree.find("(\"tvx_client\"", at + 1))
            ++count;
        return count;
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
        EXPECT_FALSE(mainWindowShown()) << "a main window at rest";
        EXPECT_FALSE(mProgram->ended());
    }
    // Found while the supporter asks, used when he comes in.
    std::string user;
    std::string supporter;
    {
        E2eStep step(desktop(), "remote-host-3-access-question");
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
        std::string const sent = mWorld->peer().call("send " + TestPeer::encode(user) + " askForAllowRemoteHostAccess "
            + TestPeer::encode("[[" + application::test::jsonText(supporter) + "]]"));
        ASSERT_EQ(sent.rfind("ok ", 0), 0u) << sent;

        std::vector<AccessibleItem> const items
            = shownWhen([](auto const& shown) { return itemNamed(shown, "push button", "Ja").width > 0; });
        AccessibleItem const yes = itemNamed(items, "push button", "Ja");
        ASSERT_GT(yes.width, 0) << listed(items);
        EXPECT_EQ(yes.window, "Zugriffsanfrage") << listed(items);
        EXPECT_NE(itemNamed(items, "label", "Rita möchte mit dem Support beginnen. Stimmen Sie zu?").width, 0)
            << listed(items);
        // The question takes the focus, as a click on it gives it; the program turns active by it
        // and still brings no start screen up.
        std::string const question = desktop().awaitWindowId("Zugriffsanfrage");
        ASSERT_FALSE(question.empty());
        ASSERT_TRUE(desktop().activate(question));
        EXPECT_FALSE(hx::test::eventually([&] { return mainWindowShown(); }, 3000))
            << "no main window behind the question";
        ASSERT_TRUE(desktop().click(yes));
        std::string const answered = application::test::peerOutcome(mWorld->peer().call("answer " + sent.substr(3)));
        EXPECT_EQ(answered, "result []");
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
        EXPECT_EQ(application::test::peerOutcome(mWorld->peer().call("call " + TestPeer::encode(user) + " joinInquiry "
                      + TestPeer::encode("[[" + application::test::jsonText(request) + "]]"))),
            "result [\"\"]");
        std::vector<AccessibleItem> items = shownWhen(
            [](auto const& shown) { return std::any_of(shown.begin(), shown.end(), showsTheSessionPage); }, 60000);
        EXPECT_NE(itemNamed(items, "label", "Ihr Supporter:").width, 0) << "the in-session page\n" << listed(items);
        EXPECT_NE(itemNamed(items, "label", "Rita").width, 0) << listed(items);
        EXPECT_NE(itemNamed(items, "push button", "NOT-AUS (F12)").width, 0) << listed(items);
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
        std::smatch chat;
        std::string const entry = application::test::standInEntry(mWorld->rpc(), request);
        std::string const assignedChat = application::test::jqOutput(".AssignedChat // \"\"", entry);
        ASSERT_TRUE(std::regex_search(assignedChat, chat, std::regex(R"re((Chat~[^\\"\s]+))re"))) << entry;
        std::string const line = "Ich sehe Ihren Bildschirm.";
        ASSERT_EQ(mWorld->peer().call("chat-post " + TestPeer::encode(chat[1].str()) + " Rita "
                      + TestPeer::encode(supporter) + " " + TestPeer::encode(line)),
            "ok");
        auto const showsTheLine = [&](std::vector<AccessibleItem> const& shown) {
            return std::any_of(shown.begin(), shown.end(),
                [&](AccessibleItem const& item) { return item.role == "label" && item.text == line; });
        };
        items = shownWhen(showsTheLine);
        EXPECT_TRUE(showsTheLine(items)) << "the supporter's line on our page\n" << listed(items);

        // The supporter ends the session: the remote host rests again, its summary shown because
        // there was chat.
        ASSERT_EQ(mWorld->peer().call("session-close-begin " + TestPeer::encode(session)), "ok");
        EXPECT_EQ(
            application::test::peerOutcome(mWorld->peer().call("session-close-answer " + TestPeer::encode(session))),
            "result result []");
        items = shownWhen(
            [](auto const& shown) {
                return showsASummary(shown) && std::none_of(shown.begin(), shown.end(), showsTheSessionPage);
            },
            60000);
        EXPECT_TRUE(showsASummary(items)) << "the summary\n" << listed(items);
        EXPECT_NE(itemNamed(items, "label", "Fernzugriff beendet").width, 0) << listed(items);
        EXPECT_FALSE(std::any_of(items.begin(), items.end(), showsTheSessionPage)) << "the main window is gone\n"
                                                                                   << listed(items);
        // The summary is the program's only window.
        std::vector<std::string> const titles = desktop().windowTitles();
        EXPECT_EQ(std::count(titles.begin(), titles.end(), cMainTitle), 1) << ::testing::PrintToString(titles);
        EXPECT_FALSE(mProgram->ended());
        std::string const summary = mWorld->awaitWindow(cMainTitle);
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
        std::vector<AccessibleItem> const items = shownWhen([](auto const& shown) {
            return std::any_of(shown.begin(), shown.end(),
                [](AccessibleItem const& item) { return withoutBlanks(item.text) == "12345678"; });
        });
        EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](AccessibleItem const& item) {
            return withoutBlanks(item.text) == "12345678";
        })) << listed(items);
        EXPECT_FALSE(mProgram->ended());
    }
    {
        E2eStep step(desktop(), "remote-host-4-restart");
        // The world's pkexec runs its command as root; its systemd-run starts the restarter, which
        // meets the world's systemctl.
        hx::test::RecordingStubs& stubs = mWorld->stubs();
        stubs.forget("pkexec");
        stubs.forget("systemctl");
        int x = 0;
        int y = 0;
        ASSERT_TRUE(trayIcon(&x, &y));
        size_t const windowsBefore = programWindows();
        ASSERT_TRUE(desktop().inOneRun({ "mousemove", std::to_string(x), std::to_string(y), "click", "3" }));
        // The tray's menu is not in AT-SPI's tree: once its window is made, its entries are taken
        // with the keys, and the question that follows shows which one was.
        ASSERT_TRUE(hx::test::eventually([&] { return programWindows() > windowsBefore; }, 10000)) << "no menu";
        ASSERT_TRUE(desktop().inOneRun({ "key", "Down", "Down", "Down", "Down", "Down", "Return" }));
        std::vector<AccessibleItem> items
            = shownWhen([](auto const& shown) { return itemNamed(shown, "push button", "Ja").width > 0; });
        EXPECT_NE(itemNamed(items, "label", "Wollen Sie den tavolux Rezevi-Zara wirklich neu starten?").width, 0)
            << listed(items);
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
}

} // namespace
