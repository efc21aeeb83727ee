// The settings tabs: the list every dialog keeps, the connection tab's proxy record and user
// agents, the service tab's server and log switch, and the state rows of both, on the settings
// object as the program makes it in a temporary folder.
#include "../SettingsStateTexts.h"
#include "SettingsModel.h"

#include "presentation/UI/ProxyNeedsAuth.h"
#include "presentation/UI/SettingsTabConnection.h"
#include "presentation/UI/SettingsTabSupportInRH.h"

#include "domainmodel/UrlValues.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Processes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

using application::dm::CONNECTING;
using application::dm::NEED_USER_INPUT;
using application::dm::OFFLINE;
using application::dm::ONLINE;
using application::test::SettingsModelTest;

// A tab that answers what the test says and notes what it was asked.
struct ScriptedTab : SettingsTab {
    bool reconnect = false;
    bool confirmed = true;
    int overtakes = 0;
    mutable int reconnectQuestions = 0;
    int passwordQuestions = 0;
    void overtake() override { ++overtakes; }
    bool hasChangedDataWhichRequiresReconnect() const override
    {
        ++reconnectQuestions;
        return reconnect;
    }
    bool passwordConfirmed() override
    {
        ++passwordQuestions;
        return confirmed;
    }
    QWidget* widget() override { return nullptr; }
};

using SettingsTabsListTest = SettingsModelTest;

TEST_F(SettingsTabsListTest, AnEmptyListNeedsNothingAndRefusesNothing)
{
    SettingsTabs tabs(repository());
    EXPECT_FALSE(tabs.needReconnect());
    EXPECT_TRUE(tabs.passwordConfirmed());
    tabs.overtake();
    EXPECT_EQ(connection->reconnectRequests, 0);
}

TEST_F(SettingsTabsListTest, TakingOverAsksOneReconnectForAnyNumberOfTabsThatNeedIt)
{
    struct Case {
        bool first, second;
        int requests;
    };
    for (Case c :
        { Case { false, false, 0 }, Case { true, false, 1 }, Case { false, true, 1 }, Case { true, true, 1 } }) {
        connection->reconnectRequests = 0;
        ScriptedTab first;
        ScriptedTab second;
        first.reconnect = c.first;
        second.reconnect = c.second;
        SettingsTabs tabs(repository());
        tabs.push_back(&first);
        tabs.push_back(&second);
        tabs.overtake();
        EXPECT_EQ(first.overtakes, 1);
        EXPECT_EQ(second.overtakes, 1);
        EXPECT_EQ(connection->reconnectRequests, c.requests) << c.first << c.second;
        EXPECT_EQ(tabs.needReconnect(), c.first || c.second);
    }
}

TEST_F(SettingsTabsListTest, TheFirstRefusingTabEndsTheQuestions)
{
    ScriptedTab first;
    ScriptedTab second;
    first.confirmed = false;
    first.reconnect = true;
    SettingsTabs tabs(repository());
    tabs.push_back(&first);
    tabs.push_back(&second);
    EXPECT_FALSE(tabs.passwordConfirmed());
    EXPECT_EQ(second.passwordQuestions, 0);
    EXPECT_TRUE(tabs.needReconnect());
    EXPECT_EQ(second.reconnectQuestions, 0);
}

class ConnectionTabTest : public SettingsModelTest {
protected:
    void store(bool autodetect, std::string const& host, uint16_t port, std::string const& agent)
    {
        ::service::ProxySettings record;
        record.mAutodetect = autodetect;
        record.mAddr.mHost = host;
        record.mAddr.mPort = port;
        record.mBehaviour.mUserAgent = agent;
        record.mLogin.mUser = "j.doe@corp.example";
        record.mLogin.mPassword = "p\xc3\xa4ss";
        settings->userNetworkSettings(record);
    }
    std::unique_ptr<SettingsTabConnection> makeTab(bool hideState = false)
    {
        auto tab = std::make_unique<SettingsTabConnection>(
            repository(), nullptr, [this] { ++takeOvers; }, hideState);
        settle();
        return tab;
    }
    int takeOvers = 0;
};

TEST_F(ConnectionTabTest, TheFormShowsTheStoredRecord)
{
    struct Case {
        char const* what;
        bool autodetect;
        std::string host;
        uint16_t port;
        bool manual;
        char const* hostShown;
        char const* portShown;
    };
    Case const cases[] = {
        { "found automatically", true, "proxy.corp", 3128, false, "", "" },
        { "manual without port", false, "proxy.corp", 0, true, "proxy.corp", "" },
        { "manual with port", false, "proxy.corp", 8080, true, "proxy.corp", "8080" },
    };
    for (Case const& c : cases) {
        store(c.autodetect, c.host, c.port, ::service::ProxySettings::Behaviour::cDefaultAgent);
        auto tab = makeTab();
        auto& form = tab->form();
        EXPECT_EQ(form.checkBoxConfigureProxyManuel->isChecked(), c.manual) << c.what;
        EXPECT_EQ(form.lineEditServerAdresse->isEnabled(), c.manual) << c.what;
        EXPECT_EQ(form.lineEditPort->isEnabled(), c.manual) << c.what;
        EXPECT_EQ(form.lineEditServerAdresse->text(), QString::fromUtf8(c.hostShown)) << c.what;
        EXPECT_EQ(form.lineEditPort->text(), QString::fromUtf8(c.portShown)) << c.what;
        EXPECT_EQ(form.comboBoxInternetBrowser->currentIndex(), 0) << c.what;
        EXPECT_FALSE(tab->hasChangedDataWhichRequiresReconnect()) << c.what;
        form.checkBoxConfigureProxyManuel->setChecked(true);
        EXPECT_TRUE(form.lineEditServerAdresse->isEnabled()) << c.what;
    }
}

TEST_F(ConnectionTabTest, OffersTheSixteenUserAgentsInOrder)
{
    auto tab = makeTab();
    QComboBox* box = tab->form().comboBoxInternetBrowser;
    auto const& agents = SettingsTabConnection::userAgents();
    ASSERT_EQ(agents.size(), 16u);
    ASSERT_EQ(box->count(), 16);
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(box->itemText(row), QString::fromUtf8(agents[size_t(row)].first));
        EXPECT_EQ(box->itemData(row, Qt::UserRole).toString(), QString::fromUtf8(agents[size_t(row)].second));
    }
    EXPECT_EQ(agents.front().second, ::service::ProxySettings::Behaviour::cDefaultAgent);
    EXPECT_STREQ(agents[4].first, "Firefox 25.01");
    EXPECT_STREQ(agents[15].first, "Netscape 9.1.0285");
}

TEST_F(ConnectionTabTest, TakingOverStoresTheFormAsOneRecord)
{
    struct Case {
        char const* what;
        bool manual;
        char const* host;
        char const* port;
        bool autodetect;
        char const* storedHost;
        uint16_t storedPort;
    };
    Case const cases[] = {
        { "manual with an address", true, "127.0.0.1", "3128", false, "127.0.0.1", 3128 },
        { "manual, empty", true, "", "", false, "", 0 },
        { "automatic, fields left filled", false, "proxy.corp", "8080", true, "", 0 },
    };
    for (Case const& c : cases) {
        store(true, "", 0, ::service::ProxySettings::Behaviour::cDefaultAgent);
        auto tab = makeTab();
        auto& form = tab->form();
        form.checkBoxConfigureProxyManuel->setChecked(true);
        form.lineEditServerAdresse->setText(QString::fromUtf8(c.host));
        form.lineEditPort->setText(QString::fromUtf8(c.port));
        form.checkBoxConfigureProxyManuel->setChecked(c.manual);
        form.checkBoxOffroadModus->setChecked(true);
        form.comboBoxInternetBrowser->setCurrentIndex(5);
        tab->overtake();
        ::service::ProxySettings const stored = settings->networkSettings();
        EXPECT_EQ(stored.mAutodetect, c.autodetect) << c.what;
        EXPECT_EQ(stored.mAddr.mHost, c.storedHost) << c.what;
        EXPECT_EQ(stored.mAddr.mPort, c.storedPort) << c.what;
        EXPECT_TRUE(stored.mBehaviour.mOffroad) << c.what;
        EXPECT_EQ(stored.mBehaviour.mUserAgent, SettingsTabConnection::userAgents()[5].second) << c.what;
        EXPECT_EQ(stored.mLogin.mUser, "j.doe@corp.example") << c.what << ": the login is carried along";
        EXPECT_EQ(stored.mLogin.mPassword, "p\xc3\xa4ss") << c.what;
    }
}

TEST_F(ConnectionTabTest, AChangeNeedsAReconnectBeforeAndAfterItIsTakenOver)
{
    auto tab = makeTab();
    tab->overtake();
    EXPECT_FALSE(tab->hasChangedDataWhichRequiresReconnect()) << "no difference taken over";
    tab->form().comboBoxInternetBrowser->setCurrentIndex(3);
    EXPECT_TRUE(tab->hasChangedDataWhichRequiresReconnect());
    tab->overtake();
    EXPECT_TRUE(tab->hasChangedDataWhichRequiresReconnect()) << "after the change was written";
    tab->overtake();
    EXPECT_FALSE(tab->hasChangedDataWhichRequiresReconnect()) << "a later take-over found no difference";
}

TEST_F(ConnectionTabTest, AnUnknownStoredAgentSelectsNoRowAndIsStoredEmpty)
{
    store(true, "", 0, "Lynx/2.8");
    auto tab = makeTab();
    EXPECT_EQ(tab->form().comboBoxInternetBrowser->currentIndex(), -1);
    EXPECT_TRUE(tab->hasChangedDataWhichRequiresReconnect());
    tab->overtake();
    EXPECT_EQ(settings->networkSettings().mBehaviour.mUserAgent, "");
}

TEST_F(ConnectionTabTest, KeepsALoginStoredWhileItWasOpen)
{
    store(false, "127.0.0.1", 3128, ::service::ProxySettings::Behaviour::cDefaultAgent);
    auto tab = makeTab();
    // What the proxy dialog stores meanwhile.
    ::service::ProxySettings withLogin = settings->networkSettings();
    withLogin.mLogin.mUser = "later";
    withLogin.mLogin.mPassword = "n\xc3\xa9w";
    settings->userNetworkSettings(withLogin);
    tab->form().checkBoxOffroadModus->setChecked(true);
    tab->overtake();
    ::service::ProxySettings const stored = settings->networkSettings();
    EXPECT_EQ(stored.mLogin.mUser, "later");
    EXPECT_EQ(stored.mLogin.mPassword, "n\xc3\xa9w");
    EXPECT_TRUE(stored.mBehaviour.mOffroad);
}

TEST_F(ConnectionTabTest, TheStateRowIsHiddenOnRequestAndTheButtonTakesOver)
{
    auto shown = makeTab(false);
    auto hidden = makeTab(true);
    for (auto* widget : std::initializer_list<QWidget*> {
             hidden->form().onlineStatusIcon, hidden->form().onlineStatusText, hidden->form().pushButtonTakeOver })
        EXPECT_TRUE(widget->isHidden()) << widget->objectName().toStdString();
    EXPECT_FALSE(shown->form().pushButtonTakeOver->isHidden());
    shown->form().pushButtonTakeOver->click();
    EXPECT_EQ(takeOvers, 1);
    connectionBecomes(ONLINE, hx::NoError);
    EXPECT_EQ(hidden->form().onlineStatusText->text(), QStringLiteral("Verbindung erfolgreich"))
        << "a hidden row still follows the state";
}

QImage pictureOf(QLabel* label)
{
    return label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The state picture as the row scales it to what the label shows.
QImage expectedPicture(QLabel* label, char const* name)
{
    QPixmap const picture(QStringLiteral(":/shared/%1.png").arg(QLatin1String(name)));
    return picture.scaled(label->pixmap().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

using StateRowTest = ConnectionTabTest;

TEST_F(StateRowTest, BothTabsShowEveryStateInTheirOwnWords)
{
    for (application::test::StateCase const& c : application::test::cStateCases) {
        connectionBecomes(CONNECTING, hx::NoError);
        // New tabs, so no earlier error stands.
        auto connectionTab = makeTab();
        SettingsTabSupportInRH serviceTab(repository(), nullptr, {}, false);
        settle();
        EXPECT_EQ(connectionTab->form().onlineStatusText->text(), QStringLiteral("Verbindungsaufbau ..."));
        connectionBecomes(c.state, c.error);
        EXPECT_EQ(connectionTab->form().onlineStatusText->text(), QString::fromUtf8(c.connectionText)) << c.error;
        EXPECT_EQ(serviceTab.form().onlineStatusText->text(), QString::fromUtf8(c.serviceText)) << c.error;
        QLabel* icon = connectionTab->form().onlineStatusIcon;
        EXPECT_EQ(pictureOf(icon), expectedPicture(icon, c.picture)) << c.error;
        icon = serviceTab.form().onlineStatusIcon;
        EXPECT_EQ(pictureOf(icon), expectedPicture(icon, c.picture)) << c.error;
    }
}

TEST_F(StateRowTest, AnErrorShownOfflineStaysThroughConnecting)
{
    auto tab = makeTab();
    SettingsTabSupportInRH serviceTab(repository(), nullptr, {}, false);
    connectionBecomes(OFFLINE, hx::NoError);
    connectionBecomes(CONNECTING, hx::NoError);
    EXPECT_EQ(tab->form().onlineStatusText->text(), QStringLiteral("Verbindungsaufbau ...")) << "no error was kept";
    connectionBecomes(OFFLINE, hx::sl_NotConnectedToInternet);
    connectionBecomes(CONNECTING, hx::NoError);
    EXPECT_EQ(tab->form().onlineStatusText->text(),
        QStringLiteral("Keine Verbindung zum Internet gefunden, prüfen Sie bitte Ihre Netzwerkverbindung."));
    EXPECT_EQ(serviceTab.form().onlineStatusText->text(),
        QStringLiteral("Keine funktionierende Verbindung zum Internet gefunden, prüfen Sie Ihre Netzwerkverbindung."));
    QLabel* icon = tab->form().onlineStatusIcon;
    EXPECT_EQ(pictureOf(icon), expectedPicture(icon, "status_busy"));
    connectionBecomes(ONLINE, hx::NoError);
    connectionBecomes(CONNECTING, hx::NoError);
    EXPECT_EQ(tab->form().onlineStatusText->text(), QStringLiteral("Verbindung erfolgreich"));
}

TEST_F(StateRowTest, HierOpensTheProxyLoginAndASecondClickReplacesIt)
{
    auto tab = makeTab();
    SettingsTabSupportInRH serviceTab(repository(), nullptr, {}, false);
    connectionBecomes(NEED_USER_INPUT, hx::sl_WrongProxyCredentials);
    struct Opener {
        char const* what;
        std::function<void()> click;
        std::function<ProxyNeedsAuth*()> shown;
    };
    Opener const openers[] = {
        { "Verbindung", [&] { tab->onUrlWithinLabelClicked(QStringLiteral("open proxy auth")); },
            [&] { return tab->proxyLogin(); } },
        { "Service", [&] { serviceTab.onUrlWithinLabelClicked(QStringLiteral("open proxy auth")); },
            [&] { return serviceTab.proxyLogin(); } },
    };
    for (Opener const& opener : openers) {
        opener.click();
        settle();
        ProxyNeedsAuth* const first = opener.shown();
        ASSERT_NE(first, nullptr) << opener.what;
        EXPECT_TRUE(first->isVisible()) << opener.what;
        EXPECT_TRUE(first->isModal()) << opener.what;
        EXPECT_EQ(first->windowTitle(), QStringLiteral("Anmeldedaten erforderlich"));
        QPointer<QDialog> earlier(first);
        opener.click();
        settle();
        EXPECT_TRUE(earlier.isNull()) << opener.what << ": the first dialog is gone";
        EXPECT_NE(opener.shown(), nullptr) << opener.what;
    }
}

class ServiceTabTest : public SettingsModelTest {
protected:
    std::unique_ptr<SettingsTabSupportInRH> makeTab()
    {
        auto tab = std::make_unique<SettingsTabSupportInRH>(repository(), nullptr, std::function<void()>(), true);
        settle();
        return tab;
    }
    std::string allUsers(char const* key)
    {
        QSettings file(QString::fromStdString(allUsersFile().string()), QSettings::IniFormat);
        return file.value(QLatin1String(key)).toString().toStdString();
    }
};

TEST_F(ServiceTabTest, TheServerIsStoredAsHttpsOnPort443)
{
    struct Case {
        char const* typed;
        char const* stored;
    };
    for (Case c : { Case { "gw.example.org", "https://gw.example.org:443" },
             Case { "http://gw2.example.org:8443/x", "https://gw2.example.org:443/x" } }) {
        auto tab = makeTab();
        tab->form().lineEditTavoluxServerAddress->setText(QString::fromUtf8(c.typed));
        EXPECT_TRUE(tab->hasChangedDataWhichRequiresReconnect()) << c.typed;
        tab->overtake();
        application::dm::Url_w_SSH_Auth const stored = settings->getServerAddress();
        EXPECT_EQ(stored.server(), application::dm::Url_w_SSH_Auth(c.stored).server()) << c.typed;
        EXPECT_EQ(stored.port(), "443") << c.typed;
        EXPECT_EQ(stored.scheme(), sl::URL_SCHEME_HTTPS) << c.typed;
        EXPECT_TRUE(tab->hasChangedDataWhichRequiresReconnect()) << c.typed;
        EXPECT_EQ(makeTab()->form().lineEditTavoluxServerAddress->text(), QString::fromStdString(stored.server()))
            << "the field shows the host only";
    }
}

TEST_F(ServiceTabTest, APortOrSchemeAloneIsNoChangeAndAnEmptyFieldStoresTheDefault)
{
    auto tab = makeTab();
    tab->form().lineEditTavoluxServerAddress->setText(QStringLiteral("gw.example.org"));
    tab->overtake();
    auto again = makeTab();
    again->form().lineEditTavoluxServerAddress->setText(QStringLiteral("http://gw.example.org:8080"));
    EXPECT_FALSE(again->hasChangedDataWhichRequiresReconnect());
    again->form().lineEditTavoluxServerAddress->clear();
    EXPECT_TRUE(again->hasChangedDataWhichRequiresReconnect());
    again->overtake();
    settle();
    EXPECT_NE(settings->getServerAddress().server(), "gw.example.org");
    EXPECT_FALSE(settings->getServerAddress().server().empty()) << "the default server";
}

TEST_F(ServiceTabTest, AnUntouchedFieldKeepsTheStoredLoginAndPort)
{
    settings->setServerAddress(application::dm::Url_w_SSH_Auth("https://root@gw.example.org:2222"));
    auto tab = makeTab();
    tab->overtake();
    settle();
    application::dm::Url_w_SSH_Auth const kept = settings->getServerAddress();
    EXPECT_EQ(kept.login(), "root");
    EXPECT_EQ(kept.port(), "2222");
    tab->form().lineEditTavoluxServerAddress->setText(QStringLiteral("gw.other.example"));
    tab->overtake();
    settle();
    application::dm::Url_w_SSH_Auth const changed = settings->getServerAddress();
    EXPECT_EQ(changed.server(), "gw.other.example");
    EXPECT_EQ(changed.login(), "") << "a new host starts without the old one's login";
    EXPECT_EQ(changed.port(), "443");
}

TEST_F(ServiceTabTest, TheLogSwitchEnablesTheFolderButtonAndIsStored)
{
    auto tab = makeTab();
    auto& form = tab->form();
    EXPECT_FALSE(form.checkBoxLoggingActivated->isChecked());
    EXPECT_FALSE(form.openLogDirectory->isEnabled());
    form.checkBoxLoggingActivated->setChecked(true);
    EXPECT_TRUE(form.openLogDirectory->isEnabled()) << "before any take-over";
    EXPECT_FALSE(std::filesystem::exists(logFolder()));
    tab->overtake();
    EXPECT_EQ(allUsers("enableLog"), " 2 32");
    EXPECT_TRUE(std::filesystem::is_directory(logFolder()));
    EXPECT_TRUE(tab->hasChangedDataWhichRequiresReconnect());
    form.checkBoxLoggingActivated->setChecked(false);
    EXPECT_FALSE(form.openLogDirectory->isEnabled());
    tab->overtake();
    EXPECT_FALSE(settings->isLoggingToFileEnabled());
}

// Offscreen no file manager opens: the folder is made owner-only and the failure logged once
// (the screen tests see the folder handed to xdg-open).
TEST_F(ServiceTabTest, TheFolderButtonCreatesTheLogFolderOwnerOnly)
{
    auto tab = makeTab();
    tab->form().checkBoxLoggingActivated->setChecked(true);
    hx::test::LogCapture capture;
    std::string const log = capture.loggedBy([&] { tab->form().openLogDirectory->click(); });
    ASSERT_TRUE(std::filesystem::is_directory(logFolder()));
    EXPECT_EQ(hx::test::modeOf(logFolder()), ::geteuid() == 0 ? 0750u : 0700u);
    EXPECT_EQ(hx::test::modeOf(logFolder().parent_path()), ::geteuid() == 0 ? 0750u : 0700u);
    size_t const first = log.find("Could not open logging folder");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("Could not open logging folder", first + 1), std::string::npos) << log;
}

} // namespace
