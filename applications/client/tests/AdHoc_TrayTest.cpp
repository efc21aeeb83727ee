// The customer module's tray: its picture and tool tip for each connection state and error, the
// pictures of a running remote-maintenance session, the unread-chat badge, the menu and its
// entries from the menu bar, the start at login and the commands that reach the event bus.
#include "TrayModel.h"

#include "presentation/UI/AdHoc_Tray.h"
#include "presentation/UI/SettingsAdHoc.h"

#include "ApplicationLibrary.h"
#include "UiTools.h"
#include "UiToolsStyle.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "events/EventBusEndpoint.h"
#include "hx_test/TestSupport.h"
#include "io/Path.h"
#include "process/Autostart.h"

#include <QAction>
#include <QImage>
#include <QMenu>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace dm = application::dm;
using application::test::SettingsModelTest;
using client::test::TrayReadModel;
using client::test::TraySession;
using client::test::WithApplication;

constexpr char cTitle[] = "tavolux 15.0 - Riduve-Rozav";

// The ids of the events that reach the bus, in order.
class AdHocTrayEvents : public application::EventBusEndpoint {
public:
    explicit AdHocTrayEvents(application::EventBus& bus)
        : application::EventBusEndpoint(bus, 20)
    {
    }
    void onEventBus(std::shared_ptr<QEvent> const& event) override { ids.push_back(int(event->type())); }
    std::vector<int> ids;
};

// A request whose remote access the test switches.
class AdHocRequest : public TrayReadModel {
public:
    bool isWithActiveRemoteAccess() const override { return remoteAccess; }
    bool remoteAccess = true;
};

class AdHocTrayTest : public WithApplication, public SettingsModelTest {
protected:
    AdHocTrayTest()
        : SettingsModelTest(vorna::guest)
    {
        application::InitializeApplication();
        mOldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        setenv("XDG_CONFIG_HOME", (mTemp.path() / "config").c_str(), 1);
        // The entry starts the program beside us.
        mOldProgramFolder = hx::io::Path::mApplicationDirectory;
        hx::io::Path::mApplicationDirectory = (mTemp.path() / "bin").string() + "/";
    }
    ~AdHocTrayTest() override
    {
        tray.reset();
        settle();
        for (SmartPtr<dm::LoggedOnUser> const& user : mUsers)
            user->onShutdownBegin();
        mUsers.clear();
        hx::io::Path::mApplicationDirectory = mOldProgramFolder;
        if (mOldConfig.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", mOldConfig.c_str(), 1);
    }

    SmartPtr<dm::LoggedOnUser> newUser(std::string const& name)
    {
        SmartPtr<dm::LoggedOnUser> user(new dm::LoggedOnUser());
        user->setServices(&serviceRepository());
        user->setRepository(&repository());
        user->setIdentity(name);
        user->setAddr("homeA/" + name);
        user->setSyncState(dm::DistributedDO_Base::cInSync);
        user->onCreationDone();
        mUsers.push_back(user);
        return user;
    }
    static SmartPtr<dm::LastingUserDescription> describing(std::string const& identity)
    {
        SmartPtr<dm::LastingUserDescription> description(new dm::LastingUserDescription());
        description->mUserIdentity = dm::UserIdentity(identity);
        return description;
    }
    static std::vector<std::string> shownEntries(QMenu* menu)
    {
        std::vector<std::string> entries;
        for (QAction* action : menu->actions())
            if (action->isVisible())
                entries.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return entries;
    }
    QAction* entry(std::string const& text) const
    {
        for (QAction* action : tray->trayMenu()->actions())
            if (action->text().toStdString() == text)
                return action;
        return nullptr;
    }
    static QImage pictureOf(QIcon const& icon)
    {
        return icon.pixmap(QSize(30, 30)).toImage().convertToFormat(QImage::Format_ARGB32);
    }
    std::string toolTip() const { return tray->toolTip().toStdString(); }

    application::EventBus bus;
    AdHocTrayEvents events { bus };
    std::unique_ptr<AdHoc_Tray> tray;

private:
    std::string mOldConfig;
    std::string mOldProgramFolder;
    std::vector<SmartPtr<dm::LoggedOnUser>> mUsers;
};

TEST_F(AdHocTrayTest, TheShortFormWaitsForTheFirstChangeAndQuitsWithoutAQuestion)
{
    tray = std::make_unique<AdHoc_Tray>(nullptr, RoleViewModel::ofCustomer(repository()), bus);
    settle();
    EXPECT_EQ(pictureOf(tray->trayIcon()->icon()), pictureOf(QIcon(QStringLiteral(":/shared/faces.ico"))));
    EXPECT_FALSE(pictureOf(tray->trayIcon()->icon()).isNull());
    EXPECT_TRUE(tray->trayIcon()->toolTip().isEmpty());
    EXPECT_FALSE(tray->trayIcon()->isVisible());

    connectionBecomes(dm::CONNECTING, hx::NoError);
    EXPECT_EQ(tray->trayIcon()->toolTip().toStdString(), std::string(cTitle) + "\nVerbindungsaufbau ...");
    EXPECT_EQ(tray->iconState(), 2);

    entry("Beenden")->trigger();
    settle();
    EXPECT_EQ(events.ids, std::vector<int> { application::QUIT_EVENT });
}

TEST_F(AdHocTrayTest, EachConnectionStateHasItsPictureAndToolTip)
{
    std::string const general = "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem "
                                "Fehlercode '%0' an den tavolux Support.";
    auto generalWith = [&](char const* code) {
        std::string text = general;
        return text.replace(text.find("%0"), 2, code);
    };
    std::string const title = cTitle;
    struct Case {
        dm::CurrentOnlineState state;
        int error;
        bool allow;
        int icon;
        std::string toolTip;
    };
    Case const cases[] = {
        { dm::OFFLINE, 0, true, 2, title + "\n" + generalWith("0") },
        { dm::NEED_USER_INPUT, 0, true, 2, title + "\n" + generalWith("0") },
        { dm::OFFLINE, 100104, true, 2, title + "\n" + generalWith("100104") },
        { dm::NEED_USER_INPUT, 100236, true, 2,
            title
                + "\nDie Login-Daten für den Proxy-Server sind nicht korrekt, bitte <a href=\"open proxy auth\" "
                  "style=\"color:#ffaa00\">hier</a> eingeben!" },
        { dm::OFFLINE, 100211, true, 2,
            title + "\nDie Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt." },
        { dm::OFFLINE, 100210, true, 2,
            title + "\nEs wurde keine Verbindung zum Internet gefunden! Bitte prüfen Sie Ihre Netzwerkverbindung." },
        { dm::CONNECTING, 100210, true, 2, title + "\nVerbindungsaufbau ..." },
        { dm::ONLINE, 0, true, 1, title },
        { dm::ONLINE, 0, false, 3, title },
    };
    tray = std::make_unique<AdHoc_Tray>(nullptr, RoleViewModel::ofCustomer(repository()), bus);
    for (Case const& c : cases) {
        settings->setAllowRemoteAccess(c.allow);
        connectionBecomes(c.state, hx::ErrorID(c.error));
        tray->onDomainModelChanged();
        EXPECT_EQ(tray->iconState(), c.icon) << c.state << " " << c.error;
        EXPECT_EQ(toolTip(), c.toolTip) << c.state << " " << c.error;
        EXPECT_EQ(tray->trayIcon()->toolTip().toStdString(), c.toolTip) << "shown as computed";
        EXPECT_EQ(pictureOf(tray->trayIcon()->icon()), pictureOf(QIcon(AdHoc_Tray::iconPathFor(c.icon))));
    }
}

TEST_F(AdHocTrayTest, SessionPicturesPreferControlOverPresentingAndRecordingOverPlain)
{
    struct Case {
        bool presenting;
        bool controlled;
        bool recording;
        int icon;
    };
    Case const cases[] = {
        { false, false, false, 1 },
        { true, false, false, 4 },
        { true, false, true, 6 },
        { true, true, false, 5 },
        { true, true, true, 7 },
        { false, false, true, 1 },
    };
    for (Case const& c : cases)
        EXPECT_EQ(AdHoc_Tray::iconStateFor(dm::ONLINE, true, c.presenting, c.controlled, c.recording), c.icon)
            << c.presenting << c.controlled << c.recording;
    EXPECT_EQ(AdHoc_Tray::iconStateFor(dm::CONNECTING, true, true, true, true), 2) << "a session does not matter";
    std::vector<std::string> const paths { ":/client/tray_icon_standard.png", ":/client/trayicon_16x16_haken.png",
        ":/client/trayicon_16x16_achtung.png", ":/client/tray_icon_grau.png", ":/client/tray_icon_show.png",
        ":/client/trayicon_16x16_hand.png", ":/client/tray_icon_show_recording.png",
        ":/client/tray_icon_controling_recording.png", ":/client/trayicon_16x16_haken.png" };
    for (size_t code = 0; code < paths.size(); ++code)
        EXPECT_EQ(AdHoc_Tray::iconPathFor(int32_t(code)).toStdString(), paths[code]) << code;
}

TEST_F(AdHocTrayTest, TheFullFormFollowsWhoPresentsAndWhoControls)
{
    settings->setAllowRemoteAccess(true);
    connectionBecomes(dm::ONLINE, hx::NoError);
    SmartPtr<dm::LoggedOnUser> const me = newUser("LoggedOnUser~me");
    SmartPtr<AdHocRequest> request(new AdHocRequest());
    SmartPtr<TraySession> session(new TraySession());
    request->session = session;
    tray = std::make_unique<AdHoc_Tray>(nullptr, RoleViewModel::ofRequest(repository(), me, request), bus);
    EXPECT_EQ(tray->iconState(), 1) << "refreshed at once";
    EXPECT_EQ(toolTip(), cTitle);

    auto who = [&](char const* name) {
        return std::string(name) == "me" ? describing(me->getAddr()) : describing("homeB/" + std::string(name));
    };
    struct Case {
        char const* presenter;
        char const* controller;
        bool remoteAccess;
        int icon;
    } const cases[] = {
        { "me", nullptr, true, 4 },
        { "me", "Supporter~eva", true, 5 },
        { "Supporter~eva", "Supporter~eva", true, 1 },
        { "me", "Supporter~eva", false, 1 },
        { nullptr, "me", true, 1 },
    };
    for (Case const& c : cases) {
        session->presenter = c.presenter ? who(c.presenter) : nullptr;
        session->controller = c.controller ? who(c.controller) : nullptr;
        request->remoteAccess = c.remoteAccess;
        request->sessionChangedEvent()(SmartPtr<dm::Session>(session));
        settle();
        EXPECT_EQ(tray->iconState(), c.icon) << (c.presenter ? c.presenter : "-") << " / "
                                             << (c.controller ? c.controller : "-") << " " << c.remoteAccess;
        EXPECT_FALSE(tray->isRecording()) << "a session that records nothing";
    }
}

TEST_F(AdHocTrayTest, TheBadgeStandsForUnreadPostingsAndLeavesTheToolTip)
{
    tray = std::make_unique<AdHoc_Tray>(nullptr, RoleViewModel::ofCustomer(repository()), bus);
    connectionBecomes(dm::CONNECTING, hx::NoError);
    std::string const tip = toolTip();
    QImage const plain = pictureOf(tray->trayIcon()->icon());
    application::EventBusEndpoint poster(bus, 20);
    for (int count : { 5, 120 }) {
        poster.post2EventBus(application::AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE, int>::create(count));
        settle();
        tools::PixmapWithNumber const badge(
            QPixmap(QStringLiteral(":/shared/chat_notify_orange.png")), QSize(30, 30), 6, 8, 99);
        EXPECT_EQ(tray->unreadChatCount(), count);
        EXPECT_EQ(pictureOf(tray->trayIcon()->icon()), pictureOf(QIcon(badge.withNumber(count)))) << count;
        EXPECT_NE(pictureOf(tray->trayIcon()->icon()), plain) << count;
        EXPECT_EQ(toolTip(), tip);
    }
    poster.post2EventBus(application::AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE, int>::create(0));
    settle();
    EXPECT_EQ(pictureOf(tray->trayIcon()->icon()), plain);
}

TEST_F(AdHocTrayTest, TheMenuGetsTheMenuBarEntriesOnceAndHideHidesTheSettings)
{
    tray = std::make_unique<AdHoc_Tray>(nullptr, RoleViewModel::ofCustomer(repository()), bus);
    std::vector<std::string> const own { "tavolux Riduve-Rozav zeigen", "-",
        "tavolux Riduve-Rozav im Hintergrund ausführen", "Beenden" };
    EXPECT_EQ(shownEntries(tray->trayMenu()), own);
    tray->hide();
    EXPECT_FALSE(tray->isMenuBarInitialized()) << "hide before show only hides the icon";
    EXPECT_EQ(shownEntries(tray->trayMenu()), own);

    std::vector<std::string> withBar = own;
    withBar.insert(withBar.end(), { "-", "Über Riduve-Rozav ...", "Einstellungen..." });
    tray->show();
    tray->show();
    EXPECT_TRUE(tray->isMenuBarInitialized());
    EXPECT_EQ(shownEntries(tray->trayMenu()), withBar) << "one set of entries";
    tray->hide();
    withBar.pop_back();
    EXPECT_EQ(shownEntries(tray->trayMenu()), withBar);
    EXPECT_FALSE(tray->trayIcon()->isVisible());
    EXPECT_EQ(entry("Einstellungen...")->menuRole(), QAction::PreferencesRole);
    EXPECT_EQ(entry("Über Riduve-Rozav ...")->menuRole(), QAction::AboutRole);

    entry("Einstellungen...")->trigger();
    settle();
    ASSERT_NE(tray->settingsDialog(), nullptr);
    EXPECT_TRUE(tray->settingsDialog()->isVisible());
}

TEST_F(AdHocTrayTest, TheBackgroundEntryShowsTheRealAutostartState)
{
    tray = std::make_unique<AdHoc_Tray>(nullptr, RoleViewModel::ofCustomer(repository()), bus);
    QAction* const background = tray->backgroundAction();
    ASSERT_TRUE(background->isCheckable());
    EXPECT_FALSE(background->isChecked());
    background->trigger();
    EXPECT_TRUE(background->isChecked());
    ASSERT_TRUE(std::filesystem::exists(service::autostartFileAlways()));
    hx::test::ToolResult const valid
        = hx::test::runTool({ "desktop-file-validate", service::autostartFileAlways() }, { .errorsToOut = true });
    EXPECT_EQ(valid.status, 0) << valid.out;
    background->trigger();
    EXPECT_FALSE(background->isChecked());
    EXPECT_FALSE(std::filesystem::exists(service::autostartFileAlways()));

    // A folder that cannot take the entry: the tick does not stay.
    std::filesystem::remove_all(mTemp.path() / "config" / "autostart");
    hx::test::writeFile((mTemp.path() / "config" / "autostart").string(), "a file, not a folder");
    background->trigger();
    EXPECT_FALSE(background->isChecked());
}

TEST_F(AdHocTrayTest, OnlyADoubleClickRestoresAndShowPostsRestore)
{
    tray = std::make_unique<AdHoc_Tray>(nullptr, RoleViewModel::ofCustomer(repository()), bus);
    for (auto reason : { QSystemTrayIcon::Trigger, QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick })
        tray->onTrayActivated(reason);
    settle();
    EXPECT_TRUE(events.ids.empty());
    tray->onTrayActivated(QSystemTrayIcon::DoubleClick);
    entry("tavolux Riduve-Rozav zeigen")->trigger();
    settle();
    EXPECT_EQ(events.ids, (std::vector<int> { application::UI_RESTORE, application::UI_RESTORE }));
}

} // namespace
