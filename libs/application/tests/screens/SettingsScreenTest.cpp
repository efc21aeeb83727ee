// The customer module's settings and the proxy login as the test user meets them: read through
// AT-SPI, typed and clicked with xdotool, pictured against goldens, and what they stored read
// from the test user's own settings files.
#include "DialogStage.h"

#include "hx_test/Processes.h"
#include "network/ProxySettings.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSettings>

#include <algorithm>
#include <filesystem>
#include <functional>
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
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_SETTINGS_STAGE));
        ASSERT_TRUE(desktop().lend(mOpener.folder()));
        mStage = desktop().start({ HX_SETTINGS_STAGE });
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
        std::vector<hx::test::AccessibleItem> items;
        hx::test::eventually(
            [&] {
                items.clear();
                for (hx::test::AccessibleItem const& item : desktop().accessible(cStageName))
                    if (item.window == title && item.showing)
                        items.push_back(item);
                bool const buttons
                    = std::any_of(items.begin(), items.end(), [](auto const& i) { return i.role == "push button"; });
                return buttons && (!ready || ready(items));
            },
            15000);
        return items;
    }
    static hx::test::AccessibleItem find(std::vector<hx::test::AccessibleItem> const& items, std::string const& role,
        std::string const& nameOrDescription)
    {
        for (hx::test::AccessibleItem const& item : items)
            if (item.role == role && (item.name == nameOrDescription || item.description == nameOrDescription))
                return item;
        return {};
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
        auto const login = readStage(cProxyTitle);
        auto const inputs = fields(login);
        ASSERT_EQ(inputs.size(), 2u) << "user and password, no domain:\n" << described(login);
        // The password's letters on keys of their own: xdotool's passing remapping of a missing
        // letter races with the program's reading of the keyboard map.
        ASSERT_EQ(desktop()
                      .run({ "xmodmap", "-e", "keycode 247 = adiaeresis", "-e", "keycode 248 = odiaeresis", "-e",
                          "keycode 249 = EuroSign" })
                      .status,
            0);
        hx::test::sleepMs(500);
        ASSERT_TRUE(desktop().click(inputs[0]));
        ASSERT_TRUE(desktop().type(user));
        ASSERT_TRUE(desktop().click(inputs[1]));
        ASSERT_TRUE(desktop().type(password));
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
    }
}

} // namespace
