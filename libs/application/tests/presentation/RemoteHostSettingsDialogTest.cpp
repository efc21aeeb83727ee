// The remote host's settings dialogs over the settings as the remote host's root process keeps
// them, with polkit's pkexec recorded: what "OK" stores, when it asks to restart, what each answer
// stores, and the restarter's start and its failure in the log.
#include "SettingsModel.h"
#include "ShownDialogs.h"

#include "presentation/UI/SettingsRH.h"
#include "presentation/UI/SettingsTabAccessOnRH.h"
#include "presentation/UI/SettingsTabExtentedInRH.h"
#include "presentation/UI/SettingsTabSupportInRH.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Processes.h"
#include "io/Path.h"
#include "process/ExecuteServiceImpl.h"
#include "threading/Process.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using application::test::answer;
using application::test::SettingsModelTest;
using application::test::shownDialog;
using application::test::shownText;
using Words = std::vector<std::string>;

class RemoteHostSettingsDialogTest : public SettingsModelTest {
protected:
    RemoteHostSettingsDialogTest()
        : SettingsModelTest(vorna::remoteHost)
    {
        serviceRepository().registerType<::service::ExecuteServiceImpl>();
        mOldProgram = hx::io::Path::mProcessPathWithName;
        // The restarter is this program: a file that pkexec is told to run.
        std::filesystem::create_directories(mTemp.path() / "bin");
        hx::io::Path::mProcessPathWithName = (mTemp.path() / "bin" / "tvx_client").string();
        hx::test::writeFile(hx::io::Path::mProcessPathWithName, "#!/bin/sh\n");
        std::filesystem::permissions(hx::io::Path::mProcessPathWithName, std::filesystem::perms::owner_all);
        settings->setAllowRemoteAccess(true);
        settings->setPreferedCompanyAccount("123456789");
        settle();
    }
    ~RemoteHostSettingsDialogTest() override { hx::io::Path::mProcessPathWithName = mOldProgram; }
    template <class Dialog> std::shared_ptr<Dialog> open()
    {
        auto dialog = Dialog::createAndShow(repository(), nullptr);
        settle();
        return dialog;
    }
    template <class Tab> static Tab* tabOf(SettingsRestartDialog const& dialog)
    {
        for (SettingsTab* tab : dialog.tabs())
            if (auto* found = dynamic_cast<Tab*>(tab))
                return found;
        return nullptr;
    }
    // Edits on three tabs: remote access forbidden, another company, and, when asked, another server.
    void editTabs(SettingsRestartDialog const& dialog, bool server)
    {
        if (auto* access = tabOf<SettingsTabAccessOnRH>(dialog))
            access->form().checkBoxRemoteAccess->setChecked(false);
        if (auto* extended = tabOf<SettingsTabExtentedInRH>(dialog))
            extended->form().lineEditSupporterID->setText(QStringLiteral("F 111 222 333"));
        if (server)
            tabOf<SettingsTabSupportInRH>(dialog)->form().lineEditTavoluxServerAddress->setText(
                QStringLiteral("gw.other.example"));
    }
    void clickOk(SettingsRestartDialog& dialog)
    {
        dialog.form().pushButtonOkay->click();
        settle();
    }
    bool serverChanged() { return settings->getServerAddress().server() == "gw.other.example"; }
    // Each elevated start's command once it came, "pkexec" first.
    bool restarterStarted() const
    {
        return hx::test::eventually([&] { return !pkexec.calls().empty(); });
    }

    hx::test::RecordingPkexec pkexec;
    std::string mOldProgram;
};

TEST_F(RemoteHostSettingsDialogTest, FourTabsAndOkWithoutRestartStoresThemAfterHiding)
{
    auto dialog = open<SettingsRH>();
    QTabWidget* pages = dialog->form().tabWidget;
    ASSERT_EQ(pages->count(), 4);
    Words titles;
    for (int page = 0; page < pages->count(); ++page) {
        titles.push_back(pages->tabText(page).toStdString());
        EXPECT_EQ(pages->tabToolTip(page), pages->tabText(page));
    }
    EXPECT_EQ(titles, (Words { "Zugriff", "Verbindung", "Service", "Erweitert" }));
    EXPECT_TRUE(dialog->isVisible());
    editTabs(*dialog, false);
    clickOk(*dialog);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(shownDialog(), nullptr) << "no question";
    EXPECT_FALSE(settings->getAllowRemoteAccess());
    EXPECT_EQ(settings->getPreferedCompanyAccount(), "111222333");
    EXPECT_EQ(connection->reconnectRequests, 0);
    EXPECT_TRUE(pkexec.calls().empty());
}

TEST_F(RemoteHostSettingsDialogTest, UnconfirmedPasswordsShowTheAccessTabAndStoreNothingBeforeAnyQuestion)
{
    auto dialog = open<SettingsRH>();
    editTabs(*dialog, true);
    tabOf<SettingsTabAccessOnRH>(*dialog)->form().lineEditPasswordAccess->setText(QStringLiteral("neu"));
    dialog->form().tabWidget->setCurrentIndex(2);
    clickOk(*dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->form().tabWidget->currentIndex(), 0);
    EXPECT_EQ(dialog->restartQuestion(), nullptr) << "the restart would take the tabs over unconfirmed";
    ASSERT_NE(shownDialog(), nullptr);
    EXPECT_EQ(shownDialog()->windowTitle(), QStringLiteral("Das Passwort wurde nicht bestätigt."));
    shownDialog()->close();
    settle();
    EXPECT_TRUE(settings->getAllowRemoteAccess());
    EXPECT_EQ(settings->getPreferedCompanyAccount(), "123456789");
    EXPECT_FALSE(serverChanged());
}

TEST_F(RemoteHostSettingsDialogTest, AChangedServerAsksToRestartAndOnlyJaStoresAndRestarts)
{
    for (char const* reply : { "Nein", "Escape", "Ja" }) {
        SCOPED_TRACE(reply);
        bool const yes = std::string(reply) == "Ja";
        auto dialog = open<SettingsRH>();
        editTabs(*dialog, true);
        clickOk(*dialog);
        TVXbasicDialog* question = dialog->restartQuestion();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->windowTitle(), QStringLiteral("Einstellungen geändert"));
        EXPECT_TRUE(shownText(question).contains(QStringLiteral(
            "Um die geänderten Einstellungen zu übernehmen, muss der Rezevi-Zara neu gestartet werden.")));
        EXPECT_TRUE(dialog->isVisible()) << "open behind the question";
        EXPECT_FALSE(serverChanged()) << "nothing stored before the answer";
        answer(question, QString::fromUtf8(reply));
        settle();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(serverChanged(), yes);
        EXPECT_EQ(settings->getAllowRemoteAccess(), !yes);
        EXPECT_EQ(settings->getPreferedCompanyAccount(), yes ? "111222333" : "123456789");
        EXPECT_EQ(connection->reconnectRequests, yes ? 1 : 0);
        if (!yes) {
            EXPECT_TRUE(pkexec.calls().empty());
            continue;
        }
        ASSERT_TRUE(restarterStarted());
        Words const call = pkexec.calls().front();
        // pkexec systemd-run --unit=... --collect --quiet -- program arguments...
        ASSERT_GE(call.size(), 3u);
        EXPECT_EQ(call[1], "systemd-run");
        EXPECT_EQ(Words(call.end() - 3, call.end()),
            (Words { hx::io::Path::mProcessPathWithName, "--StartMode", "AsServiceRestarter" }));
    }
}

TEST_F(RemoteHostSettingsDialogTest, ARefusedRestartIsLoggedWithTheErrorsName)
{
    pkexec.answer(127);
    std::ostringstream expected;
    expected << "ServiceRestart Problem - " << hx::threading::cStartFailed;
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        auto dialog = open<SettingsRH>();
        editTabs(*dialog, true);
        clickOk(*dialog);
        ASSERT_NE(dialog->restartQuestion(), nullptr);
        answer(dialog->restartQuestion(), QStringLiteral("Ja"));
        EXPECT_TRUE(hx::test::LogCapture::waitForLine("ServiceRestart Problem - ", 30000));
    });
    EXPECT_NE(log.find(expected.str()), std::string::npos) << log;
    EXPECT_TRUE(serverChanged()) << "the values stay stored";
}

TEST_F(RemoteHostSettingsDialogTest, TheConnectionDialogStoresBeforeItAsks)
{
    for (char const* reply : { "Nein", "Ja" }) {
        SCOPED_TRACE(reply);
        settings->setServerAddress(application::dm::Url_w_SSH_Auth(cSettingsServer));
        pkexec.forget();
        auto dialog = open<ConnectionSettingsRH>();
        ASSERT_EQ(dialog->form().tabWidget->count(), 2);
        EXPECT_EQ(dialog->form().tabWidget->tabText(0), QStringLiteral("Verbindung"));
        EXPECT_EQ(dialog->form().tabWidget->tabText(1), QStringLiteral("Service"));
        editTabs(*dialog, true);
        clickOk(*dialog);
        EXPECT_TRUE(serverChanged()) << "stored before the question";
        TVXbasicDialog* question = dialog->restartQuestion();
        ASSERT_NE(question, nullptr);
        EXPECT_TRUE(shownText(question).contains(QStringLiteral("Neustart des Dazedo-Dazar")));
        answer(question, QString::fromUtf8(reply));
        settle();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(serverChanged());
        if (std::string(reply) == "Ja") {
            EXPECT_TRUE(restarterStarted());
        } else {
            EXPECT_TRUE(pkexec.calls().empty());
        }
    }
}

} // namespace
