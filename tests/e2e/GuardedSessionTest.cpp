// The customer module behind a proxy that asks for a login, joining a session its supporter
// guarded with a password. The person sets the proxy in the settings (squid, Basic login); the
// strip below the start screen tells that the proxy wants a login and opens the login window,
// where he gives it for all users of the computer; the program connects through squid under that
// login. He types the session ID the supporter gives; the session asks for its password, refuses a
// wrong one, takes the right one and joins; once the supporter ends the session the summary shows
// and the program ends. Both passwords are secrets of the run; the proxy login stands scrambled in
// the test user's 0600 settings file and in root's 0600 machine secrets only.
#include "E2eFlow.h"
#include "E2eStep.h"
#include "E2eWorld.h"

#include "AuditSession.h"

#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/UiChecks.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QString>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using e2e::cMainTitle;
using e2e::E2eStep;
using e2e::itemNamed;
using e2e::listed;
using hx::test::AccessibleItem;
using hx::test::TestPeer;

constexpr char cGuardedProxyUser[] = "k.muster";
constexpr char cGuardedProxyPassword[] = "Proxy-Kennwort-41";
// Typed as a person of another language would: letters beyond Latin-1 and outside UTF-16's first plane.
constexpr char cSessionPassword[] = "Sitzung-Kennwort-7-Müller-Ἀθῆναι-🙂";
constexpr char cSettingsTitle[] = "Einstellungen";
constexpr char cLoginTitle[] = "Anmeldedaten erforderlich";
constexpr char cPasswordTitle[] = "Passwortabfrage";
constexpr char cLoginWanted[] = "Das Login oder Passwort für Proxy ist falsch. Bitte hier eingeben!";
// The test user, the program's user.
constexpr uid_t cGuardedTestUser = 65534;

// The first item of `role` in the window `window` (any when empty) whose name or description (a
// tool tip) is `text`.
AccessibleItem itemOfWindow(std::vector<AccessibleItem> const& items, std::string const& window,
    std::string const& role, std::string const& text)
{
    for (AccessibleItem const& item : items)
        if ((window.empty() || item.window == window) && item.role == role
            && (item.name == text || item.description == text))
            return item;
    return {};
}

// The input fields of a window, top to bottom.
std::vector<AccessibleItem> fieldsOf(std::vector<AccessibleItem> const& items, std::string const& window)
{
    std::vector<AccessibleItem> fields;
    for (AccessibleItem const& item : items)
        if (item.window == window && (item.role == "text" || item.role == "password text"))
            fields.push_back(item);
    std::sort(fields.begin(), fields.end(), [](auto const& a, auto const& b) { return a.y < b.y; });
    return fields;
}

bool summaryShown(std::vector<AccessibleItem> const& items)
{
    return std::any_of(items.begin(), items.end(),
        [](AccessibleItem const& item) { return item.name.rfind("Zusammenfassung vom ", 0) == 0; });
}

class GuardedSessionFlow : public e2e::E2eFlow {
protected:
    // A proxy reaches the gateway through the stand-in's HTTPS tunnel service, which takes 443 of
    // the gateway's address then; its sshd listens elsewhere.
    void SetUp() override
    {
        HX_UI_READY(client::test::inAuditSession() ? "" : "no login session of its own");
        mWorld = std::make_unique<e2e::E2eWorld>(std::vector<std::pair<std::string, std::string>> {
            { "DEVSERVER_SSH_PORT", "0" }, { "DEVSERVER_HTTPS_PORT", "443" }, { "DEVSERVER_HTTP_PORT", "80" } });
        ASSERT_FALSE(HasFailure()) << mWorld->problem();
        HX_UI_READY(mWorld->problem());
    }
    // The link "hier" in the strip's text: the middle of the pixels of the link's colour within
    // the label, from a picture of the screen; false when none is there.
    bool clickLinkIn(AccessibleItem const& label, fs::path const& shot)
    {
        if (!desktop().shoot("root", shot))
            return false;
        QImage const screen(QString::fromStdString(shot.string()));
        QRect link;
        for (int y = label.y; y < label.y + label.height; ++y)
            for (int x = label.x; x < label.x + label.width; ++x)
                if (screen.valid(x, y) && screen.pixel(x, y) == qRgb(0xff, 0xaa, 0x00))
                    link |= QRect(x, y, 1, 1);
        return !link.isEmpty() && desktop().click(link.center().x(), link.center().y());
    }
    // `text` typed into `field` once it took the keys; a password so typed stands on no command
    // line, as a person's keys don't.
    void typeInto(AccessibleItem const& field, std::string const& text)
    {
        ASSERT_TRUE(desktop().click(field));
        ASSERT_TRUE(desktop().key("ctrl+a"));
        ASSERT_TRUE(desktop().type(text));
    }
};

TEST_F(GuardedSessionFlow, BehindAProxyAskingForALoginIntoASessionGuardedByAPassword)
{
    // squid's password file holds a hash made from the password on openssl's command line: the
    // password is the run's secret once that is over.
    hx::test::Squid const squid({}, cGuardedProxyUser, cGuardedProxyPassword);
    ASSERT_TRUE(squid.ready());
    mWorld->audit().run().addSecret(cGuardedProxyPassword);
    std::string const port = std::to_string(squid.port());
    {
        E2eStep step(desktop(), "guarded-1-proxy");
        mProgram = mWorld->startProgram();
        ASSERT_NE(mProgram, nullptr);
        std::vector<AccessibleItem> items = shownWith("label", "Willkommen im Riduve-Rozav", 60000);
        ASSERT_GT(itemNamed(items, "label", "Willkommen im Riduve-Rozav").width, 0) << listed(items);
        // The settings from the main window's header: a manual proxy.
        AccessibleItem const settings = itemOfWindow(items, "", "push button", "Öffnet das Einstellungsmenü");
        ASSERT_GT(settings.width, 0) << listed(items);
        ASSERT_TRUE(desktop().click(settings));
        items = shownWhen([](auto const& shown) {
            return itemOfWindow(shown, cSettingsTitle, "check box", "Proxy manuell konfigurieren").width > 0;
        });
        step.recordShowing({ cSettingsTitle, "Proxy manuell konfigurieren", "OK" });
        ASSERT_TRUE(desktop().click(itemOfWindow(items, cSettingsTitle, "check box", "Proxy manuell konfigurieren")));
        AccessibleItem const address = itemOfWindow(items, cSettingsTitle, "text", "Proxy-Server-Adresse");
        AccessibleItem const portField = itemOfWindow(items, cSettingsTitle, "text", "Proxy-Serverport");
        ASSERT_GT(address.width, 0) << listed(items);
        ASSERT_GT(portField.width, 0) << listed(items);
        ASSERT_NO_FATAL_FAILURE(typeInto(address, "127.0.0.1"));
        ASSERT_NO_FATAL_FAILURE(typeInto(portField, port));
        items = shownWhen([&](auto const& shown) {
            return itemOfWindow(shown, cSettingsTitle, "text", "Proxy-Serverport").text == port;
        });
        ASSERT_EQ(itemOfWindow(items, cSettingsTitle, "text", "Proxy-Server-Adresse").text, "127.0.0.1")
            << listed(items);
        ASSERT_TRUE(desktop().click(itemOfWindow(items, cSettingsTitle, "push button", "OK")));

        // squid wants a login; the strip says so and offers to give it.
        EXPECT_TRUE(
            hx::test::eventually([&] { return squid.accessLog().find("TCP_DENIED/407") != std::string::npos; }, 60000))
            << squid.accessLog();
        items = shownWith("label", cLoginWanted, 60000);
        AccessibleItem const strip = itemNamed(items, "label", cLoginWanted);
        ASSERT_GT(strip.width, 0) << listed(items);
        step.recordShowing({ cLoginWanted });
        ASSERT_TRUE(clickLinkIn(strip, step.file("strip.png"))) << "no link in the strip: " << step.file("strip.png");
        items = shownWhen([](auto const& shown) { return fieldsOf(shown, cLoginTitle).size() == 2; });
        std::string const asked
            = "Der Proxy-Server 127.0.0.1:" + port + " benötigt einen Benutzernamen und ein Kennwort.";
        EXPECT_GT(itemOfWindow(items, cLoginTitle, "label", asked).width, 0) << listed(items);
        step.recordShowing({ cLoginTitle, asked, "für alle Benutzer verwenden", "Ok", "Abbrechen",
            "Verbindungseinstellungen öffnen" });
        std::vector<AccessibleItem> const login = fieldsOf(items, cLoginTitle);
        ASSERT_EQ(login.size(), 2u) << "user and password, no domain\n" << listed(items);
        ASSERT_NO_FATAL_FAILURE(typeInto(login[0], cGuardedProxyUser));
        ASSERT_NO_FATAL_FAILURE(typeInto(login[1], cGuardedProxyPassword));
        items = shownWhen([](auto const& shown) {
            std::vector<AccessibleItem> const typed = fieldsOf(shown, cLoginTitle);
            return typed.size() == 2 && typed[0].text == cGuardedProxyUser;
        });
        std::vector<AccessibleItem> const typed = fieldsOf(items, cLoginTitle);
        ASSERT_EQ(typed.size(), 2u) << listed(items);
        ASSERT_EQ(typed[0].text, cGuardedProxyUser) << listed(items);
        // The field shows no password, and no dump records one.
        EXPECT_EQ(typed[1].text.find(cGuardedProxyPassword), std::string::npos);
        ASSERT_TRUE(desktop().click(itemOfWindow(items, cLoginTitle, "check box", "für alle Benutzer verwenden")));
        ASSERT_TRUE(desktop().click(itemOfWindow(items, cLoginTitle, "push button", "Ok")));

        // Through squid under that login; the strip's request is gone.
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                std::string const log = squid.accessLog();
                size_t const refused = log.rfind("TCP_DENIED/407");
                return refused != std::string::npos
                    && log.find(std::string(" ") + cGuardedProxyUser + " ", refused) != std::string::npos;
            },
            60000))
            << squid.accessLog();
        items = shownWhen([](auto const& shown) { return itemNamed(shown, "label", cLoginWanted).width == 0; }, 60000);
        EXPECT_EQ(itemNamed(items, "label", cLoginWanted).width, 0) << listed(items);
        // The login lands in the test user's own settings and, for all users, in root's secrets:
        // checked now, so that its scrambled form is a secret from now on, and at the world's end.
        ASSERT_TRUE(hx::test::eventually([&] {
            return fs::exists(mWorld->userSettingsFile()) && fs::exists(mWorld->machineSecretsFile());
        })) << mWorld->userSettingsFile()
            << " " << mWorld->machineSecretsFile();
        std::vector<e2e::E2eAudit::ProxyStore> const stores { { mWorld->userSettingsFile(), "network",
                                                                  cGuardedTestUser },
            { mWorld->machineSecretsFile(), "shared_login", 0 } };
        mWorld->audit().checkProxyStores(stores, cGuardedProxyPassword);
        // The world is being ended then: its audit, not the flow's pointer to it.
        mWorld->audit().checkAtTheEnd(
            [&audit = mWorld->audit(), stores] { audit.checkProxyStores(stores, cGuardedProxyPassword); });
    }
    e2e::PeerRequest made;
    {
        E2eStep step(desktop(), "guarded-2-password");
        std::vector<AccessibleItem> items = shownWith("label", "Willkommen im Riduve-Rozav", 60000);
        ASSERT_GT(itemNamed(items, "label", "Willkommen im Riduve-Rozav").width, 0) << listed(items);
        std::vector<std::string> const words = peerWords("request-with-session 0");
        ASSERT_EQ(words.size(), 2u);
        made = { words[0], words[1] };
        mWorld->audit().run().addSecret(cSessionPassword);
        ASSERT_EQ(mWorld->peer().call(
                      "request-password " + TestPeer::encode(made.request) + " " + TestPeer::encode(cSessionPassword)),
            "ok");
        EXPECT_TRUE(hx::test::eventually([&] {
            return application::test::withoutLineEnd(application::test::jqOutput(
                       ".cPswd // \"\"", application::test::standInEntry(mWorld->rpc(), made.request)))
                == cSessionPassword;
        })) << "the request's password at the stand-in";
        ASSERT_TRUE(startsBySessionId(step.file("border.png"), made.session));

        // The session asks for its password.
        std::string const guarded = "Diese Fernwartung ist durch ein Passwort gesichert.";
        items = shownWhen([](auto const& shown) { return fieldsOf(shown, cPasswordTitle).size() == 1; });
        ASSERT_EQ(fieldsOf(items, cPasswordTitle).size(), 1u) << listed(items);
        EXPECT_GT(itemOfWindow(items, cPasswordTitle, "label", guarded).width, 0) << listed(items);
        step.recordShowing({ cPasswordTitle, guarded });
        // A wrong one is refused and said so; the prompt stays.
        ASSERT_NO_FATAL_FAILURE(typeInto(fieldsOf(items, cPasswordTitle)[0], "Sitzung-falsch"));
        ASSERT_TRUE(desktop().click(itemOfWindow(items, cPasswordTitle, "push button", "OK")));
        std::string const wrong = "Das Passwort für diese Fernwartung ist falsch, bitte geben Sie das richtige ein.";
        items = shownWhen([&](auto const& shown) {
            return itemOfWindow(shown, cPasswordTitle, "label", wrong).width > 0
                && fieldsOf(shown, cPasswordTitle).size() == 1;
        });
        EXPECT_GT(itemOfWindow(items, cPasswordTitle, "label", wrong).width, 0) << listed(items);
        ASSERT_EQ(fieldsOf(items, cPasswordTitle).size(), 1u) << listed(items);
        step.recordShowing({ cPasswordTitle, wrong, "OK", "Abbrechen" });
        EXPECT_EQ(
            application::test::standInEntry(mWorld->rpc(), made.request).find("/LoggedOnUser~"), std::string::npos)
            << "joined with a wrong password";
        // The right one, after the wait a wrong entry costs: the prompt goes and this user joins.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_NO_FATAL_FAILURE(typeInto(fieldsOf(items, cPasswordTitle)[0], cSessionPassword));
        ASSERT_TRUE(desktop().click(itemOfWindow(items, cPasswordTitle, "push button", "OK")));
        auto const onThePage = [](AccessibleItem const& item) {
            return item.name.find("Rita") != std::string::npos && item.window != cPasswordTitle
                && item.window != "Zugriffsanfrage";
        };
        items = shownWhen([&](auto const& shown) { return std::any_of(shown.begin(), shown.end(), onThePage); }, 60000);
        EXPECT_TRUE(std::any_of(items.begin(), items.end(), onThePage)) << "the in-session page\n" << listed(items);
        EXPECT_TRUE(fieldsOf(items, cPasswordTitle).empty()) << "the prompt stays\n" << listed(items);
        step.recordShowing({ "Ihr Supporter:", "Rita" });
        std::string const entryNow = application::test::standInEntry(mWorld->rpc(), made.request);
        EXPECT_NE(entryNow.find("/LoggedOnUser~"), std::string::npos) << "this user is no client\n" << entryNow;
        EXPECT_EQ(e2e::filesLoginMadeSecret(*mWorld, made.request).size(), 5u);
        EXPECT_EQ(mWorld->programLog().find(cSessionPassword), std::string::npos) << "the password in the log";
    }
    {
        E2eStep step(desktop(), "guarded-3-end");
        ASSERT_EQ(mWorld->peer().call("session-close-begin " + TestPeer::encode(made.session)), "ok");
        std::vector<AccessibleItem> const items = shownWhen(summaryShown, 60000);
        EXPECT_TRUE(summaryShown(items)) << listed(items);
        step.recordShowing({ "Zusammenfassung vom ", "Fernzugriff beendet" });
        std::string const closed = mWorld->peer().call("session-close-answer " + TestPeer::encode(made.session));
        EXPECT_EQ(closed.rfind("ok result", 0), 0u) << closed;
        std::string const summary = mWorld->awaitWindow(cMainTitle);
        ASSERT_FALSE(summary.empty());
        ASSERT_EQ(desktop().run({ "wmctrl", "-i", "-c", summary }).status, 0);
        EXPECT_EQ(mProgram->exitCode(60000), 0) << "the program's end after the summary";
    }
}

} // namespace
