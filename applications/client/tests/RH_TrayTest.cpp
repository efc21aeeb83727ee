// The remote host's tray: its icon and tool tip for each connection state and session (a table
// of the view model, then the tray following a real desired connection and settings object), its
// menu in order with what is shown when, and the access question hooked into each logged-on user
// object the local computer names; and how often it reads the remote-access switch.
#include "TrayModel.h"

#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "hx_test/LayerTimerRelease.h"
#include "hx_test/LogCapture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace dm = application::dm;
using client::test::RH_TrayTest;
using client::test::TrayReadModel;
using client::test::TraySession;

// Each row below whose last state is not ONLINE expects this icon; the ONLINE rows bring icons of
// their own, chosen by the switch and the session.
constexpr char const* cAchtung = ":/client/trayicon_16x16_achtung.png";
// Opens the tool tip in the connecting and online rows. The offline rows and the one that needs
// user input expect the error text alone, without this line. The later tests spell the same text
// out in their literals, so a change here has to be made there too.
constexpr char const* cFirstLine = "tavolux 15.0 Rezevi-Zara";

// A connection state reached with an error.
struct Step {
    // The pair goes straight into overtake(), so a row can lay down any history without a real
    // connection.
    dm::CurrentOnlineState state;
    int error;
};

// Each row replays its steps into a fresh LastOnlineState, takes the facts from the last step and
// hands both to viewModelFor(). That function gets everything as arguments, so no tray, no event
// queue and no settings object are needed here.
TEST(RH_TrayViewModel, IconAndToolTipForEachStateAndSession)
{
    // Expected for a code that has no text of its own. The error-free offline state falls under it
    // as well and then shows "Fehlercode 0".
    std::string const general = "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem "
                                "Fehlercode %0 an den tavolux Support.";
    // Works on a copy, so the template keeps its placeholder for the next row. The two characters
    // of "%0" give way to the code: "100001" yields "Fehlercode 100001". The lambda's deduced
    // return type is a plain string, so the result outlives the local copy.
    auto generalWith = [&](char const* code) {
        std::string text = general;
        return text.replace(text.find("%0"), 2, code);
    };
    // Needed twice: alone while offline with 100246, and below the first line while connecting
    // after that failure.
    std::string const overload
        = "Der Verbindungsserver nimmt aufgrund von Wartungsarbeiten momentan keine Verbindungen an.";
    struct Case {
        char const* what;
        // Must hold at least one step, because back() is read for the current state and error.
        std::vector<Step> steps; // from the start, the last one is now
        bool allow;
        bool showing;
        bool recorded;
        bool controlled;
        std::string path;
        std::string toolTip;
    };
    // The four flags stand in the order allow, showing, recorded, controlled. In "connecting after
    // a failure" the steps are ONLINE, OFFLINE with 100246, CONNECTING: the state before the
    // current one is a failure, so its text replaces "Verbindungsaufbau...". With ONLINE between
    // the failure and CONNECTING, the failure is no longer the last change and the plain
    // connecting text returns.
    Case const cases[] = {
        { "offline without error", { { dm::OFFLINE, 0 } }, true, false, false, false, cAchtung, generalWith("0") },
        { "disconnected by the server", { { dm::OFFLINE, 100204 } }, true, false, false, false, cAchtung,
            "Verbindung zum Server wurde getrennt." },
        { "no internet", { { dm::OFFLINE, 100210 } }, true, false, false, false, cAchtung,
            "Keine Verbindung zum Internet, prüfen Sie bitte ihre Netzwerkverbindung." },
        { "unknown network", { { dm::OFFLINE, 100211 } }, true, false, false, false, cAchtung,
            "Die Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt." },
        { "proxy login", { { dm::NEED_USER_INPUT, 100236 } }, true, false, false, false, cAchtung,
            "Die Login-Daten fürden Proxy-Server sind nicht korrekt! Bitte geben Sie die Daten in den Einstellungen "
            "ein." },
        { "overload", { { dm::OFFLINE, 100246 } }, true, false, false, false, cAchtung, overload },
        { "gateway key", { { dm::OFFLINE, 100261 } }, true, false, false, false, cAchtung,
            "Fehler beim Anmelden am Server." },
        { "another error", { { dm::OFFLINE, 100001 } }, true, false, false, false, cAchtung, generalWith("100001") },
        { "connecting after a failure", { { dm::ONLINE, 0 }, { dm::OFFLINE, 100246 }, { dm::CONNECTING, 0 } }, true,
            false, false, false, cAchtung, std::string(cFirstLine) + "\n" + overload },
        { "connecting after an error-free offline", { { dm::ONLINE, 0 }, { dm::OFFLINE, 0 }, { dm::CONNECTING, 0 } },
            true, false, false, false, cAchtung, std::string(cFirstLine) + "\nVerbindungsaufbau..." },
        { "connecting after online", { { dm::OFFLINE, 100246 }, { dm::ONLINE, 0 }, { dm::CONNECTING, 0 } }, true, false,
            false, false, cAchtung, std::string(cFirstLine) + "\nVerbindungsaufbau..." },
        { "online, access allowed", { { dm::ONLINE, 0 } }, true, false, false, false,
            ":/client/trayicon_16x16_haken.png", std::string(cFirstLine) + "\nFernzugriff aktiviert." },
        { "online, access refused", { { dm::ONLINE, 0 } }, false, false, false, false, ":/client/tray_icon_grau.png",
            std::string(cFirstLine) + "\nFernzugriff deaktiviert." },
        { "showing", { { dm::ONLINE, 0 } }, true, true, false, false, ":/client/tray_icon_show.png",
            std::string(cFirstLine) + "\nFernzugriff aktiviert.\nSie zeigen Ihren Bildschirm." },
        { "showing, recorded", { { dm::ONLINE, 0 } }, false, true, true, false, ":/client/tray_icon_show_recording.png",
            std::string(cFirstLine)
                + "\nFernzugriff deaktiviert.\nSie zeigen Ihren Bildschirm.\nDie Aufzeichnung der Fernwartung läuft." },
        { "controlled", { { dm::ONLINE, 0 } }, true, false, false, true, ":/client/trayicon_16x16_hand.png",
            std::string(cFirstLine) + "\nFernzugriff aktiviert.\nIhr Computer wird ferngesteuert." },
        { "controlled, recorded", { { dm::ONLINE, 0 } }, true, false, true, true,
            ":/client/tray_icon_controling_recording.png",
            std::string(cFirstLine)
                + "\nFernzugriff aktiviert.\nIhr Computer wird ferngesteuert.\nDie Aufzeichnung der Fernwartung "
                  "läuft" },
        { "showing and controlled", { { dm::ONLINE, 0 } }, true, true, false, true, ":/client/trayicon_16x16_hand.png",
            std::string(cFirstLine)
                + "\nFernzugriff aktiviert.\nSie zeigen Ihren Bildschirm.\nIhr Computer wird ferngesteuert." },
        { "a session does not matter offline", { { dm::OFFLINE, 100261 } }, true, true, true, true, cAchtung,
            "Fehler beim Anmelden am Server." },
    };
    for (Case const& c : cases) {
        // Made anew for each row, so that no row inherits the history of the one before.
        RH_Tray::LastOnlineState last;
        // The last step is replayed too, so afterwards the history holds the current state
        // together with the one it came from.
        for (Step const& step : c.steps)
            last.overtake(step.state, hx::ErrorID(step.error));
        RH_Tray::ViewFacts facts;
        facts.state = c.steps.back().state;
        // This is the error of the current state alone. While connecting it is 0, so an older
        // failure can reach the tool tip through `last` and by no other way.
        facts.lastError = hx::ErrorID(c.steps.back().error);
        facts.allowRemoteAccess = c.allow;
        facts.showing = c.showing;
        facts.recorded = c.recorded;
        facts.remoteControlled = c.controlled;
        RH_Tray::ViewModel const model = RH_Tray::viewModelFor(facts, last);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's
        // name tells which one failed.
        EXPECT_EQ(model.iconPath.toStdString(), c.path) << c.what;
        EXPECT_EQ(model.toolTip.toStdString(), c.toolTip) << c.what;
    }
}

// The history moves on a change of state, not on a change of error. Were a repeated state taken
// over, it would push out the state before it, and the tool tip while connecting would lose the
// failure it has to show.
TEST(RH_TrayViewModel, TheLastStateChangeIsKeptOnlyOnAChange)
{
    RH_Tray::LastOnlineState last;
    last.overtake(dm::OFFLINE, hx::ErrorID(100246)); // the state it starts in: no change
    // The error 100246 was dropped along with the repeated state, so the history knows of no
    // failure yet.
    EXPECT_FALSE(last.wasFailure());
    last.overtake(dm::CONNECTING, hx::NoError);
    last.overtake(dm::CONNECTING, hx::ErrorID(100261)); // same state, a new error: kept as it was
    EXPECT_TRUE(last.was(dm::OFFLINE));
    // Still the 0 that came with the step into CONNECTING; the 100261 of the repeated call did not
    // get in.
    EXPECT_EQ(last.currentError, 0);
    // This time OFFLINE is a real change and brings its error along. The next step to CONNECTING
    // moves the pair back by one, so 100261 is then found as the previous error.
    last.overtake(dm::OFFLINE, hx::ErrorID(100261));
    last.overtake(dm::CONNECTING, hx::NoError);
    EXPECT_TRUE(last.was(dm::OFFLINE));
    EXPECT_EQ(last.previousError, 100261);
}

// What shownEntries() returns outside a session, a separator being "-". The menu test inserts the
// session's entry before the last element, so "Über" has to stay last in this list.
std::vector<std::string> const cBaseMenu = {
    "tavolux Riduve-Rozav zeigen",
    "Support anfordern ...",
    "-",
    "Einstellungen ...",
    "Fernzugriff erlauben",
    "Rezevi-Zara neu starten",
    "-",
    "Über Rezevi-Zara ...",
};

// One tray is led through idle, session, shown, hidden, shown again and back to no session. The
// steps build on each other: later comparisons use the menu and the entry counts taken earlier, so
// they cannot be reordered freely.
TEST_F(RH_TrayTest, MenuEntriesInOrderAndWhenTheyShow)
{
    makeTray();
    EXPECT_EQ(shownEntries(tray->trayMenu()), cBaseMenu);
    // Making the tray does not make the menu bar; the first show() does.
    EXPECT_FALSE(tray->isMenuBarInitialized());
    for (QAction* action : tray->trayMenu()->actions()) {
        // A hidden entry may be disabled; what the user can see has to be usable.
        if (action->isVisible()) {
            EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
        }
    }
    EXPECT_TRUE(entry(tray->trayMenu(), "Fernzugriff erlauben")->isCheckable());

    // During a session the end of the remote maintenance is offered before "Über".
    SmartPtr<TrayReadModel> request(new TrayReadModel());
    // The session is in place before the request becomes current, so that the one announcement
    // below already leads to a complete state.
    request->session = new TraySession();
    membership->current = request;
    // Setting the field tells nobody. The announcement does, and settle() lets what it queued run
    // before the checks.
    membership->notifyChange();
    settle();
    EXPECT_TRUE(tray->withinSession());
    std::vector<std::string> inSession = cBaseMenu;
    // The base list has eight entries, so the new one lands at index 7 and "Über" moves to index
    // 8.
    inSession.insert(inSession.end() - 1, "Fernwartung beenden");
    EXPECT_EQ(shownEntries(tray->trayMenu()), inSession);

    // Shown, the application menu bar is made once, with its two entries; the tray menu, which
    // holds both commands itself, stays as it was.
    int const actions = tray->trayMenu()->actions().size();
    std::vector<std::string> const bar { "defaultMac/Über Rezevi-Zara ...", "defaultMac/Einstellungen ..." };
    tray->show();
    // Kept to compare after the second show(): a bar made anew would have another address.
    QMenuBar const* const made = tray->menuBar();
    tray->show();
    EXPECT_TRUE(tray->isMenuBarInitialized());
    EXPECT_EQ(tray->menuBar(), made) << "one menu bar";
    EXPECT_EQ(barEntries(tray->menuBar()), bar);
    EXPECT_FALSE(tray->menuBar()->isVisible()) << "no window of its own";
    EXPECT_EQ(shownEntries(tray->trayMenu()), inSession);
    // Counts hidden actions too, which shownEntries() leaves out, so an entry added to the tray
    // menu but not visible would be noticed here.
    EXPECT_EQ(tray->trayMenu()->actions().size(), actions);
    // Both menus have an entry of this text: index 0 is the tray's, index 1 the bar's. On macOS Qt
    // uses the roles to place the settings and about entries in the application menu.
    EXPECT_EQ(entriesNamed("Einstellungen ...").at(1)->menuRole(), QAction::PreferencesRole);
    EXPECT_EQ(entriesNamed("Über Rezevi-Zara ...").at(1)->menuRole(), QAction::AboutRole);
    // hide() takes away the icon and the bar's settings entry, but must leave the tray menu's own
    // entry of the same text alone.
    tray->hide();
    EXPECT_FALSE(tray->trayIcon()->isVisible());
    EXPECT_FALSE(entriesNamed("Einstellungen ...").at(1)->isVisible()) << "the bar's settings entry hidden";
    EXPECT_TRUE(entriesNamed("Einstellungen ...").at(0)->isVisible()) << "the tray's stays";
    tray->show();
    EXPECT_TRUE(entriesNamed("Einstellungen ...").at(1)->isVisible());
    EXPECT_EQ(shownEntries(tray->trayMenu()), inSession);

    // The request without a session, then no request: the entry goes again.
    request->session = nullptr;
    // First way out of a session: the request stays current but has no session any more.
    membership->notifyChange();
    settle();
    EXPECT_FALSE(tray->withinSession());
    // Second way out: the session is put back before the request is taken away, so a missing
    // request has to be enough by itself.
    request->session = new TraySession();
    membership->current = nullptr;
    membership->notifyChange();
    settle();
    EXPECT_FALSE(tray->withinSession());
    std::vector<std::string> const after = shownEntries(tray->trayMenu());
    // The entries were copied into one vector first, since begin() and end() have to belong to the
    // same object.
    EXPECT_EQ(std::count(after.begin(), after.end(), std::string("Fernwartung beenden")), 0);
}

// Without a bar there is no settings entry to hide, so hide() has to cope with that and must not
// make the bar just to hide something in it.
TEST_F(RH_TrayTest, HiddenBeforeItWasShownItMakesNoMenuBarEntries)
{
    makeTray();
    tray->hide();
    EXPECT_FALSE(tray->isMenuBarInitialized());
    EXPECT_EQ(shownEntries(tray->trayMenu()), cBaseMenu);
}

TEST_F(RH_TrayTest, ToolTipAndCheckMarkFollowTheConnectionAndTheSettings)
{
    // Set before the tray is made, so that its first reading is known and the later step to false
    // is a real change.
    settings->setAllowRemoteAccess(true);
    makeTray();
    // Fetched once and checked after each step, so the tray has to update this action and not
    // replace it by a new one.
    QAction* allow = entry(tray->trayMenu(), "Fernzugriff erlauben");
    // The connection has not moved yet: it is offline with error 0, as in the first row of the
    // table above.
    EXPECT_EQ(toolTip(),
        "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem "
        "Fehlercode 0 an den tavolux Support.");
    connectionBecomes(dm::ONLINE, hx::NoError);
    EXPECT_EQ(toolTip(), "tavolux 15.0 Rezevi-Zara\nFernzugriff aktiviert.");
    EXPECT_EQ(tray->iconPath().toStdString(), ":/client/trayicon_16x16_haken.png");
    EXPECT_TRUE(allow->isChecked());

    // The settings object announces the change by itself; the queue only has to run.
    settings->setAllowRemoteAccess(false);
    settle();
    EXPECT_EQ(toolTip(), "tavolux 15.0 Rezevi-Zara\nFernzugriff deaktiviert.");
    EXPECT_EQ(tray->iconPath().toStdString(), ":/client/tray_icon_grau.png");
    EXPECT_FALSE(allow->isChecked());

    // The failure text stands alone here. In the next step, while connecting, the same text comes
    // below the first line, taken from the remembered last change.
    connectionBecomes(dm::OFFLINE, hx::ErrorID(100261));
    EXPECT_EQ(toolTip(), "Fehler beim Anmelden am Server.");
    connectionBecomes(dm::CONNECTING, hx::NoError);
    EXPECT_EQ(toolTip(), "tavolux 15.0 Rezevi-Zara\nFehler beim Anmelden am Server.");
    // Being online in between replaces the failure as the last change, so the second connecting
    // step shows its plain text.
    connectionBecomes(dm::ONLINE, hx::NoError);
    connectionBecomes(dm::CONNECTING, hx::NoError);
    EXPECT_EQ(toolTip(), "tavolux 15.0 Rezevi-Zara\nVerbindungsaufbau...");
}

// The session speaks of this user only in two cases: he presents, or he presents and somebody else
// is the controller. A controller without this user's presentation adds no line and leaves the
// icon of the plain online state.
TEST_F(RH_TrayTest, SessionLinesSayWhoShowsAndWhoControls)
{
    settings->setAllowRemoteAccess(true);
    makeTray();
    connectionBecomes(dm::ONLINE, hx::NoError);
    SmartPtr<dm::LoggedOnUser> const me = newUser("LoggedOnUser~me");
    // Gives the tray the user to compare the presenter and the controller with; set before the
    // announcement below.
    membership->member = me;
    SmartPtr<TrayReadModel> request(new TrayReadModel());
    SmartPtr<TraySession> session(new TraySession());
    request->session = session;
    membership->current = request;
    membership->notifyChange();
    settle();

    // `lines` is what the row adds to the two fixed lines. With presenter "me" and controller
    // "Supporter~eva" both lines come and the hand wins over the screen icon; with the presenter
    // gone and the same controller it is empty.
    struct Case {
        char const* presenter;
        char const* controller;
        std::string lines;
        char const* path;
    } const cases[] = {
        { nullptr, nullptr, "", ":/client/trayicon_16x16_haken.png" },
        { "me", nullptr, "\nSie zeigen Ihren Bildschirm.", ":/client/tray_icon_show.png" },
        { "Supporter~eva", nullptr, "", ":/client/trayicon_16x16_haken.png" },
        { "me", "Supporter~eva", "\nSie zeigen Ihren Bildschirm.\nIhr Computer wird ferngesteuert.",
            ":/client/trayicon_16x16_hand.png" },
        { nullptr, "me", "", ":/client/trayicon_16x16_haken.png" },
        // After F12 the presentation ends while the session still names its last controller.
        { nullptr, "Supporter~eva", "", ":/client/trayicon_16x16_haken.png" },
        { "Supporter~eva", "Supporter~eva", "", ":/client/trayicon_16x16_haken.png" },
    };
    // A description names a user by the address of its object.
    auto who = [&](char const* name) {
        // "me" becomes the address of the user object made above, any other name an address such
        // as "homeB/Supporter~eva", which cannot match it.
        return std::string(name) == "me" ? describing(me->getAddr()) : describing("homeB/" + std::string(name));
    };
    for (Case const& c : cases) {
        // A null name has to be caught before who(), which builds a string from it. Null then
        // means that nobody holds the part.
        session->presenter = c.presenter ? who(c.presenter) : nullptr;
        session->controller = c.controller ? who(c.controller) : nullptr;
        // Only the session announces itself, not the membership, so the tray has to follow the
        // session object it found there.
        session->notifyChange();
        settle();
        EXPECT_EQ(toolTip(), "tavolux 15.0 Rezevi-Zara\nFernzugriff aktiviert." + c.lines)
            << (c.presenter ? c.presenter : "-") << " / " << (c.controller ? c.controller : "-");
        EXPECT_EQ(tray->iconPath().toStdString(), c.path);
        EXPECT_FALSE(tray->isRecorded()) << "a session that records nothing";
    }
}

// The question has to move with the computer's user: set on the new object, taken from the old
// one, and gone when there is no user or no tray.
TEST_F(RH_TrayTest, EveryNewLoggedOnUserObjectGetsTheAccessQuestion)
{
    makeTray();
    SmartPtr<dm::LoggedOnUser> const first = newUser("LoggedOnUser~1");
    SmartPtr<dm::LoggedOnUser> const second = newUser("LoggedOnUser~2");
    // The tray's question looks the supporter up, which fails here and is logged with its
    // method; a user without the question refuses at once.
    auto asked = [&](SmartPtr<dm::LoggedOnUser> const& user) {
        int answers = 0;
        // settle() runs inside the captured part, so that what the queue logs is caught as well.
        std::string const log = hx::test::LogCapture::loggedBy([&] {
            user->askForAllowRemoteHostAccess(
                "peer", dm::UserIdentity("Supporter~eva"), [&](std::string const&) { ++answers; },
                [&](hx::ErrorID) { ++answers; });
            settle();
        });
        // None would leave the asking side waiting, two would answer it twice.
        EXPECT_EQ(answers, 1) << "one answer either way";
        // An answer comes with and without the tray's question, so the count cannot tell them
        // apart; the logged method name can.
        return log.find("mit der Methode 'askForAllowRemoteHostAccess'") != std::string::npos;
    };
    // The rows follow on each other. "Replaced by the second" expects the first user to have lost
    // the question, "the first anew" that an object once released can be hooked again.
    struct Case {
        char const* what;
        SmartPtr<dm::LoggedOnUser> now;
        bool firstAsked;
        bool secondAsked;
    } const cases[] = {
        { "none yet", nullptr, false, false },
        { "the first", first, true, false },
        { "replaced by the second", second, false, true },
        { "none again", nullptr, false, false },
        { "the first anew", first, true, false },
    };
    for (Case const& c : cases) {
        computer->user = c.now;
        computer->notifyChange();
        settle();
        EXPECT_EQ(tray->hookedUser(), c.now) << c.what;
        EXPECT_EQ(asked(first), c.firstAsked) << c.what;
        EXPECT_EQ(asked(second), c.secondAsked) << c.what;
    }
    // A tray that goes leaves no question behind that nobody would answer.
    tray.reset();
    // The last row left the first user hooked, so he is the one who shows whether the tray took
    // its question back.
    EXPECT_FALSE(asked(first));
}

// The real settings, counting the reads of the remote-access switch: each one syncs the settings
// files and, in a user's process, asks the root service.
class CountingSettings : public dm::Configuration_w_Qt {
public:
    bool getAllowRemoteAccess() const override
    {
        ++reads;
        return Configuration_w_Qt::getAllowRemoteAccess();
    }
    // Mutable because the getter that counts is const.
    mutable int reads = 0;
};

// Counts the changes the tray's model announces.
class ChangeCounter : public hx::delegate::CallBack {
public:
    void changed() { ++changes; }
    int changes = 0;
};

class RH_TraySwitchReads : public RH_TrayTest {
protected:
    // The creator goes to the base class, so that the fixture's settings object is a
    // CountingSettings from the beginning.
    RH_TraySwitchReads()
        : RH_TrayTest(new application::service::DomainObjectCreator::Creator<CountingSettings>())
    {
    }
    // The cast is not checked at run time; it holds because the constructor above chose the type
    // of the settings object.
    int reads() const { return static_cast<CountingSettings const&>(*settings).reads; }
};

// One read of the switch per change the tray follows, handed to the icon, the tool tip and the
// check mark alike.
TEST_F(RH_TraySwitchReads, TheRemoteAccessSwitchIsReadOncePerChange)
{
    settings->setAllowRemoteAccess(true);
    // Made here and not by makeTray(), so that the counter can listen to the very model the tray
    // reads.
    std::shared_ptr<RoleViewModel> const model = RoleViewModel::ofRemoteHost(repository());
    ChangeCounter counter;
    model->onChange(&counter, &ChangeCounter::changed);
    tray = std::make_unique<RH_Tray>(model, bus);
    // Lets the first announcements run out before the first row notes its counts.
    settle();
    QAction* allow = entry(tray->trayMenu(), "Fernzugriff erlauben");
    // A null action would be dereferenced in each row, so the test ends here.
    ASSERT_NE(allow, nullptr);
    using Amount = application::AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE, int>;
    struct Case {
        char const* what;
        std::function<void()> change;
        // These come over the event bus and not through the model's announcement, so the counter
        // misses them and the row has to name them. Two posted counts with no announcement of the
        // model demand two reads.
        int postings; // unread-chat counts posted, each a change of its own
    } const cases[] = {
        { "online", [&] { connectionBecomes(dm::ONLINE, hx::NoError); }, 0 },
        { "an unread chat", [&] { tray->post2EventBus(Amount::create(2)); }, 1 },
        { "two unread counts",
            [&] {
                tray->post2EventBus(Amount::create(5));
                tray->post2EventBus(Amount::create(0));
            },
            2 },
        { "offline with an error", [&] { connectionBecomes(dm::OFFLINE, hx::ErrorID(100261)); }, 0 },
        { "connecting", [&] { connectionBecomes(dm::CONNECTING, hx::NoError); }, 0 },
    };
    for (Case const& c : cases) {
        // Both counts run on through the whole test, so each row compares differences.
        int const readsBefore = reads();
        int const changesBefore = counter.changes;
        c.change();
        settle();
        int const changes = counter.changes - changesBefore + c.postings;
        // Without this a change that reached nobody would pass, with 0 reads for 0 changes.
        EXPECT_GE(changes, 1) << c.what;
        EXPECT_EQ(reads() - readsBefore, changes) << c.what;
        // The switch stays on in all rows, so the check mark must survive each update, whatever
        // the connection does.
        EXPECT_TRUE(allow->isChecked()) << c.what;
    }
}

} // namespace
