// The customer module's settings and the proxy login as the test user meets them: read through
// AT-SPI, typed and clicked with xdotool, pictured against goldens, and what they stored read
// from the test user's own settings files.
#include "../SettingsStateTexts.h"
#include "DialogStage.h"

#include "domainmodel/impl/private/RemoteHostSettings.h"
#include "domainmodel/impl/private/SettingsPasswordGate.h"
#include "domainmodel/impl/private/SharedSettingsCalls.h"
#include "hx_test/CrossProcessLock.h"
#include "hx_test/DevServer.h"
#include "hx_test/LayerTimerRelease.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/Workers.h"
#include "network/ProxySettings.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/UI/SettingsTabConnection.h"
#include "presentation/XmlMessage.h"
#include "process/IPC_ServiceServer.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QSettings>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <pwd.h>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using application::test::desktop;
using application::test::DialogScreen;
namespace fs = std::filesystem;

constexpr char cSettingsTitle[] = "Einstellungen";
constexpr char cProxyTitle[] = "Anmeldedaten erforderlich";
constexpr char cStageName[] = "SettingsStage";

class SettingsScreen : public DialogScreen {
protected:
    // The stage finds no machine folder unless a case gives it one: whatever this computer holds
    // in its own stays out of the case.
    SettingsScreen() { mStageEnvironment = { "HX_SHARED_DATA_DIR=" + mNoMachineFolder.path().string() }; }
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_SETTINGS_STAGE));
        ASSERT_TRUE(desktop().lend(mOpener.folder()));
        startSettingsStage();
    }
    // A stage of its own, in place of the one the case had, with the environment and the
    // arguments the fixture gives it.
    void startSettingsStage()
    {
        if (mStage != nullptr) {
            mStage.reset();
            ASSERT_TRUE(hx::test::eventually([] { return desktop().windowTitles().empty(); }, 10000));
        }
        mEarly.clear();
        std::vector<std::string> command = mStageEnvironment;
        command.push_back(HX_SETTINGS_STAGE);
        command.insert(command.end(), mStageArguments.begin(), mStageArguments.end());
        mStage = desktop().start(command);
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("ready")) << "the settings stage did not start";
        mStage->take();
    }
    void TearDown() override
    {
        DialogScreen::TearDown();
        // The next case starts from settings of its own.
        desktop().run({ "rm", "-rf", configHome() + "/Tavolux", dataHome() + "/Tavolux" });
    }

    static std::string environmentValue(std::string const& name)
    {
        for (std::string const& entry : desktop().environment())
            if (entry.rfind(name + "=", 0) == 0)
                return entry.substr(name.size() + 1);
        return {};
    }
    static std::string configHome() { return environmentValue("XDG_CONFIG_HOME"); }
    static std::string dataHome() { return environmentValue("XDG_DATA_HOME"); }
    static fs::path userFile() { return fs::path(configHome()) / "Tavolux" / "SettingsStage.ini"; }
    static fs::path ownAllUsersFile() { return fs::path(dataHome()) / "Tavolux" / "vorna.ini"; }
    // A value as the settings library reads it back (the file holds it with the INI's escapes).
    static std::string settingsValue(fs::path const& file, char const* key)
    {
        QSettings const store(QString::fromStdString(file.string()), QSettings::IniFormat);
        return store.value(QLatin1String(key)).toString().toStdString();
    }

    // What AT-SPI reads in the stage's window with this title once `ready` holds of it.
    static std::vector<hx::test::AccessibleItem> readStage(
        std::string const& title, std::function<bool(std::vector<hx::test::AccessibleItem> const&)> const& ready = {})
    {
        return hx::test::dialogItems(desktop(), cStageName, title, ready);
    }
    static hx::test::AccessibleItem find(std::vector<hx::test::AccessibleItem> const& items, std::string const& role,
        std::string const& nameOrDescription)
    {
        return hx::test::itemNamedOrDescribed(items, role, nameOrDescription);
    }
    void clickItem(std::string const& title, std::string const& role, std::string const& name)
    {
        auto const items = readStage(title);
        hx::test::AccessibleItem const item = find(items, role, name);
        ASSERT_GT(item.width, 0) << role << " " << name << " among\n" << described(items);
        ASSERT_TRUE(desktop().click(item));
    }
    void typeIntoField(std::string const& title, std::string const& description, std::string const& text)
    {
        clickItem(title, "text", description);
        ASSERT_TRUE(desktop().type(text));
    }
    void stageDo(std::string const& command)
    {
        ASSERT_TRUE(mStage->send(command));
        ASSERT_TRUE(mStage->awaitLine("shown")) << command;
        std::vector<std::string> lines = mStage->take();
        lines.erase(std::find(lines.begin(), lines.end(), "shown"));
        mEarly.insert(mEarly.end(), lines.begin(), lines.end());
    }

    // The window's picture, taken once it settled.
    QImage shot(std::string const& title, std::string const& name)
    {
        std::string const id = window(title);
        fs::path const png = hx::test::keptScreensFolder() / (name + ".sample.png");
        fs::create_directories(png.parent_path());
        desktop().parkPointer();
        EXPECT_TRUE(hx::test::settledShot(desktop(), id, png)) << name;
        return QImage(QString::fromStdString(png.string()));
    }
    // The pixels of exactly this colour within the item's rectangle (screen coordinates made the
    // window's by `origin`), and their middle.
    static int pixelsOf(QImage const& picture, QRect const& area, QRgb colour, QPoint* middle = nullptr)
    {
        int count = 0;
        long sumX = 0, sumY = 0;
        for (int y = std::max(0, area.top()); y <= std::min(picture.height() - 1, area.bottom()); ++y)
            for (int x = std::max(0, area.left()); x <= std::min(picture.width() - 1, area.right()); ++x)
                if ((picture.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                    ++count;
                    sumX += x;
                    sumY += y;
                }
        if (middle && count > 0)
            *middle = QPoint(int(sumX / count), int(sumY / count));
        return count;
    }
    // The window's top left corner on the screen, from its dialog item.
    static QPoint origin(std::vector<hx::test::AccessibleItem> const& items)
    {
        for (hx::test::AccessibleItem const& item : items)
            if (item.role == "dialog" || item.role == "frame")
                return QPoint(item.x, item.y);
        return {};
    }

    hx::test::RecordingXdgOpen mOpener;
    hx::test::TempDir mNoMachineFolder { "/tmp" };
    // "NAME=value" words set for the stage, and its arguments.
    std::vector<std::string> mStageEnvironment;
    std::vector<std::string> mStageArguments;
};

TEST_F(SettingsScreen, TheCustomerSettingsReadAsTheyShouldAndLookAsTheirGoldens)
{
    stageDo("adhoc");
    auto const items = readStage(cSettingsTitle);
    std::vector<std::string> tabs;
    for (auto const& item : items)
        if (item.role == "page tab") {
            tabs.push_back(item.name);
            EXPECT_EQ(item.description, item.name) << "the title is the tab's tip";
        }
    EXPECT_EQ(tabs, (std::vector<std::string> { "Verbindung", "Service" })) << described(items);
    std::vector<std::string> const buttons = texts(items, "push button");
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), "Übernehmen"), buttons.end()) << described(items);
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), "OK"), buttons.end()) << described(items);
    EXPECT_GT(find(items, "check box", "Proxy manuell konfigurieren").width, 0) << described(items);
    EXPECT_EQ(find(items, "check box", "Proxy manuell konfigurieren").description,
        "Ist diese Auswahl aktiv, kann ein Server angegeben werden");
    // The browser's list as a screen reader finds it, folded or not: its 16 names in their order.
    std::vector<std::string> agents;
    for (hx::test::AccessibleItem const& item : desktop().accessible(cStageName))
        if (item.window == cSettingsTitle && item.role == "list item")
            agents.push_back(item.name);
    std::vector<std::string> offered;
    for (auto const& [name, agent] : SettingsTabConnection::userAgents())
        offered.push_back(name);
    EXPECT_EQ(offered.size(), 16u);
    EXPECT_EQ(agents, offered);
    expectGolden(cSettingsTitle, "settings_connection");

    // The selected tab in orange, the link in the state text in #ffaa00 next to the offline picture.
    stageDo("state\t3\t100236");
    auto const withLink = readStage(cSettingsTitle, [](auto const& read) {
        return std::any_of(
            read.begin(), read.end(), [](auto const& i) { return i.name.find("hier") != std::string::npos; });
    });
    QImage const picture = shot(cSettingsTitle, "settings_state");
    QPoint const corner = origin(withLink);
    hx::test::AccessibleItem const tab = find(withLink, "page tab", "Verbindung");
    EXPECT_GT(
        pixelsOf(picture, QRect(tab.x - corner.x(), tab.y - corner.y(), tab.width, tab.height), qRgb(255, 170, 0)),
        tab.width * tab.height / 2)
        << "the selected tab is orange";
    hx::test::AccessibleItem stateText;
    for (auto const& item : withLink)
        if (item.role == "label" && item.name.find("Proxy-Server") != std::string::npos)
            stateText = item;
    ASSERT_GT(stateText.width, 0) << described(withLink);
    EXPECT_GT(
        pixelsOf(picture, QRect(stateText.x - corner.x(), stateText.y - corner.y(), stateText.width, stateText.height),
            qRgb(0xff, 0xaa, 0x00)),
        5)
        << "the link \"hier\" in #ffaa00";

    clickItem(cSettingsTitle, "page tab", "Service");
    readStage(cSettingsTitle, [](auto const& read) {
        return std::any_of(
            read.begin(), read.end(), [](auto const& i) { return i.name == "Logausgabe in Datei aktivieren"; });
    });
    expectGolden(cSettingsTitle, "settings_service");
}

// What a screen reader reads of a state text: the words of its links without their markup.
std::string readAloud(char const* text)
{
    static std::regex const markup("<[^>]*>");
    return std::regex_replace(std::string(text), markup, "");
}

// The flat colour that fills each state picture.
QRgb pictureColour(std::string const& picture)
{
    if (picture == "status_online")
        return qRgb(0xa1, 0xcf, 0x00);
    if (picture == "status_busy")
        return qRgb(0xf0, 0xaa, 0x00);
    return qRgb(0x9a, 0x98, 0x98);
}

// A tab of the settings with a state table, and the text each state reads as there.
struct StateTab {
    char const* name;
    char const* application::test::StateCase::*text;
};

// One case a tab: each reads every state, and both in one case took 40 s on a loaded machine.
class SettingsStateTab : public SettingsScreen, public ::testing::WithParamInterface<StateTab> { };

// Every row of the tab's state table as a screen reader reads it, with the state's picture beside
// the text and its link, where it has one, in #ffaa00.
TEST_P(SettingsStateTab, ReadsEveryStateInItsOwnWordsBesideItsPicture)
{
    using application::test::StateCase;
    StateTab const tab = GetParam();
    // A dialog of its own for each tab: a tab keeps the text of an error shown offline while connecting.
    stageDo("adhoc");
    clickItem(cSettingsTitle, "page tab", tab.name);
    for (StateCase const& c : application::test::cStateCases) {
        SCOPED_TRACE(c.error);
        stageDo("state\t" + std::to_string(int(c.state)) + "\t" + std::to_string(unsigned(c.error)));
        std::string const expected = readAloud(c.*tab.text);
        auto const items = readStage(cSettingsTitle, [&](auto const& read) {
            return std::any_of(
                read.begin(), read.end(), [&](auto const& i) { return i.role == "label" && i.name == expected; });
        });
        hx::test::AccessibleItem const text = find(items, "label", expected);
        ASSERT_GT(text.width, 0) << expected << "\namong\n" << described(items);
        QImage const picture = shot(cSettingsTitle, std::string("settings_state_") + tab.name);
        QPoint const corner = origin(items);
        QRect const row(text.x - corner.x(), text.y - corner.y(), text.width, text.height);
        int const link = pixelsOf(picture, row, qRgb(0xff, 0xaa, 0x00));
        if (std::string(c.*tab.text).find("<a ") != std::string::npos)
            EXPECT_GT(link, 5) << "the link in #ffaa00";
        else
            EXPECT_EQ(link, 0) << "no link";
        // The picture stands left of the text on its row.
        QRect const beside(row.left() - 32, row.top(), 32, row.height());
        for (char const* name : { "status_offline", "status_online", "status_busy" }) {
            int const drawn = pixelsOf(picture, beside, pictureColour(name));
            if (c.picture == std::string(name))
                EXPECT_GT(drawn, 30) << name;
            else
                EXPECT_EQ(drawn, 0) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothTabs, SettingsStateTab,
    ::testing::Values(StateTab { "Verbindung", &application::test::StateCase::connectionText },
        StateTab { "Service", &application::test::StateCase::serviceText }),
    [](::testing::TestParamInfo<StateTab> const& info) { return std::string(info.param.name); });

TEST_F(SettingsScreen, AManualProxyIsStoredAsXmlAndOkWithoutAChangeReconnectsNothing)
{
    stageDo("adhoc");
    clickItem(cSettingsTitle, "check box", "Proxy manuell konfigurieren");
    typeIntoField(cSettingsTitle, "Proxy-Server-Adresse", "127.0.0.1");
    typeIntoField(cSettingsTitle, "Proxy-Serverport", "3128");
    clickItem(cSettingsTitle, "push button", "OK");
    EXPECT_TRUE(gone(cSettingsTitle));
    EXPECT_EQ(answers(), (std::vector<std::string> { "reconnect", "reconnect" }));
    std::string const xml = settingsValue(userFile(), "network");
    ASSERT_NE(xml.find("127.0.0.1"), std::string::npos) << xml;
    ASSERT_NE(xml.find("3128"), std::string::npos) << xml;
    hx::test::ToolRun how;
    how.input = xml;
    EXPECT_EQ(hx::test::runTool({ "xmllint", "--noout", "-" }, how).status, 0) << xml;
    EXPECT_EQ(hx::test::modeOf(userFile()), 0600u);

    stageDo("adhoc");
    clickItem(cSettingsTitle, "push button", "OK");
    EXPECT_TRUE(gone(cSettingsTitle));
    EXPECT_EQ(answers(), std::vector<std::string> {});
}

// The proxy login that the stage's settings hold now.
::service::ProxySettings storedProxy(std::string const& xml)
{
    ::service::ProxySettings record;
    sl::XmlMessage message;
    message.Initialize(xml.c_str(), hx::mem::MemoryAtomList());
    record.deserialize(message);
    return record;
}

class ProxyLoginScreen : public SettingsScreen {
protected:
    // Opens the customer settings with the proxy refusing the login, and the login by "hier".
    void openLoginByHier()
    {
        stageDo("usedProxy\t127.0.0.1\t3128");
        stageDo("adhoc");
        stageDo("state\t3\t100236");
        clickHier();
    }
    // Clicks the link "hier" in the state text once the text offers it.
    void clickHier()
    {
        auto const items = readStage(cSettingsTitle, [](auto const& read) {
            return std::any_of(
                read.begin(), read.end(), [](auto const& i) { return i.name.find("hier") != std::string::npos; });
        });
        QImage const picture = shot(cSettingsTitle, "settings_link");
        QPoint const corner = origin(items);
        hx::test::AccessibleItem stateText;
        for (auto const& item : items)
            if (item.role == "label" && item.name.find("Proxy-Server") != std::string::npos)
                stateText = item;
        QPoint link;
        ASSERT_GT(pixelsOf(picture,
                      QRect(stateText.x - corner.x(), stateText.y - corner.y(), stateText.width, stateText.height),
                      qRgb(0xff, 0xaa, 0x00), &link),
            0)
            << described(items);
        ASSERT_TRUE(desktop().click(corner.x() + link.x(), corner.y() + link.y()));
    }
    // The login window's fields, top to bottom.
    static std::vector<hx::test::AccessibleItem> fields(std::vector<hx::test::AccessibleItem> const& items)
    {
        std::vector<hx::test::AccessibleItem> found;
        for (auto const& item : items)
            if (item.role == "text" || item.role == "password text")
                found.push_back(item);
        std::sort(found.begin(), found.end(), [](auto const& a, auto const& b) { return a.y < b.y; });
        return found;
    }
    void typeLogin(std::string const& user, std::string const& password)
    {
        // The password's letters on keys of their own: xdotool's passing remapping of a missing
        // letter races with the program's reading of the keyboard map.
        ASSERT_EQ(desktop()
                      .run({ "xmodmap", "-e", "keycode 247 = adiaeresis", "-e", "keycode 248 = odiaeresis", "-e",
                          "keycode 249 = EuroSign" })
                      .status,
            0);
        // On a busy desktop a click may come before the window has settled, or the keys before the
        // new keyboard map has reached the program. The password field reads back empty: the map
        // is proved by those letters typed into the user field first, and a password that went
        // into the user field shows there.
        std::string const remapped = "\xc3\xa4\xc3\xb6\xe2\x82\xac";
        std::vector<hx::test::AccessibleItem> inputs;
        auto userFieldReads = [&](std::string const& text) {
            return hx::test::eventually(
                [&] {
                    inputs = fields(readStage(cProxyTitle));
                    return inputs.size() == 2 && inputs[0].text == text;
                },
                3000);
        };
        for (int attempt = 0; attempt < 5; ++attempt) {
            inputs = fields(readStage(cProxyTitle));
            ASSERT_EQ(inputs.size(), 2u) << "user and password, no domain:\n" << described(inputs);
            ASSERT_TRUE(desktop().click(inputs[0]));
            ASSERT_TRUE(desktop().key("ctrl+a"));
            ASSERT_TRUE(desktop().type(remapped));
            if (!userFieldReads(remapped))
                continue;
            ASSERT_TRUE(desktop().key("ctrl+a"));
            ASSERT_TRUE(desktop().type(user));
            if (!userFieldReads(user))
                continue;
            ASSERT_TRUE(desktop().click(inputs[1]));
            ASSERT_TRUE(desktop().key("ctrl+a"));
            ASSERT_TRUE(desktop().type(password));
            // The last letter typed has arrived where it went once the stage answers a command.
            stageDo("state\t3\t100236");
            if (userFieldReads(user))
                return;
        }
        FAIL() << "the login did not read back as typed:\n" << described(inputs);
    }
    static std::string network() { return settingsValue(userFile(), "network"); }
};

constexpr char cProxyUser[] = "j.doe@corp.example";
constexpr char cProxyPassword[] = "Pä$$wört-€";

TEST_F(ProxyLoginScreen, HierOpensTheLoginWhichStaysTheUsersAndSurvivesALaterOk)
{
    openLoginByHier();
    auto const login = readStage(cProxyTitle);
    std::vector<std::string> const labels = texts(login, "label");
    EXPECT_NE(std::find(labels.begin(), labels.end(),
                  "Der Proxy-Server 127.0.0.1:3128 benötigt einen Benutzernamen und ein Kennwort."),
        labels.end())
        << described(login);
    typeLogin(cProxyUser, cProxyPassword);
    clickItem(cProxyTitle, "push button", "Ok");
    EXPECT_TRUE(gone(cProxyTitle));
    EXPECT_EQ(answers(), std::vector<std::string> { "reconnect" });
    ::service::ProxySettings const stored = storedProxy(network());
    EXPECT_EQ(stored.mLogin.mUser, cProxyUser);
    EXPECT_EQ(stored.mLogin.mPassword, cProxyPassword);
    EXPECT_EQ(hx::test::modeOf(userFile()), 0600u);
    EXPECT_FALSE(fs::exists(fs::path(dataHome()) / "Tavolux" / "vorna-secrets.ini")
        && desktop()
                .run({ "crudini", "--get", (fs::path(dataHome()) / "Tavolux" / "vorna-secrets.ini").string(), "General",
                    "shared_login" })
                .status
            == 0)
        << "for this user only";
    // Every file of the test user's that others may read holds no part of the record.
    std::string const scrambled = network();
    std::string const everyone
        = desktop().run({ "find", configHome(), dataHome(), "-type", "f", "-perm", "-0004" }).out;
    std::istringstream files(everyone);
    for (std::string file; std::getline(files, file);)
        EXPECT_EQ(hx::test::readFile(file).find(stored.mLogin.mUser), std::string::npos) << file;

    // The connection tab, still open, writes its record back with that login.
    clickItem(cSettingsTitle, "check box", "Offroad-Modus");
    clickItem(cSettingsTitle, "push button", "OK");
    EXPECT_TRUE(gone(cSettingsTitle));
    ::service::ProxySettings const after = storedProxy(network());
    EXPECT_TRUE(after.mBehaviour.mOffroad);
    EXPECT_EQ(after.mLogin.mUser, cProxyUser);
    EXPECT_EQ(after.mLogin.mPassword, cProxyPassword);
}

TEST_F(ProxyLoginScreen, ForAllUsersWithoutAMachineFolderLandsInTheUsersOwnCopy)
{
    openLoginByHier();
    typeLogin(cProxyUser, cProxyPassword);
    clickItem(cProxyTitle, "check box", "für alle Benutzer verwenden");
    clickItem(cProxyTitle, "push button", "Ok");
    EXPECT_TRUE(gone(cProxyTitle));
    fs::path const secrets = fs::path(dataHome()) / "Tavolux" / "vorna-secrets.ini";
    std::string const shared = settingsValue(secrets, "shared_login");
    EXPECT_EQ(storedProxy(shared).mLogin.mUser, cProxyUser) << shared;
    EXPECT_EQ(storedProxy(shared).mLogin.mPassword, cProxyPassword);
    EXPECT_EQ(hx::test::modeOf(secrets), 0600u);
    EXPECT_EQ(hx::test::readFile(ownAllUsersFile()).find("shared_login"), std::string::npos);
}

TEST_F(ProxyLoginScreen, TheConnectionSettingsOpenFromTheLoginOnTheirFirstPage)
{
    openLoginByHier();
    clickItem(cProxyTitle, "push button", "Verbindungseinstellungen öffnen");
    // Two windows "Einstellungen" now: the new one is the stage's last.
    auto const items = readStage(cSettingsTitle, [](auto const& read) {
        return std::count_if(read.begin(), read.end(), [](auto const& i) { return i.role == "page tab"; }) >= 4;
    });
    std::vector<hx::test::AccessibleItem> tabs;
    for (auto const& item : items)
        if (item.role == "page tab")
            tabs.push_back(item);
    ASSERT_EQ(tabs.size(), 4u) << described(items);
    // Both windows show their "Verbindung" page.
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                  [](auto const& i) { return i.role == "check box" && i.name == "Proxy manuell konfigurieren"; }),
        2)
        << described(items);
    EXPECT_EQ(answers(), std::vector<std::string> {});
}

// The stage's desired connection is the program's own, to the stand-in's gateway on an address of
// its own, where the gateway's tunnel answers on 443 and its sshd on a port nobody reaches directly:
// every connection goes through a tunnel, with a proxy through squid, which asks for a login.
class SquidProxyScreen : public ProxyLoginScreen {
protected:
    void SetUp() override
    {
        HX_UI_READY(::geteuid() == 0 ? "" : "the gateway's ports 80 and 443 and the test user need root");
        HX_UI_READY(desktop().problem());
        ASSERT_TRUE(mServer.started()) << mServer.startOutput();
        ASSERT_TRUE(mSquid.ready());
        // The gateway's files as the test user's own: its client key and the gateway's host key,
        // also for the tunnel's entry on 127.0.0.1, owner-only.
        fs::copy_file(mServer["SSH_KEY"], mFiles.path() / "client_key");
        fs::copy_file(mServer["CA"], mFiles.path() / "ca.pem");
        std::string const known = hx::test::readFile(mServer["KNOWN_HOSTS"]);
        hx::test::writeFile(mFiles.path() / "known_hosts",
            "[" + mHost + "]:" + mServer["SSH_PORT"] + ",[127.0.0.1]:*" + known.substr(known.find(' ')));
        for (char const* name : { "client_key", "known_hosts" })
            fs::permissions(mFiles.path() / name, fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_TRUE(desktop().lend(mFiles.path()));
        std::string const allUsers = ownAllUsersFile().string();
        ASSERT_EQ(desktop().run({ "mkdir", "-p", ownAllUsersFile().parent_path().string() }).status, 0);
        std::pair<std::string, std::string> const values[] = {
            { "ServerAddress",
                "https://" + mServer["SSH_USER"] + "@" + mHost + ":" + std::to_string(hx::test::freePort()) },
            { "gatewayClientKeyFile", (mFiles.path() / "client_key").string() },
            { "gatewayHostKeyFile", (mFiles.path() / "known_hosts").string() },
            { "gatewayTunnelCAFile", (mFiles.path() / "ca.pem").string() },
        };
        for (auto const& [key, value] : values)
            ASSERT_EQ(desktop().run({ "crudini", "--set", allUsers, "General", key, value }).status, 0) << key;
        mStageEnvironment.push_back("HX_STAGE_ALIVE=http://" + mServer["WEB"] + "/alive/check.json");
        mStageEnvironment.push_back("HX_STAGE_CA=" + (mFiles.path() / "ca.pem").string());
        mStageEnvironment.push_back("HX_STAGE_PROGRAM_DIR=" HX_PROGRAM_DIR);
        mStageArguments = { "--log" };
        ProxyLoginScreen::SetUp();
    }

    // The logins the gateway's sshd accepted until now.
    size_t accepted() const
    {
        return hx::test::occurrences(
            hx::test::readFile(fs::path(mServer["SSH_KEY"]).parent_path() / "sshd.log"), "Accepted publickey");
    }

    static std::string loopbackHost()
    {
        std::random_device seed;
        std::uniform_int_distribution<int> part(1, 254);
        return "127." + std::to_string(part(seed)) + "." + std::to_string(part(seed)) + "."
            + std::to_string(part(seed));
    }

    std::string mHost = loopbackHost();
    hx::test::DevServer mServer { { { "DEVSERVER_HOST", mHost }, { "DEVSERVER_HTTP_PORT", "80" },
        { "DEVSERVER_HTTPS_PORT", "443" } } };
    hx::test::Squid mSquid { {}, cProxyUser, cProxyPassword };
    // The tunnel's local ports start at fixed numbers: one such test at a time on this machine.
    hx::test::CrossProcessLock mPorts { "ssh-tunnel-ports" };
    hx::test::TempDir mFiles { "/tmp" };
};

TEST_F(SquidProxyScreen, AManualProxyIsStoredAndTheLoginTypedByHierConnectsThroughSquid)
{
    ASSERT_TRUE(hx::test::eventually([&] { return accepted() == 1; }, 60000))
        << "the first connection, without a proxy\n"
        << ::testing::PrintToString(mStage->take());
    std::string const port = std::to_string(mSquid.port());
    stageDo("adhoc");
    clickItem(cSettingsTitle, "check box", "Proxy manuell konfigurieren");
    typeIntoField(cSettingsTitle, "Proxy-Server-Adresse", "127.0.0.1");
    typeIntoField(cSettingsTitle, "Proxy-Serverport", port);
    clickItem(cSettingsTitle, "push button", "OK");
    EXPECT_TRUE(gone(cSettingsTitle));
    std::string const xml = network();
    EXPECT_NE(xml.find("127.0.0.1"), std::string::npos) << xml;
    EXPECT_NE(xml.find(port), std::string::npos) << xml;
    hx::test::ToolRun how;
    how.input = xml;
    EXPECT_EQ(hx::test::runTool({ "xmllint", "--noout", "-" }, how).status, 0) << xml;
    EXPECT_EQ(desktop().run({ "stat", "-c", "%a", userFile().string() }).out, "600\n");

    // The new connection goes to squid, which wants a login; the connection tab offers to give it.
    EXPECT_TRUE(
        hx::test::eventually([&] { return mSquid.accessLog().find("TCP_DENIED/407") != std::string::npos; }, 60000))
        << mSquid.accessLog();
    std::string const asking
        = "Die Login-Daten für den Proxy-Server sind nicht korrekt! Bitte geben Sie die Daten hier ein!";
    stageDo("adhoc");
    auto const offered = readStage(cSettingsTitle, [&](auto const& read) {
        return std::any_of(read.begin(), read.end(), [&](auto const& i) { return i.name == asking; });
    });
    EXPECT_GT(find(offered, "label", asking).width, 0) << described(offered);

    // "OK" without a change: no new attempt reaches squid or the gateway.
    std::string const requests = mSquid.accessLog();
    clickItem(cSettingsTitle, "push button", "OK");
    EXPECT_TRUE(gone(cSettingsTitle));
    hx::test::sleepMs(5000);
    EXPECT_EQ(mSquid.accessLog(), requests);
    EXPECT_EQ(accepted(), 1u);

    // "hier" names the proxy that refused.
    stageDo("adhoc");
    clickHier();
    auto const login = readStage(cProxyTitle);
    std::vector<std::string> const labels = texts(login, "label");
    EXPECT_NE(std::find(labels.begin(), labels.end(),
                  "Der Proxy-Server 127.0.0.1:" + port + " benötigt einen Benutzernamen und ein Kennwort."),
        labels.end())
        << described(login);
    EXPECT_EQ(fields(login).size(), 2u) << described(login);

    // The typed login brings the connection up through squid, which logs it under that user.
    typeLogin(cProxyUser, cProxyPassword);
    clickItem(cProxyTitle, "push button", "Ok");
    EXPECT_TRUE(gone(cProxyTitle));
    EXPECT_TRUE(hx::test::eventually([&] { return accepted() == 2; }, 60000))
        << mSquid.accessLog() << ::testing::PrintToString(mStage->take());
    std::string const log = mSquid.accessLog();
    std::string const through = log.substr(log.rfind("TCP_DENIED/407") + 1);
    EXPECT_NE(through.find(std::string(" ") + cProxyUser + " "), std::string::npos) << log;
    EXPECT_EQ(storedProxy(network()).mLogin.mUser, cProxyUser);
}

// An error as log lines name it.
std::string loggedError(hx::ErrorID error)
{
    std::ostringstream text;
    text << error;
    return text.str();
}

// The machine's folder in use: the stage, as the test user, reads the machine's settings there and
// writes them only through root's service, which answers here, in this process run as root, on a
// socket in a runtime folder of the test's.
class MachineProxyLoginScreen : public ProxyLoginScreen {
protected:
    MachineProxyLoginScreen()
    {
        fs::permissions(mMachineTemp.path(), fs::perms(0755));
        fs::create_directories(machine() / "Tavolux");
        fs::create_directories(runtime());
        for (fs::path const& folder : { machine(), machine() / "Tavolux", runtime() })
            fs::permissions(folder, fs::perms(0755));
        mStageEnvironment = { "HX_SHARED_DATA_DIR=" + machine().string(), "HX_RUNTIME_DIR=" + runtime().string() };
        mStageArguments = { "--log" };
    }
    void SetUp() override
    {
        HX_UI_READY(::geteuid() == 0 ? "" : "root's service and the test user need root");
        QCoreApplication::setOrganizationName("Tavolux");
        QCoreApplication::setApplicationName("SettingsService");
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(machine().string()));
        hx::test::runOn(mServiceThread, [&] {
            mServices = std::make_unique<::service::ServiceRepository>();
            mServices->registerType<::service::IPC_ServiceServer>();
            auto const server = mServices->instance<::service::IPC_ServiceServer>();
            ASSERT_TRUE(server->isListening());
            mRemoteHost = application::dm::RemoteHostSettings::createWithoutIPC_Support();
            application::dm::SharedSettings::serve(
                *server, mRemoteHost, std::make_shared<application::dm::SettingsPasswordGate>(mRemoteHost));
        });
        ProxyLoginScreen::SetUp();
    }
    void TearDown() override
    {
        ProxyLoginScreen::TearDown();
        stopService();
    }

    void stopService()
    {
        hx::test::runOn(mServiceThread, [&] {
            mRemoteHost = nullptr;
            if (mServices)
                mServices->shutdownServices();
            mServices.reset();
        });
    }
    void requestSettingsPassword(bool requested)
    {
        hx::test::runOn(mServiceThread, [&] {
            mRemoteHost->setValue("remotehost/settingsPasswordRequested", requested);
            mRemoteHost->setValue(application::dm::RemoteHostSettings::cSettingsPasswordKey, QString("s3cret"));
        });
    }
    // The stage's log lines holding `part` until now, after those it wrote before.
    size_t stageLogLines(std::string const& part)
    {
        std::vector<std::string> lines;
        lines.swap(mEarly);
        for (std::string const& line : mStage->take())
            lines.push_back(line);
        for (std::string const& line : lines)
            if (line.rfind("log ", 0) == 0)
                mStageLog.push_back(line);
            else
                mEarly.push_back(line);
        return size_t(std::count_if(mStageLog.begin(), mStageLog.end(),
            [&](std::string const& line) { return line.find(part) != std::string::npos; }));
    }

    fs::path machine() const { return mMachineTemp.path() / "machine"; }
    fs::path runtime() const { return mMachineTemp.path() / "run"; }
    fs::path allUsersFile() const { return machine() / "Tavolux" / "vorna.ini"; }
    fs::path secretsFile() const { return machine() / "Tavolux" / "vorna-secrets.ini"; }

    hx::test::TempDir mMachineTemp { "/tmp" };
    hx::test::ScopedEnv mRuntimeDir { "HX_RUNTIME_DIR", (mMachineTemp.path() / "run").string().c_str() };
    hx::test::Worker mServiceThread;
    std::unique_ptr<::service::ServiceRepository> mServices;
    SmartPtr<application::dm::RemoteHostSettings> mRemoteHost;
    std::vector<std::string> mStageLog;
};

// One way of saving the login for all users: who sits at the console, whether the settings
// password is asked for, whether the service runs, and what becomes of the machine's copy.
struct MachineLoginCase {
    char const* name;
    bool consoleIsTheTester;
    bool passwordRequested;
    bool serviceRuns;
    bool lands;
    // Lines of the service's refusals, one for each of the dialog's two writes, and the error with
    // which the stage logs each write it could not make.
    size_t serviceRefusals;
    hx::ErrorID error;
};

// A case of its own for each way: the four in one took 39 s on a loaded machine.
class MachineProxyLogin : public MachineProxyLoginScreen, public ::testing::WithParamInterface<MachineLoginCase> { };

// "für alle Benutzer verwenden" reaches the machine's owner-only secrets only through the service,
// from the console's user, without a settings password asked for; every other way leaves the
// machine's files as they were, each refused write logged once, and the login stays this user's.
TEST_P(MachineProxyLogin, ForAllUsersGoesThroughTheServiceOrChangesNothing)
{
    passwd const* tester = ::getpwnam("nobody");
    ASSERT_NE(tester, nullptr);
    MachineLoginCase const& c = GetParam();
    std::string const consoleUid = c.consoleIsTheTester ? std::to_string(tester->pw_uid) : "4242";
    std::string const error = c.lands ? std::string() : loggedError(c.error);
    ::service::ProxySettings old;
    old.mAddr.mHost = "127.0.0.1";
    old.mAddr.mPort = 3128;
    old.mLogin.mUser = "old.user";
    old.mLogin.mPassword = "old-pass";
    sl::XmlMessage message;
    old.serialize(message);
    std::string oldXml;
    message.GetBinaryPackage()->mXmlPart.peek(oldXml);

    hx::test::LogCapture capture;
    // The machine's files as an installation left them: the address for all, an older shared login.
    application::dm::SharedSettings::writeValues(
        { { "ServerAddress", "https://old.example:443" }, { "shared_login", oldXml }, { "anonymous_network", "" } });
    std::string const allUsersBefore = hx::test::readFile(allUsersFile());
    std::string const secretsBefore = hx::test::readFile(secretsFile());
    hx::test::ScopedEnv console("HX_CONSOLE_UID", consoleUid.c_str());
    requestSettingsPassword(c.passwordRequested);
    if (!c.serviceRuns)
        stopService();
    startSettingsStage();
    mStageLog.clear();

    std::string const serviceLog = hx::test::LogCapture::loggedBy([&] {
        openLoginByHier();
        typeLogin(cProxyUser, cProxyPassword);
        clickItem(cProxyTitle, "check box", "für alle Benutzer verwenden");
        clickItem(cProxyTitle, "push button", "Ok");
        EXPECT_TRUE(gone(cProxyTitle));
        // Both writes of the dialog answered (the shared login and the user's own record): the
        // settings password's check is a slow key derivation, slower still on a busy machine.
        if (c.lands) {
            EXPECT_TRUE(hx::test::eventually(
                [&] {
                    return storedProxy(settingsValue(secretsFile(), "shared_login")).mLogin.mUser == cProxyUser
                        && storedProxy(settingsValue(secretsFile(), "anonymous_network")).mLogin.mUser == cProxyUser;
                },
                60000));
        } else {
            EXPECT_TRUE(hx::test::eventually([&] { return stageLogLines("the service did not write") == 2; }, 60000))
                << ::testing::PrintToString(mStageLog);
            EXPECT_TRUE(hx::test::LogCapture::waitForLine("[SharedSettings] refused", 20000, c.serviceRefusals));
        }
        // Time for a second line, were one written.
        hx::test::sleepMs(500);
    });

    // The stage logged each write it could not make once, with the error it met.
    EXPECT_EQ(
        stageLogLines("the service did not write 'shared_login', the old value stays: " + error), c.lands ? 0u : 1u)
        << ::testing::PrintToString(mStageLog);
    EXPECT_EQ(stageLogLines("the service did not write"), c.lands ? 0u : 2u) << ::testing::PrintToString(mStageLog);
    size_t refusals = 0;
    for (size_t at = serviceLog.find("[SharedSettings] refused"); at != std::string::npos;
         at = serviceLog.find("[SharedSettings] refused", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, c.serviceRefusals) << serviceLog;
    EXPECT_EQ(serviceLog.find(cProxyPassword), std::string::npos) << "no password is logged";
    for (std::string const& line : mStageLog)
        EXPECT_EQ(line.find(cProxyPassword), std::string::npos) << "no password is logged";

    ::service::ProxySettings const shared = storedProxy(settingsValue(secretsFile(), "shared_login"));
    EXPECT_EQ(shared.mLogin.mUser, c.lands ? cProxyUser : "old.user");
    EXPECT_EQ(shared.mLogin.mPassword, c.lands ? cProxyPassword : "old-pass");
    EXPECT_EQ(desktop().run({ "stat", "-c", "%u %a", secretsFile().string() }).out, "0 600\n")
        << "written by root, for root only";
    EXPECT_EQ(hx::test::readFile(allUsersFile()), allUsersBefore) << "the file everyone reads stays as it was";
    if (!c.lands) {
        EXPECT_EQ(hx::test::readFile(secretsFile()), secretsBefore);
    }
    EXPECT_FALSE(fs::exists(fs::path(dataHome()) / "Tavolux" / "vorna-secrets.ini")) << "no copy of its own";
    // Whatever became of the machine's copy, the login is this user's own.
    ::service::ProxySettings const own = storedProxy(network());
    EXPECT_EQ(own.mLogin.mUser, cProxyUser);
    EXPECT_EQ(own.mLogin.mPassword, cProxyPassword);
    EXPECT_EQ(hx::test::modeOf(userFile()), 0600u);
}

INSTANTIATE_TEST_SUITE_P(Ways, MachineProxyLogin,
    ::testing::Values(MachineLoginCase { "TheConsolesUser", true, false, true, true, 0, hx::NoError },
        MachineLoginCase { "AnotherUserThanTheConsoles", false, false, true, false, 2, hx::hx_AccessDenied },
        MachineLoginCase {
            "TheConsolesUserWhileTheSettingsPasswordIsAskedFor", true, true, true, false, 2, hx::hx_AccessDenied },
        MachineLoginCase { "TheServiceStopped", true, false, false, false, 0, hx::sl_NotConnectedToServer }),
    [](::testing::TestParamInfo<MachineLoginCase> const& info) { return std::string(info.param.name); });

TEST_F(SettingsScreen, TheServiceTabStoresTheServerAndTheLogSwitchAndOpensTheFolder)
{
    stageDo("adhoc");
    clickItem(cSettingsTitle, "page tab", "Service");
    clickItem(cSettingsTitle, "text", "Geben Sie die Adresse eines tavolux Verbindungsservers ein");
    ASSERT_TRUE(desktop().key("ctrl+a"));
    ASSERT_TRUE(desktop().type("gw.corp.example"));
    clickItem(cSettingsTitle, "check box", "Logausgabe in Datei aktivieren");
    clickItem(cSettingsTitle, "push button", "Verzeichnis öffnen ...");
    ASSERT_TRUE(hx::test::eventually([&] { return !mOpener.calls().empty(); }, 10000));
    auto const calls = mOpener.calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 2u);
    ASSERT_EQ(calls[0][1].rfind("file:///", 0), 0u) << calls[0][1];
    std::string const folder = calls[0][1].substr(7);
    EXPECT_EQ(desktop().run({ "stat", "-c", "%a", folder }).out, "700\n") << folder;
    clickItem(cSettingsTitle, "push button", "OK");
    EXPECT_TRUE(gone(cSettingsTitle));
    EXPECT_EQ(answers(), (std::vector<std::string> { "reconnect", "reconnect" }));
    EXPECT_EQ(desktop().run({ "crudini", "--get", ownAllUsersFile().string(), "General", "ServerAddress" }).out,
        "https://gw.corp.example:443/\n");
    EXPECT_EQ(
        desktop().run({ "crudini", "--get", ownAllUsersFile().string(), "General", "enableLog" }).out, "\" 2 32\"\n");
}

TEST_F(SettingsScreen, TheRemoteHostSettingsShowTheirFourTabsAsTheirGoldens)
{
    stageDo("rh");
    auto const items = readStage(cSettingsTitle);
    std::vector<std::string> tabs;
    for (auto const& item : items)
        if (item.role == "page tab")
            tabs.push_back(item.name);
    EXPECT_EQ(tabs, (std::vector<std::string> { "Zugriff", "Verbindung", "Service", "Erweitert" })) << described(items);
    EXPECT_EQ(find(items, "check box", "Fernzugriff auf diesen Rezevi-Zara erlauben").description,
        "Aktiviert und deaktiviert den Zugriff auf dieses System per Supporter-Rozav");
    expectGolden(cSettingsTitle, "settings_rh_access");
    struct Page {
        char const* tab;
        char const* role;
        char const* shows;
        char const* golden;
    };
    for (Page const page :
        { Page { "Verbindung", "check box", "Proxy manuell konfigurieren", "settings_rh_connection" },
            Page { "Service", "check box", "Logausgabe in Datei aktivieren", "settings_rh_service" },
            Page { "Erweitert", "check box", "\"Druck\"-Taste erstellt Problembericht", "settings_rh_extended" } }) {
        SCOPED_TRACE(page.tab);
        clickItem(cSettingsTitle, "page tab", page.tab);
        auto const shown = readStage(cSettingsTitle, [&](auto const& read) {
            return std::any_of(read.begin(), read.end(), [&](auto const& i) { return i.name == page.shows; });
        });
        EXPECT_GT(find(shown, page.role, page.shows).width, 0) << described(shown);
        expectGolden(cSettingsTitle, page.golden);
        if (std::string(page.tab) != "Erweitert")
            continue;
        // The contact rows' labels stand in one column, each beginning where the others do.
        int const left = find(shown, "label", "Firmen-ID").x;
        EXPECT_GT(left, 0) << described(shown);
        for (char const* label : { "Firmenname", "Firmen E-Mail" })
            EXPECT_EQ(find(shown, "label", label).x, left) << label;
    }
}

} // namespace
