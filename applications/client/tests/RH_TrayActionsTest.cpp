// The remote host's tray's commands as the person meets them: "Fernzugriff erlauben" behind the
// settings password, "Support anfordern ..." with and without a company ID, the restart behind
// its question with polkit's pkexec recorded, the unread-chat badge from the event bus, and the
// answers to a supporter's access question.
#include "TrayModel.h"

#include "presentation/ShownDialogs.h"

#include "domainmodel/ProductVersion.h"
#include "domainmodel/impl/private/RemoteHostSettings.h"
#include "domainmodel/user/Supporter.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "events/EventBusEndpoint.h"
#include "hx_test/Eventually.h"
#include "hx_test/LayerTimerRelease.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Processes.h"
#include "io/Path.h"
#include "process/ExecuteServiceImpl.h"
#include "threading/Process.h"

#include "UiToolsStyle.h"
#include "presentation/UI/AskForAccess.h"
#include "presentation/UI/RequestSingleSessionClose.h"
#include "presentation/UI/SettingsRH.h"

#include <QImage>
#include <QLineEdit>
#include <QPixmap>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

namespace dm = application::dm;
using application::test::answer;
using application::test::runOutAnswerTime;
using application::test::shownDialog;
using application::test::shownText;
using client::test::RH_TrayTest;

// What reaches the event bus, in order: "<id>" or "<id> <text>" for a text payload.
class BusRecorder : public application::EventBusEndpoint {
public:
    explicit BusRecorder(application::EventBus& bus)
        : application::EventBusEndpoint(bus, 20)
    {
    }
    void onEventBus(std::shared_ptr<QEvent> const& event) override
    {
        std::string line = std::to_string(int(event->type()));
        if (event->type() == QEvent::Type(application::CONNECT_TO_EVENT))
            line += " "
                + static_cast<application::AppEvent<application::CONNECT_TO_EVENT, std::string> const*>(event.get())
                      ->mValue1;
        seen.push_back(line);
    }
    std::vector<std::string> seen;
};

// A request of this remote host in remote access, with a session, the person its client.
class RemoteHostRequest : public client::test::TrayReadModel {
public:
    dm::ReasonOfInquiryCreation reasonOfCreation() const override { return dm::SessionForRemoteHostAccess; }
    bool isAssignedClient(SmartPtr<dm::LoggedOnUser> const& user) const override { return user == client; }
    bool isWithActiveRemoteAccess() const override { return true; }
    bool isFinished() const override { return false; }
    bool isNew() const override { return false; }
    SmartPtr<dm::LoggedOnUser> client;
};

class RH_TrayActions : public RH_TrayTest {
protected:
    static constexpr char const* cPassword = "Geh\xc3\xa4im-7";

    RH_TrayActions()
    {
        serviceRepository().registerType<::service::ExecuteServiceImpl>();
        mOldProgram = hx::io::Path::mProcessPathWithName;
        std::filesystem::create_directories(mTemp.path() / "bin");
        hx::io::Path::mProcessPathWithName = (mTemp.path() / "bin" / "tvx_client").string();
        hx::test::writeFile(hx::io::Path::mProcessPathWithName, "#!/bin/sh\n");
        std::filesystem::permissions(hx::io::Path::mProcessPathWithName, std::filesystem::perms::owner_all);
    }
    ~RH_TrayActions() override
    {
        if (TVXbasicDialog* dialog = shownDialog())
            dialog->close();
        settle();
        hx::io::Path::mProcessPathWithName = mOldProgram;
    }
    // The settings dialog shown now, or null.
    static SettingsRH* shownSettings()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<SettingsRH*>(widget); dialog != nullptr && dialog->isVisible())
                return dialog;
        return nullptr;
    }
    QAction* allowEntry() const { return entry(tray->trayMenu(), "Fernzugriff erlauben"); }
    // Runs the main thread's queue until the condition holds (a check the settings answer later).
    bool settledUntil(std::function<bool()> const& condition)
    {
        return hx::test::eventually([&] {
            settle();
            return condition();
        });
    }
    // Types into the shown prompt and clicks its button.
    void enter(std::string const& text, char const* button = "OK")
    {
        TVXbasicDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>()->setText(QString::fromUtf8(text.c_str()));
        answer(dialog, QString::fromLatin1(button));
        settle();
    }
    // The switch as the remote host's file holds it now, read anew.
    static bool storedAllow()
    {
        return dm::RemoteHostSettings::createWithoutIPC_Support()->valueAsBool("remotehost/allowRemoteAccess", false);
    }

    hx::test::RecordingPkexec pkexec;
    std::string mOldProgram;
};

TEST_F(RH_TrayActions, AllowingRemoteAccessNeedsTheSettingsPasswordWhileOneIsRequested)
{
    settings->setAllowRemoteAccess(false);
    settings->setSettingsAccessPassword(cPassword);
    settings->setEnablePasswordForSettingsDialog(true);
    makeTray();
    QString const wrongText
        = QStringLiteral("Das angebene Einstellungspasswort ist falsch, bitte geben Sie das richtige ein.");

    allowEntry()->trigger();
    settle();
    EXPECT_FALSE(allowEntry()->isChecked()) << "the mark stays as stored until the password is given";
    TVXbasicDialog* prompt = shownDialog();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Passwortabfrage"));
    EXPECT_TRUE(shownText(prompt).contains(QStringLiteral("Bitte geben Sie das Einstellungspasswort ein.")));

    for (std::string const& wrong : { std::string("geh\xc3\xa4im-7"), std::string("Geh\xc3\xa4im-"), std::string() }) {
        enter(wrong);
        ASSERT_TRUE(settledUntil([&] { return shownDialog() && shownText(shownDialog()).contains(wrongText); }))
            << wrong;
        EXPECT_TRUE(shownText(shownDialog()).contains(QStringLiteral("ff0000"), Qt::CaseInsensitive))
            << shownText(shownDialog()).toStdString();
        EXPECT_FALSE(storedAllow()) << wrong;
    }
    enter(cPassword);
    ASSERT_TRUE(settledUntil([&] { return shownDialog() == nullptr; }));
    EXPECT_TRUE(settledUntil([&] { return storedAllow(); }));
    EXPECT_TRUE(allowEntry()->isChecked());

    // Cancelled, nothing changes.
    allowEntry()->trigger();
    settle();
    ASSERT_NE(shownDialog(), nullptr);
    answer(shownDialog(), QStringLiteral("Escape"));
    settle();
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_TRUE(storedAllow());
    EXPECT_TRUE(allowEntry()->isChecked());

    // The password is on disk only as its salted hash.
    for (auto const& file : std::filesystem::recursive_directory_iterator(mTemp.path())) {
        if (!file.is_regular_file())
            continue;
        std::ifstream in(file.path(), std::ios::binary);
        std::string const content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content.find(cPassword), std::string::npos) << file.path();
    }
}

TEST_F(RH_TrayActions, BothSettingsEntriesOpenTheSettingsBehindThePassword)
{
    settings->setSettingsAccessPassword(cPassword);
    settings->setEnablePasswordForSettingsDialog(true);
    makeTray();
    tray->show();
    std::vector<QAction*> const settingsEntries = entriesNamed("Einstellungen ...");
    ASSERT_EQ(settingsEntries.size(), 2u) << "the tray's and the application menu's";
    for (QAction* action : settingsEntries) {
        action->trigger();
        settle();
        ASSERT_NE(shownDialog(), nullptr);
        EXPECT_EQ(shownDialog()->windowTitle(), QStringLiteral("Passwortabfrage"));
        EXPECT_EQ(shownSettings(), nullptr);
        enter("falsch");
        settle();
        EXPECT_EQ(shownSettings(), nullptr) << "a wrong password opens nothing";
        enter(cPassword);
        ASSERT_TRUE(settledUntil([&] { return shownSettings() != nullptr; }));
        EXPECT_EQ(shownSettings()->parentWidget(), tray->trayMenu());
        shownSettings()->close();
        settle();
    }
    settings->setEnablePasswordForSettingsDialog(false);
    settingsEntries.front()->trigger();
    settle();
    EXPECT_EQ(shownDialog(), nullptr) << "no password asked";
    EXPECT_NE(shownSettings(), nullptr);
}

TEST_F(RH_TrayActions, BothAboutEntriesShowTheRemoteHostsBox)
{
    repository().localRepo()->creator().registerType<dm::ProductVersion>();
    makeTray();
    tray->show();
    int shown = 0;
    std::vector<QAction*> const aboutEntries = entriesNamed("Über Rezevi-Zara ...");
    ASSERT_EQ(aboutEntries.size(), 2u) << "the tray's and the application menu's";
    for (QAction* action : aboutEntries) {
        action->trigger();
        settle();
        TVXbasicDialog* box = shownDialog();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(shownText(box).contains(QStringLiteral("tavolux Rezevi-Zara"))) << shownText(box).toStdString();
        answer(box, QStringLiteral("OK"));
        settle();
        ++shown;
    }
    EXPECT_EQ(shown, 2);
}

TEST_F(RH_TrayActions, EndingTheMaintenanceAsksAsTheCloseHelperDoes)
{
    BusRecorder recorder(bus);
    makeTray();
    RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule(nullptr, {});
    settle();
    ASSERT_NE(shownDialog(), nullptr);
    QString const expected = shownDialog()->windowTitle() + shownText(shownDialog());
    answer(shownDialog(), QStringLiteral("Nein"));
    settle();

    SmartPtr<dm::LoggedOnUser> const me = newUser("LoggedOnUser~me");
    computer->user = me;
    computer->notifyChange();
    SmartPtr<RemoteHostRequest> request(new RemoteHostRequest());
    request->client = me;
    request->session = new client::test::TraySession();
    membership->current = request;
    membership->notifyChange();
    settle();
    recorder.seen.clear();
    QAction* end = entry(tray->trayMenu(), "Fernwartung beenden");
    ASSERT_TRUE(end->isVisible());
    end->trigger();
    settle();
    TVXbasicDialog* question = shownDialog();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle() + shownText(question), expected);
    answer(question, QStringLiteral("Nein"));
    settle();
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_TRUE(recorder.seen.empty()) << "\"Nein\" closes nothing";
}

TEST_F(RH_TrayActions, WithoutARequestedPasswordEachTriggerFlipsTheSwitch)
{
    settings->setAllowRemoteAccess(false);
    makeTray();
    for (bool expected : { true, false, true }) {
        allowEntry()->trigger();
        settle();
        EXPECT_EQ(shownDialog(), nullptr);
        EXPECT_EQ(storedAllow(), expected);
        EXPECT_EQ(allowEntry()->isChecked(), expected);
    }
}

TEST_F(RH_TrayActions, RequestingSupportNeedsACompanyIdAndBringsTheWindowBack)
{
    BusRecorder bus(this->bus);
    makeTray();
    std::string const restore = std::to_string(int(application::UI_RESTORE));
    std::string const connectTo = std::to_string(int(application::CONNECT_TO_EVENT));

    entry(tray->trayMenu(), "Support anfordern ...")->trigger();
    settle();
    TVXbasicDialog* info = shownDialog();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->windowTitle(), QStringLiteral("tavolux Support-Anfrage"));
    EXPECT_TRUE(shownText(info).contains(
        QStringLiteral("Eine Support-Anfrage ist ohne Firmen-ID nicht möglich. Bitte hinterlegen Sie die Firmen-ID "
                       "Ihres Supporters in den Einstellungen Ihres Dazedo-Dazar.")));
    EXPECT_TRUE(bus.seen.empty());
    answer(info, QStringLiteral("Escape"));
    settle();
    EXPECT_EQ(bus.seen, std::vector<std::string>({ restore }));

    settings->setPreferedCompanyAccount("123456789");
    bus.seen.clear();
    tray->onTrayActivated(QSystemTrayIcon::Trigger);
    tray->onTrayActivated(QSystemTrayIcon::Context);
    settle();
    EXPECT_TRUE(bus.seen.empty()) << "only a double click asks";
    tray->onTrayActivated(QSystemTrayIcon::DoubleClick);
    settle();
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_EQ(bus.seen, std::vector<std::string>({ connectTo + " F 123 456 789", restore }));
}

TEST_F(RH_TrayActions, TheRestartAsksAndOnlyJaStartsTheRestarterElevated)
{
    makeTray();
    entry(tray->trayMenu(), "Rezevi-Zara neu starten")->trigger();
    settle();
    TVXbasicDialog* question = shownDialog();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Rezevi-Zara-Neustart"));
    EXPECT_TRUE(
        shownText(question).contains(QStringLiteral("Wollen Sie den tavolux Rezevi-Zara wirklich neu starten?")));
    answer(question, QStringLiteral("Nein"));
    settle();
    EXPECT_TRUE(pkexec.calls().empty());

    entry(tray->trayMenu(), "Rezevi-Zara neu starten")->trigger();
    settle();
    ASSERT_NE(shownDialog(), nullptr);
    answer(shownDialog(), QStringLiteral("Ja"));
    settle();
    ASSERT_TRUE(hx::test::eventually([&] { return !pkexec.calls().empty(); }));
    std::vector<std::string> const call = pkexec.calls().front();
    ASSERT_GE(call.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(call.end() - 3, call.end()),
        (std::vector<std::string> { hx::io::Path::mProcessPathWithName, "--StartMode", "AsServiceRestarter" }));
}

TEST_F(RH_TrayActions, AFailedRestartIsLoggedWithTheErrorsName)
{
    pkexec.answer(127);
    makeTray();
    std::ostringstream expected;
    expected << "ServiceRestart Problem - " << hx::threading::cStartFailed;
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        tray->restartService();
        EXPECT_TRUE(hx::test::LogCapture::waitForLine("ServiceRestart Problem - ", 30000));
    });
    EXPECT_NE(log.find(expected.str()), std::string::npos) << log;
}

TEST_F(RH_TrayActions, UnreadChatPostingsShowTheBadgeInPlaceOfTheStatePicture)
{
    settings->setAllowRemoteAccess(true);
    makeTray();
    connectionBecomes(dm::ONLINE, hx::NoError);
    std::string const toolTip = tray->toolTip().toStdString();
    QImage const statePicture = QIcon(QStringLiteral(":/client/trayicon_16x16_haken.png")).pixmap(16, 16).toImage();
    EXPECT_EQ(tray->icon().pixmap(16, 16).toImage(), statePicture);

    tools::PixmapWithNumber const badge(
        QPixmap(QStringLiteral(":/shared/chat_notify_orange.png")), QSize(30, 30), 6, 8, 99);
    using Amount = application::AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE, int>;
    for (int count : { 3, 120 }) {
        tray->post2EventBus(Amount::create(count));
        settle();
        EXPECT_EQ(tray->unreadChatCount(), count);
        EXPECT_EQ(tray->icon().pixmap(30, 30).toImage(), badge.withNumber(count).toImage()) << count;
        EXPECT_EQ(tray->trayIcon()->icon().pixmap(30, 30).toImage(), badge.withNumber(count).toImage()) << count;
        EXPECT_EQ(tray->toolTip().toStdString(), toolTip) << "the tool tip stays";
    }
    tray->post2EventBus(Amount::create(0));
    settle();
    EXPECT_EQ(tray->icon().pixmap(16, 16).toImage(), statePicture);
}

TEST_F(RH_TrayActions, TheAccessQuestionsAnswersReachTheSupporter)
{
    makeTray();
    SmartPtr<dm::Supporter> supporter(new dm::Supporter());
    supporter->setServices(&serviceRepository());
    supporter->setRepository(&repository());
    supporter->setForeignCopy(true);
    supporter->setAddr("homeB/Supporter~3");
    supporter->setSyncState(dm::DistributedDO_Base::cInSync);
    supporter->onCreationDone();
    std::vector<int> answers;
    auto record = [&](dm::User::UserAnswer given) { answers.push_back(int(given)); };

    for (auto [button, expected] : { std::pair { "Ja", 0 }, std::pair { "Nein", 1 } }) {
        answers.clear();
        tray->onSupporterFound(supporter, record);
        settle();
        TVXbasicDialog* question = shownDialog();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->windowTitle(), QStringLiteral("Zugriffsanfrage"));
        EXPECT_EQ(question->parentWidget(), nullptr);
        answer(question, QString::fromLatin1(button));
        settle();
        EXPECT_EQ(answers, std::vector<int>({ expected })) << button;
    }
    // A second request while one is open replaces it; the first gets no answer.
    answers.clear();
    std::vector<int> firstAnswers;
    tray->onSupporterFound(supporter, [&](dm::User::UserAnswer given) { firstAnswers.push_back(int(given)); });
    settle();
    tray->onSupporterFound(supporter, record);
    settle();
    ASSERT_NE(shownDialog(), nullptr);
    answer(shownDialog(), QStringLiteral("Ja"));
    settle();
    EXPECT_TRUE(firstAnswers.empty());
    EXPECT_EQ(answers, std::vector<int>({ 0 }));
    supporter->onShutdownBegin();
}

TEST_F(RH_TrayActions, OneAskingThatIsNoSupporterIsRefusedWithoutAQuestion)
{
    makeTray();
    std::vector<int> answers;
    SmartPtr<dm::DomainObject> const notASupporter(new dm::LoggedOnUser());
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        tray->onSupporterFound(notASupporter, [&](dm::User::UserAnswer given) { answers.push_back(int(given)); });
    });
    settle();
    EXPECT_EQ(answers, std::vector<int>({ 1 }));
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_NE(log.find("sl_WrongType"), std::string::npos) << log;
}

TEST_F(RH_TrayActions, ThirtySecondsOfSilenceAnswerNotInTime)
{
    makeTray();
    SmartPtr<dm::Supporter> supporter(new dm::Supporter());
    supporter->setServices(&serviceRepository());
    supporter->setRepository(&repository());
    supporter->setForeignCopy(true);
    supporter->setAddr("homeB/Supporter~4");
    supporter->setSyncState(dm::DistributedDO_Base::cInSync);
    supporter->onCreationDone();
    std::vector<int> answers;
    auto const asked = std::chrono::steady_clock::now();
    tray->onSupporterFound(supporter, [&](dm::User::UserAnswer given) { answers.push_back(int(given)); });
    settle();
    EXPECT_TRUE(answers.empty());
    application::test::expectAFreshAnswerTime(runOutAnswerTime(shownDialog()), AskForAccess::cAnswerTimeMs, asked);
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            return !answers.empty();
        },
        10000));
    settle();
    EXPECT_EQ(answers, std::vector<int>({ 2 }));
    EXPECT_EQ(shownDialog(), nullptr);
    supporter->onShutdownBegin();
}

} // namespace
