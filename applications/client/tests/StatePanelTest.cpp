// The remote-access state panel over a request, session and computer whose answers the test sets:
// the icons' tool tips and the emergency stop's visibility for each presenter and controller, the
// file-transfer icon alone following this computer, the supporter's name, and the emergency stop
// reaching the session only while the supporter controls this computer, from the hot key only
// through the panel's own thread, and file transfer that cannot write its files told once.
#include "TrayModel.h"

#include "presentation/ShownDialogs.h"

#include "presentation/UI/InRemoteAccessStateView.h"

#include "hx_test/LogCapture.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <thread>

namespace {

using client::test::TrayReadModel;
using client::test::TraySession;
using client::test::WithApplication;

// This computer, with file transfers running when the test says so.
class PanelComputer : public application::dm::LocalComputer {
public:
    SmartPtr<application::dm::Computer> computer() const override { return nullptr; }
    bool hasActiveFileTransfers() const override { return transfers; }
    hx::ErrorID fileTransferWriteError() const override { return writeError; }
    bool transfers = false;
    hx::ErrorID writeError = hx::NoError;
};

class StatePanelTest : public WithApplication, public application::test::SettingsModelTest {
protected:
    StatePanelTest()
    {
        repository().localRepo()->creator().registerType<PanelComputer>();
        computer = hx::smart_ptr::static_pointer_cast<PanelComputer>(
            repository().instance<application::dm::LocalComputer>());
        me = new application::dm::LoggedOnUser();
        me->setServices(&serviceRepository());
        me->setRepository(&repository());
        me->setIdentity("me");
        me->setAddr("homeA/me");
        me->setSyncState(application::dm::DistributedDO_Base::cInSync);
        me->onCreationDone();
        request = new TrayReadModel();
        panel = std::make_unique<InRemoteAccessStateView>(nullptr);
        panel->setup(RoleViewModel::ofRequest(repository(), me, request), bus);
        settle();
    }
    ~StatePanelTest() override
    {
        panel.reset();
        settle();
        request = nullptr;
        computer = nullptr;
        me->onShutdownBegin();
        me = nullptr;
    }
    QString tipOf(char const* name) const
    {
        auto* label = panel->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->toolTip() : QStringLiteral("<none>");
    }
    QPushButton* stopButton() const
    {
        return panel->findChild<QPushButton*>(QStringLiteral("pushButtonEmergencyStop"));
    }
    static SmartPtr<application::dm::LastingUserDescription> describing(std::string const& identity)
    {
        SmartPtr<application::dm::LastingUserDescription> description(new application::dm::LastingUserDescription());
        description->mUserIdentity = application::dm::UserIdentity(identity);
        return description;
    }
    // Assigns a session with this presenter and controller ("me", a supporter's name or none).
    void sessionWith(char const* presenter, char const* controller)
    {
        // A description names a user by the address of its object.
        auto who = [this](char const* name) {
            return std::string(name) == "me" ? describing(me->getAddr()) : describing("homeB/" + std::string(name));
        };
        if (!request->session)
            request->session = new TraySession();
        request->session->presenter = presenter ? who(presenter) : nullptr;
        request->session->controller = controller ? who(controller) : nullptr;
        request->sessionChangedEvent()(request->session);
        settle();
    }

    application::EventBus bus;
    SmartPtr<PanelComputer> computer;
    SmartPtr<application::dm::LoggedOnUser> me;
    SmartPtr<TrayReadModel> request;
    std::unique_ptr<InRemoteAccessStateView> panel;
};

TEST_F(StatePanelTest, IconsAndTheStopButtonFollowWhoPresentsAndControls)
{
    EXPECT_EQ(stopButton()->text(), "NOT-AUS (F12)");
    EXPECT_EQ(stopButton()->toolTip(), "Deaktiviert den Fernzugriff");
    EXPECT_TRUE(stopButton()->isHidden());
    struct Row {
        char const* presenter;
        char const* controller;
        bool controlled;
        bool showing;
    };
    Row const rows[] = {
        { nullptr, nullptr, false, false },
        { "me", nullptr, false, true },
        { "me", "Supporter~eva", true, true },
        { "Supporter~eva", "me", false, false },
        { nullptr, "Supporter~eva", false, false },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(
            std::string(row.presenter ? row.presenter : "-") + " / " + (row.controller ? row.controller : "-"));
        sessionWith(row.presenter, row.controller);
        EXPECT_EQ(tipOf("labelRemoteAccessState"),
            row.controlled ? "Ihr Supporter hat Fernzugriff" : "Ihr Supporter hat keinen Fernzugriff");
        EXPECT_EQ(tipOf("labelShowScreenState"),
            row.showing ? "Ihr Bildschirm wird übertragen" : "Ihr Bildschirm wird nicht übertragen");
        EXPECT_EQ(tipOf("labelRecordingState"), "Die Fernwartung wird nicht aufgezeichnet");
        EXPECT_EQ(stopButton()->isHidden(), !row.showing);
        EXPECT_EQ(panel->meIsRemoteControlled(), row.controlled);
    }
    // The session ends: every session icon falls back and the button goes.
    request->session = nullptr;
    request->sessionChangedEvent()(nullptr);
    settle();
    EXPECT_EQ(tipOf("labelShowScreenState"), "Ihr Bildschirm wird nicht übertragen");
    EXPECT_TRUE(stopButton()->isHidden());
}

TEST_F(StatePanelTest, OnlyTheTransferIconFollowsThisComputer)
{
    sessionWith("me", "Supporter~eva");
    EXPECT_EQ(tipOf("labelFileTransferState"), "Keine Dateien werden übertragen");
    computer->transfers = true;
    request->session->presenter = nullptr;
    computer->notifyChange();
    settle();
    EXPECT_EQ(tipOf("labelFileTransferState"), "Dateien werden übertragen");
    EXPECT_EQ(tipOf("labelShowScreenState"), "Ihr Bildschirm wird übertragen") << "not refreshed by the computer";
    computer->transfers = false;
    computer->notifyChange();
    settle();
    EXPECT_EQ(tipOf("labelFileTransferState"), "Keine Dateien werden übertragen");
}

TEST_F(StatePanelTest, WithoutASupporterNameItIsIhrSupporter)
{
    EXPECT_EQ(panel->supporterName(), "Ihr Supporter");
}

TEST_F(StatePanelTest, TheStopReachesTheSessionOnlyWhileControlledAndTheHotKeyOnlyThroughTheQueue)
{
    auto const stopsLogged = [](std::string const& log) {
        size_t count = 0;
        for (size_t at = log.find("Session::emergencyRemoteAccessStop"); at != std::string::npos;
             at = log.find("Session::emergencyRemoteAccessStop", at + 1))
            ++count;
        return count;
    };
    sessionWith("me", nullptr);
    std::string log = hx::test::LogCapture::loggedBy([&] {
        stopButton()->click();
        panel->onHotKeyPressed(false);
        settle();
    });
    EXPECT_EQ(stopsLogged(log), 0u) << log;

    // This test's session has no home to answer from: the call fails, which is only logged.
    sessionWith("me", "Supporter~eva");
    log = hx::test::LogCapture::loggedBy([&] {
        stopButton()->click();
        settle();
    });
    EXPECT_EQ(stopsLogged(log), 1u) << log;

    log = hx::test::LogCapture::loggedBy([&] {
        std::thread([this] { panel->onHotKeyPressed(false); }).join();
        panel->onHotKeyPressed(true);
        settle();
    });
    EXPECT_EQ(stopsLogged(log), 1u) << log;
}

// File transfer that cannot start for a file it cannot write is told once while a session runs, in
// the session's window: not before the session, not again for the same cause, again for another.
TEST_F(StatePanelTest, FileTransferThatCannotWriteItsFilesIsToldOnceInTheSession)
{
    using application::test::shownDialog;
    computer->writeError = hx::hx_CouldNotCreateFile;
    computer->notifyChange();
    settle();
    EXPECT_EQ(shownDialog(), nullptr) << "told before a session";

    sessionWith("me", nullptr);
    TVXbasicDialog* told = shownDialog();
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->windowTitle(), QStringLiteral("Dateiübertragung"));
    EXPECT_EQ(application::test::shownText(told),
        QStringLiteral("Die Dateiübertragung kann nicht gestartet werden: Eine Datei, die sie braucht, kann nicht "
                       "geschrieben werden. Bitte wenden Sie sich mit dem Fehlercode '100500' an den tavolux "
                       "Support."));
    application::test::answer(told, QStringLiteral("OK"));
    application::test::settleDialogs();
    EXPECT_EQ(shownDialog(), nullptr);

    computer->notifyChange();
    sessionWith("me", "Supporter~eva");
    EXPECT_EQ(shownDialog(), nullptr) << "told twice";

    computer->writeError = hx::hx_CouldNotWriteFile;
    computer->notifyChange();
    settle();
    told = shownDialog();
    ASSERT_NE(told, nullptr);
    EXPECT_TRUE(application::test::shownText(told).contains(QStringLiteral("'100503'")));
    application::test::answer(told, QStringLiteral("OK"));
    application::test::settleDialogs();
}

} // namespace
