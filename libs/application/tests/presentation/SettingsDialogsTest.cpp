// The customer module's settings dialogs and the proxy login dialog they open and that opens them:
// what "OK", "Übernehmen", "Ok" and "Abbrechen" store and which reconnects they ask, on the
// settings object as the program makes it in a temporary folder.
#include "SettingsModel.h"

#include "presentation/UI/ProxyNeedsAuth.h"
#include "presentation/UI/SettingsAdHoc.h"
#include "presentation/UI/SettingsConnection.h"
#include "presentation/UI/SettingsTabConnection.h"
#include "presentation/UI/SettingsTabSupportInRH.h"

#include "hx_test/Processes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

using application::test::SettingsModelTest;

class CustomerSettingsTest : public SettingsModelTest {
protected:
    template <class Tab> static Tab* tabOf(QTabWidget* tabs, int index)
    {
        return dynamic_cast<Tab*>(tabs->widget(index));
    }
};

TEST_F(CustomerSettingsTest, TheDialogShowsItsTwoTabsWithTheirTitlesAsTips)
{
    auto const dialog = SettingsAdHoc::createAndShow(repository(), nullptr);
    settle();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(dialog->size(), QSize(542, 456));
    QTabWidget* tabs = dialog->form().tabWidget;
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Verbindung"));
    EXPECT_EQ(tabs->tabToolTip(0), QStringLiteral("Verbindung"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Service"));
    EXPECT_EQ(tabs->tabToolTip(1), QStringLiteral("Service"));
    EXPECT_NE(tabOf<SettingsTabConnection>(tabs, 0), nullptr);
    EXPECT_NE(tabOf<SettingsTabSupportInRH>(tabs, 1), nullptr);
    EXPECT_EQ(dialog->form().pushButtonOkay->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog->form().pushButtonOkay->toolTip(), QStringLiteral("Schließt die Einstellungen"));
    EXPECT_EQ(dialog->tabs().size(), 2u);
}

TEST_F(CustomerSettingsTest, OkWithoutAChangeClosesWithoutAReconnect)
{
    auto const dialog = SettingsAdHoc::createAndShow(repository(), nullptr);
    settle();
    dialog->form().pushButtonOkay->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(connection->reconnectRequests, 0);
}

TEST_F(CustomerSettingsTest, OkAfterAChangeAsksTheReconnectTwice)
{
    struct Case {
        char const* what;
        std::function<void(SettingsAdHoc&)> change;
    };
    Case const cases[] = {
        { "server",
            [](SettingsAdHoc& d) {
                tabOf<SettingsTabSupportInRH>(d.form().tabWidget, 1)
                    ->form()
                    .lineEditTavoluxServerAddress->setText(QStringLiteral("gw.example.org"));
            } },
        { "offroad",
            [](SettingsAdHoc& d) {
                tabOf<SettingsTabConnection>(d.form().tabWidget, 0)->form().checkBoxOffroadModus->toggle();
            } },
    };
    for (Case const& c : cases) {
        connection->reconnectRequests = 0;
        auto const dialog = SettingsAdHoc::createAndShow(repository(), nullptr);
        settle();
        c.change(*dialog);
        EXPECT_TRUE(dialog->needReconnect()) << c.what;
        dialog->form().pushButtonOkay->click();
        EXPECT_EQ(connection->reconnectRequests, 2) << c.what;
        EXPECT_FALSE(dialog->isVisible()) << c.what;
    }
}

TEST_F(CustomerSettingsTest, EitherTakeOverButtonAppliesBothTabsAndLeavesTheDialogOpen)
{
    for (int page : { 0, 1 }) {
        connection->reconnectRequests = 0;
        auto const dialog = SettingsAdHoc::createAndShow(repository(), nullptr);
        settle();
        auto* connectionTab = tabOf<SettingsTabConnection>(dialog->form().tabWidget, 0);
        auto* serviceTab = tabOf<SettingsTabSupportInRH>(dialog->form().tabWidget, 1);
        bool const offroad = !connectionTab->form().checkBoxOffroadModus->isChecked();
        connectionTab->form().checkBoxOffroadModus->setChecked(offroad);
        bool const logging = !serviceTab->form().checkBoxLoggingActivated->isChecked();
        serviceTab->form().checkBoxLoggingActivated->setChecked(logging);
        QPushButton* takeOver
            = page == 0 ? connectionTab->form().pushButtonTakeOver : serviceTab->form().pushButtonTakeOver;
        EXPECT_FALSE(takeOver->isHidden());
        takeOver->click();
        EXPECT_TRUE(dialog->isVisible()) << page;
        EXPECT_EQ(settings->networkSettings().mBehaviour.mOffroad, offroad) << page;
        EXPECT_EQ(settings->isLoggingToFileEnabled(), logging) << page;
        EXPECT_EQ(connection->reconnectRequests, 1) << page;
    }
}

TEST_F(CustomerSettingsTest, OpeningAgainReplacesTheDialogWithOneOfTheStoredValues)
{
    auto dialog = SettingsAdHoc::createAndShow(repository(), nullptr);
    QPointer<QDialog> first(dialog.get());
    tabOf<SettingsTabConnection>(dialog->form().tabWidget, 0)->form().checkBoxOffroadModus->setChecked(true);
    dialog->form().pushButtonOkay->click();
    dialog = SettingsAdHoc::createAndShow(repository(), nullptr);
    settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(tabOf<SettingsTabConnection>(dialog->form().tabWidget, 0)->form().checkBoxOffroadModus->isChecked());
}

class ConnectionSettingsTest : public SettingsModelTest {
protected:
    int callbacks = 0;
    bool visibleAtCallback = true;
    std::shared_ptr<SettingsConnection> dialog;

    void open()
    {
        dialog = SettingsConnection::createAndShow(repository(), nullptr, [this] {
            ++callbacks;
            visibleAtCallback = dialog && dialog->isVisible();
        });
        settle();
    }
};

TEST_F(ConnectionSettingsTest, HidesTheStateRowsAndKeepsTheTwoTabs)
{
    open();
    ASSERT_EQ(dialog->form().tabWidget->count(), 2);
    EXPECT_EQ(dialog->form().tabWidget->tabText(0), QStringLiteral("Verbindung"));
    EXPECT_EQ(dialog->form().tabWidget->tabToolTip(1), QStringLiteral("Service"));
    EXPECT_TRUE(dialog->connectionTab()->form().pushButtonTakeOver->isHidden());
    EXPECT_TRUE(dialog->supportTab()->form().onlineStatusText->isHidden());
    dialog->showTab(1);
    EXPECT_EQ(dialog->form().tabWidget->currentIndex(), 1);
}

TEST_F(ConnectionSettingsTest, OkWithoutAReconnectingChangeNeverCallsBack)
{
    open();
    dialog->form().pushButtonOkay->click();
    settle();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(connection->reconnectRequests, 0);
}

TEST_F(ConnectionSettingsTest, AChangeInEitherTabCallsBackOnceAfterTheDialogClosed)
{
    for (int page : { 0, 1 }) {
        callbacks = 0;
        visibleAtCallback = true;
        open();
        if (page == 0)
            dialog->connectionTab()->form().comboBoxInternetBrowser->setCurrentIndex(7);
        else
            dialog->supportTab()->form().checkBoxLoggingActivated->toggle();
        dialog->form().pushButtonOkay->click();
        EXPECT_EQ(callbacks, 0) << page << ": never inside the click";
        settle();
        EXPECT_EQ(callbacks, 1) << page;
        EXPECT_FALSE(visibleAtCallback) << page;
        EXPECT_EQ(connection->reconnectRequests, 0) << page << ": the opener's callback decides";
    }
}

TEST_F(ConnectionSettingsTest, TheCallbackRunsAlsoWhenTheDialogIsGone)
{
    open();
    dialog->connectionTab()->form().checkBoxOffroadModus->toggle();
    dialog->form().pushButtonOkay->click();
    dialog.reset();
    settle();
    EXPECT_EQ(callbacks, 1);
}

class ProxyLoginTest : public SettingsModelTest {
protected:
    ProxyLoginTest()
    {
        ::service::ProxySettings used;
        used.mAutodetect = false;
        used.mAddr.mHost = "127.0.0.1";
        used.mAddr.mPort = 3128;
        network->usedProxy = used;
        ::service::ProxySettings own = used;
        own.mBehaviour.mOffroad = true;
        settings->userNetworkSettings(own);
    }
    std::shared_ptr<ProxyNeedsAuth> open()
    {
        auto dialog = ProxyNeedsAuth::createAndShowQueryForActiveProxy(nullptr, repository());
        settle();
        return dialog;
    }
    static void type(ProxyNeedsAuth& dialog, char const* user, char const* password)
    {
        dialog.form().proxyUser->setText(QString::fromUtf8(user));
        dialog.form().proxyPassword->setText(QString::fromUtf8(password));
    }
    std::string secret(char const* key)
    {
        return hx::test::runTool({ "crudini", "--get", secretsFile().string(), "General", key }).out;
    }
};

TEST_F(ProxyLoginTest, NamesTheLastUsedProxyAndHidesTheDomainItNeedsNot)
{
    auto const dialog = open();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Anmeldedaten erforderlich"));
    EXPECT_EQ(dialog->form().proxyDescriptionText->text(),
        QStringLiteral("Der Proxy-Server 127.0.0.1:3128 benötigt einen Benutzernamen und ein Kennwort."));
    EXPECT_TRUE(dialog->form().proxyDomain->isHidden());
    EXPECT_EQ(dialog->form().proxyPassword->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(dialog->form().useForAllUsers->isChecked());
    EXPECT_EQ(dialog->form().acceptButton->text(), QStringLiteral("Ok"));
    EXPECT_EQ(dialog->form().cancelButton->text(), QStringLiteral("Abbrechen"));

    network->usedProxy.mBehaviour.mAuthNeedsDomain = true;
    network->usedProxy.mLogin.mDomain = "CORP";
    auto const withDomain = open();
    EXPECT_FALSE(withDomain->form().proxyDomain->isHidden());
    EXPECT_EQ(withDomain->form().proxyDomain->text(), QStringLiteral("CORP"));
}

TEST_F(ProxyLoginTest, OkStoresTheLoginForThisUserOrAlsoForAll)
{
    for (bool forAll : { false, true }) {
        connection->reconnectRequests = 0;
        auto const dialog = open();
        type(*dialog, "j.doe@corp.example", "p\xc3\xa4\xc3\x9fw\xc3\xb6rd");
        dialog->form().useForAllUsers->setChecked(forAll);
        dialog->form().acceptButton->click();
        EXPECT_FALSE(dialog->isVisible()) << forAll;
        EXPECT_EQ(connection->reconnectRequests, 1) << forAll;
        ::service::ProxySettings const stored = settings->networkSettings();
        EXPECT_EQ(stored.mLogin.mUser, "j.doe@corp.example") << forAll;
        EXPECT_EQ(stored.mLogin.mPassword, "p\xc3\xa4\xc3\x9fw\xc3\xb6rd") << forAll;
        EXPECT_TRUE(stored.mBehaviour.mOffroad) << forAll << ": only the login changes";
        EXPECT_EQ(secret("shared_login").empty(), !forAll) << forAll;
        EXPECT_EQ(hx::test::modeOf(userFile()), 0600u);
        EXPECT_EQ(hx::test::modeOf(secretsFile()), 0600u);
        std::string const plain = hx::test::readFile(allUsersFile().string());
        EXPECT_EQ(plain.find("shared_login"), std::string::npos) << "no login in the file all read";
    }
}

TEST_F(ProxyLoginTest, ALoginWithNonAsciiCharactersComesBackAsTyped)
{
    auto const dialog = open();
    type(*dialog, "J\xc3\xbcrgen", "\xe2\x82\xac-p\xc3\xa4ss");
    dialog->form().acceptButton->click();
    network->usedProxy = settings->networkSettings();
    auto const again = open();
    EXPECT_EQ(again->form().proxyUser->text(), QString::fromUtf8("J\xc3\xbcrgen"));
    EXPECT_EQ(again->form().proxyPassword->text(), QString::fromUtf8("\xe2\x82\xac-p\xc3\xa4ss"));
}

TEST_F(ProxyLoginTest, CancelStoresNothingAndReconnectsNothing)
{
    ::service::ProxySettings const before = settings->networkSettings();
    auto const dialog = open();
    type(*dialog, "someone", "secret");
    dialog->form().cancelButton->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(settings->networkSettings(), before);
    EXPECT_EQ(connection->reconnectRequests, 0);
}

TEST_F(ProxyLoginTest, TheConnectionSettingsOpenOnTheirFirstPageAndTheirChangeEndsTheLogin)
{
    auto const dialog = open();
    dialog->form().openNetworkSettings->click();
    settle();
    SettingsConnection* settingsDialog = dialog->connectionSettings();
    ASSERT_NE(settingsDialog, nullptr);
    EXPECT_TRUE(settingsDialog->isVisible());
    EXPECT_EQ(settingsDialog->form().tabWidget->currentIndex(), 0);
    settingsDialog->connectionTab()->form().checkBoxOffroadModus->toggle();
    settingsDialog->form().pushButtonOkay->click();
    EXPECT_TRUE(dialog->isVisible()) << "until the posted callback ran";
    settle();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(connection->reconnectRequests, 1);
}

} // namespace
