// The remote host's settings dialog as its user meets it (stage/RH_SettingsStage.cpp), over the
// machine's settings that root's service keeps: the program itself started as the service
// (tvx_client --startPrivilege 0, as root, waited for by its socket), the stage as the test user
// reaching the files only through it. Passwords that differ, and a settings password switched on
// without one, are refused with their reason and store nothing; a changed server asks to restart, "Nein" leaving root's
// files as they were and "Ja" storing all four tabs (read as root with crudini), then starting the restarter through a
// recording pkexec.
#include "ClientDesktop.h"
#include "RootServiceMachine.h"

#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// Named apart from the other screen tests' helpers, which a unity batch puts beside these.
namespace rh_settings_screen {
namespace {

namespace fs = std::filesystem;
using client::test::desktop;
using hx::test::AccessibleItem;
using Words = std::vector<std::string>;

// AT-SPI names the application by its Qt name.
constexpr char cStageName[] = "RH_SettingsStage";
constexpr char cSettingsTitle[] = "Einstellungen";
constexpr char cUnconfirmedTitle[] = "Das Passwort wurde nicht bestätigt.";
constexpr char cRestartTitle[] = "Einstellungen geändert";

class RH_SettingsScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(::geteuid() == 0 ? "" : "root's service and the test user need root");
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_RH_SETTINGS_STAGE));
        // The machine's files as an installation left them: the server and the company for all,
        // the remote host's switches in root's own file.
        set(allUsersFile(), "General", "ServerAddress", "https://gw.before.example:443");
        set(allUsersFile(), "remotehost", "preferedCompanyAccount", "123456789");
        fs::permissions(allUsersFile(), fs::perms(0644));
        set(remoteHostFile(), "remotehost", "allowRemoteAccess", "true");
        set(remoteHostFile(), "remotehost", "usePrintKeyForSupportRequest", "false");
        fs::permissions(remoteHostFile(), fs::perms(0600));
        ASSERT_NO_FATAL_FAILURE(mMachine.start());
        ASSERT_TRUE(desktop().lend(mPkexec.folder()));
        startStage();
    }
    void TearDown() override
    {
        if (mStage != nullptr) {
            mStage.reset();
            EXPECT_TRUE(hx::test::eventually([] { return desktop().windowTitles().empty(); }, 10000));
        }
        mMachine.stop();
    }

    fs::path allUsersFile() const { return mMachine.allUsersFile(); }
    fs::path secretsFile() const { return mMachine.secretsFile(); }
    fs::path remoteHostFile() const { return mMachine.remoteHostFile(); }
    static void set(fs::path const& file, char const* section, char const* key, std::string const& value)
    {
        client::test::RootServiceMachine::set(file, section, key, value);
    }
    static std::string get(fs::path const& file, char const* section, char const* key)
    {
        return client::test::RootServiceMachine::get(file, section, key);
    }
    std::string machineFiles() const { return mMachine.machineFiles(); }

    void startStage()
    {
        Words command = mMachine.environment();
        command.insert(command.begin(), "PATH=" + mPkexec.folder().string() + ":/usr/local/bin:/usr/bin:/bin");
        command.push_back(HX_RH_SETTINGS_STAGE);
        command.push_back("--log");
        mStage = desktop().start(command);
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("ready")) << "the settings stage did not start";
        mStage->take();
    }
    void stageDo(std::string const& command)
    {
        ASSERT_TRUE(mStage->send(command));
        ASSERT_TRUE(mStage->awaitLine("shown")) << command;
    }
    // The stage's lines until now that are no log lines.
    std::vector<std::string> said()
    {
        std::vector<std::string> lines;
        for (std::string const& line : mStage->take())
            if (line.rfind("log ", 0) != 0 && line != "shown")
                lines.push_back(line);
        return lines;
    }

    // What AT-SPI reads in the stage's window with this title once `ready` holds of it.
    static std::vector<AccessibleItem> read(
        std::string const& title, std::function<bool(std::vector<AccessibleItem> const&)> const& ready = {})
    {
        return hx::test::dialogItems(desktop(), cStageName, title, ready);
    }
    static std::vector<AccessibleItem> readShowing(std::string const& title, std::string const& shows)
    {
        return read(title, [&](auto const& items) {
            return std::any_of(items.begin(), items.end(), [&](auto const& i) { return i.name == shows; });
        });
    }
    static AccessibleItem find(
        std::vector<AccessibleItem> const& items, std::string const& role, std::string const& nameOrDescription)
    {
        return hx::test::itemNamedOrDescribed(items, role, nameOrDescription);
    }
    static std::string described(std::vector<AccessibleItem> const& items)
    {
        std::string lines;
        for (AccessibleItem const& item : items)
            lines += item.role + " \"" + item.name + "\" \"" + item.description + "\"\n";
        return lines;
    }
    static std::vector<std::string> labels(std::vector<AccessibleItem> const& items)
    {
        std::vector<std::string> found;
        for (AccessibleItem const& item : items)
            if (item.role == "label" && !item.name.empty())
                found.push_back(item.name);
        return found;
    }
    static void click(std::vector<AccessibleItem> const& items, std::string const& role, std::string const& name)
    {
        AccessibleItem const item = find(items, role, name);
        ASSERT_GT(item.width, 0) << role << " " << name << " among\n" << described(items);
        ASSERT_TRUE(desktop().click(item));
    }
    static void click(std::string const& title, std::string const& role, std::string const& name)
    {
        click(read(title), role, name);
    }
    // Clicks the field with this tool tip, empties it and types the text.
    static void typeInto(std::string const& role, std::string const& tip, std::string const& text)
    {
        ASSERT_NO_FATAL_FAILURE(click(cSettingsTitle, role, tip));
        ASSERT_TRUE(desktop().key("ctrl+a"));
        ASSERT_TRUE(desktop().type(text));
    }
    static bool gone(std::string const& title)
    {
        return hx::test::eventually([&] { return desktop().windowId(title).empty(); }, 10000);
    }
    // Shows the tab, once it shows `shows`.
    static void showTab(std::string const& tab, std::string const& shows)
    {
        ASSERT_NO_FATAL_FAILURE(click(cSettingsTitle, "page tab", tab));
        std::vector<AccessibleItem> const items = readShowing(cSettingsTitle, shows);
        ASSERT_GT(find(items, "check box", shows).width + find(items, "text", shows).width, 0) << described(items);
    }

    client::test::RootServiceMachine mMachine;
    hx::test::RecordingPkexec mPkexec;
    std::unique_ptr<hx::test::UiProgram> mStage;
};

constexpr char cAccessTip[] = "Geben Sie das Zugriffspasswort ein";
constexpr char cSettingsSwitch[] = "Einstellungspasswort aktivieren";

// Opened from the tray's menu at the screen's top, the dialog shows whole, its title bar on the
// screen (the text-fit check reads its frame with the items), and in front.
TEST_F(RH_SettingsScreen, FromTheTrayMenuItOpensWholeOnTheScreenAndInFront)
{
    stageDo("rh-from-menu");
    std::vector<AccessibleItem> const access = readShowing(cSettingsTitle, cSettingsSwitch);
    EXPECT_GT(find(access, "check box", cSettingsSwitch).width, 0) << described(access);
    std::string const dialog = desktop().awaitWindowId(cSettingsTitle);
    ASSERT_FALSE(dialog.empty());
    hx::test::expectInFront(desktop(), dialog, "the settings dialog");
    hx::test::expectTextsFit(desktop(), "the settings dialog from the tray's menu");
}

TEST_F(RH_SettingsScreen, PasswordsThatDifferAreRefusedWithTheirReasonAndStoreNothing)
{
    std::string const before = machineFiles();
    stageDo("rh");
    std::vector<AccessibleItem> const access = readShowing(cSettingsTitle, cSettingsSwitch);
    std::vector<AccessibleItem> fields;
    for (AccessibleItem const& item : access)
        if (item.role == "password text")
            fields.push_back(item);
    std::sort(fields.begin(), fields.end(), [](auto const& a, auto const& b) { return a.y < b.y; });
    // The access pair, then the settings pair.
    ASSERT_EQ(fields.size(), 4u) << described(access);
    ASSERT_EQ(fields[0].description, cAccessTip) << described(access);
    struct Case {
        char const* what;
        Words typed; // into the four fields, top to bottom
        bool settingsOn;
        char const* reason;
    };
    Case const cases[] = {
        { "the access password typed once", { "neu1", "", "", "" }, false,
            "Das Zugriffspasswort und das Bestätigungspasswort sind nicht identisch." },
        { "the settings pair differs", { "", "", "wache1", "wache2" }, true,
            "Das Einstellungspasswort und das Bestätigungspasswort sind nicht identisch." },
        { "both pairs differ", { "a1", "b1", "c1", "d1" }, true,
            "Zugriffs- und Einstellungspasswort stimmen nicht mit dem jeweiligen Bestätigungspasswort überein." },
        // Nobody could pass a settings password switched on with none stored.
        { "the settings password switched on, both fields empty", { "", "", "", "" }, true,
            "Geben Sie ein Einstellungspasswort ein, um es zu aktivieren." },
    };
    bool settingsOn = false;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.settingsOn != settingsOn) {
            ASSERT_NO_FATAL_FAILURE(click(cSettingsTitle, "check box", cSettingsSwitch));
            settingsOn = c.settingsOn;
        }
        for (size_t i = 0; i < fields.size(); ++i) {
            ASSERT_TRUE(desktop().click(fields[i]));
            ASSERT_TRUE(desktop().key("ctrl+a"));
            ASSERT_TRUE(desktop().key("BackSpace"));
            if (!c.typed[i].empty()) {
                ASSERT_TRUE(desktop().type(c.typed[i]));
            }
        }
        ASSERT_NO_FATAL_FAILURE(click(cSettingsTitle, "push button", "OK"));
        std::vector<AccessibleItem> const refused = read(cUnconfirmedTitle);
        Words const shown = labels(refused);
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.reason), shown.end()) << described(refused);
        ASSERT_NO_FATAL_FAILURE(click(refused, "push button", "OK"));
        EXPECT_TRUE(gone(cUnconfirmedTitle));
        EXPECT_FALSE(desktop().windowId(cSettingsTitle).empty()) << "the settings stay open";
        EXPECT_TRUE(desktop().windowId(cRestartTitle).empty()) << "no question";
    }
    // Nothing reached root's files, not even after a while.
    hx::test::sleepMs(1000);
    EXPECT_EQ(machineFiles(), before);
    EXPECT_TRUE(mPkexec.calls().empty());
    EXPECT_EQ(said(), Words {});
}

// Edits on all four tabs, the server among them.
class RH_SettingsEdited : public RH_SettingsScreen {
protected:
    void editAllTabs()
    {
        ASSERT_NO_FATAL_FAILURE(stageDo("rh"));
        readShowing(cSettingsTitle, cSettingsSwitch);
        ASSERT_NO_FATAL_FAILURE(click(cSettingsTitle, "check box", "Fernzugriff auf diesen Rezevi-Zara erlauben"));
        ASSERT_NO_FATAL_FAILURE(showTab("Verbindung", "Proxy manuell konfigurieren"));
        ASSERT_NO_FATAL_FAILURE(click(cSettingsTitle, "check box", "Proxy manuell konfigurieren"));
        ASSERT_NO_FATAL_FAILURE(typeInto("text", "Proxy-Server-Adresse", "127.0.0.1"));
        ASSERT_NO_FATAL_FAILURE(typeInto("text", "Proxy-Serverport", "3128"));
        ASSERT_NO_FATAL_FAILURE(showTab("Service", "Logausgabe in Datei aktivieren"));
        ASSERT_NO_FATAL_FAILURE(
            typeInto("text", "Geben Sie die Adresse eines tavolux Verbindungsservers ein", "gw.other.example"));
        ASSERT_NO_FATAL_FAILURE(showTab("Erweitert", "\"Druck\"-Taste erstellt Problembericht"));
        ASSERT_NO_FATAL_FAILURE(typeInto("text",
            "Geben Sie die Firmen-ID des Supporters ein, an den Ihre Support-Anfragen gesendet werden sollen",
            "F 111 222 333"));
        ASSERT_NO_FATAL_FAILURE(click(cSettingsTitle, "check box", "\"Druck\"-Taste erstellt Problembericht"));
        ASSERT_NO_FATAL_FAILURE(click(cSettingsTitle, "push button", "OK"));
    }
    // The question as read; answers it with `answer`.
    void answerRestart(std::string const& answer)
    {
        std::vector<AccessibleItem> const asked = read(cRestartTitle);
        Words const shown = labels(asked);
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](std::string const& text) {
            return text.find(
                       "Um die geänderten Einstellungen zu übernehmen, muss der Rezevi-Zara neu gestartet werden.")
                != std::string::npos;
        })) << described(asked);
        EXPECT_EQ(find(asked, "push button", "Ja").width > 0 && find(asked, "push button", "Nein").width > 0, true)
            << described(asked);
        ASSERT_NO_FATAL_FAILURE(click(asked, "push button", answer));
        EXPECT_TRUE(gone(cRestartTitle));
        EXPECT_TRUE(gone(cSettingsTitle)) << "the dialog closes with either answer";
    }
};

TEST_F(RH_SettingsEdited, NeinLeavesRootsFilesAsTheyWere)
{
    std::string const before = machineFiles();
    ASSERT_NO_FATAL_FAILURE(editAllTabs());
    ASSERT_NO_FATAL_FAILURE(answerRestart("Nein"));
    hx::test::sleepMs(1000);
    EXPECT_EQ(machineFiles(), before);
    EXPECT_TRUE(mPkexec.calls().empty());
    EXPECT_EQ(said(), Words {}) << "no reconnect either";
}

TEST_F(RH_SettingsEdited, JaStoresAllFourTabsThroughTheServiceThenStartsTheRestarter)
{
    ASSERT_NO_FATAL_FAILURE(editAllTabs());
    ASSERT_NO_FATAL_FAILURE(answerRestart("Ja"));
    // Written by root's service, each tab's values where they belong.
    EXPECT_TRUE(hx::test::eventually([&] {
        return get(remoteHostFile(), "remotehost", "usePrintKeyForSupportRequest") == "true\n";
    })) << machineFiles();
    EXPECT_EQ(get(remoteHostFile(), "remotehost", "allowRemoteAccess"), "false\n") << "Zugriff";
    std::string const proxy = get(secretsFile(), "General", "anonymous_network");
    EXPECT_NE(proxy.find("127.0.0.1"), std::string::npos) << "Verbindung: " << proxy;
    EXPECT_NE(proxy.find("3128"), std::string::npos) << "Verbindung: " << proxy;
    EXPECT_EQ(get(allUsersFile(), "General", "ServerAddress"), "https://gw.other.example:443/\n") << "Service";
    EXPECT_EQ(get(allUsersFile(), "remotehost", "preferedCompanyAccount"), "111222333\n") << "Erweitert";
    for (fs::path const& file : { remoteHostFile(), secretsFile() })
        EXPECT_EQ(hx::test::runTool({ "stat", "-c", "%u %a", file.string() }).out, "0 600\n") << file;
    EXPECT_EQ(hx::test::runTool({ "stat", "-c", "%u %a", allUsersFile().string() }).out, "0 644\n");

    // Then the restarter, elevated: systemd-run ... <the program> --StartMode AsServiceRestarter.
    ASSERT_TRUE(hx::test::eventually([&] { return !mPkexec.calls().empty(); }, 30000))
        << ::testing::PrintToString(mStage->pending());
    Words const call = mPkexec.calls().front();
    ASSERT_GE(call.size(), 5u) << ::testing::PrintToString(call);
    EXPECT_EQ(call[1], "systemd-run");
    EXPECT_EQ(Words(call.end() - 3, call.end()),
        (Words { fs::canonical(HX_RH_SETTINGS_STAGE).string(), "--StartMode", "AsServiceRestarter" }));
    EXPECT_EQ(mPkexec.calls().size(), 1u);
}

} // namespace
} // namespace rh_settings_screen
