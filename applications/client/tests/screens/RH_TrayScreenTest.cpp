// The remote host's tray as a StatusNotifier item under the desktop's host: its tool tip and its
// menu read back over D-Bus with gdbus, as a panel reads them, while the test drives the state;
// under trayer its icon in the panel. Live, over the program's own model at the local stand-in,
// and over the remote host's own settings, which root's service keeps.
#include "../AuditSession.h"
#include "RootServiceMachine.h"
#include "TrayScreens.h"

#include "threading/StandInFixtures.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/DevServer.h"
#include "hx_test/RpcTestPeers.h"
#include "hx_test/TestPeer.h"
#include "hx_test/TestSupport.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using client::test::desktop;

class RH_TrayScreen : public client::test::TrayItemScreen {
protected:
    void SetUp() override { startStage(HX_RH_TRAY_STAGE); }
};

TEST_F(RH_TrayScreen, ToolTipTellsTheConnectionsState)
{
    struct Case {
        char const* command;
        char const* text; // as gdbus quotes it
    } const cases[] = {
        { "allow\t1",
            "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem "
            "Fehlercode 0 an den tavolux Support." },
        { "state\t2\t0", "tavolux 15.0 Rezevi-Zara\\nFernzugriff aktiviert." },
        { "state\t0\t100261", "Fehler beim Anmelden am Server." },
        { "state\t2\t0", "tavolux 15.0 Rezevi-Zara\\nFernzugriff aktiviert." },
        { "state\t0\t100246",
            "Der Verbindungsserver nimmt aufgrund von Wartungsarbeiten momentan keine Verbindungen an." },
        // A connection attempt after a failed connection names that failure below the first line.
        { "state\t1\t0",
            "tavolux 15.0 Rezevi-Zara\\nDer Verbindungsserver nimmt aufgrund von Wartungsarbeiten momentan keine "
            "Verbindungen an." },
        { "state\t2\t0", "tavolux 15.0 Rezevi-Zara\\nFernzugriff aktiviert." },
        { "allow\t0", "tavolux 15.0 Rezevi-Zara\\nFernzugriff deaktiviert." },
    };
    for (Case const& c : cases) {
        perform(c.command);
        std::string seen;
        EXPECT_TRUE(toolTipReads(c.text, &seen)) << c.command << "\n" << seen;
    }
}

TEST_F(RH_TrayScreen, MenuReadsBackInOrderWithTheSessionsEntryOnlyDuringOne)
{
    std::vector<std::string> const outside = { "tavolux Riduve-Rozav zeigen", "Support anfordern ...", "-",
        "Einstellungen ...", "Fernzugriff erlauben", "Rezevi-Zara neu starten", "-", "Über Rezevi-Zara ..." };
    std::vector<std::string> during = outside;
    during.insert(during.begin() + 7, "Fernwartung beenden");
    std::vector<std::string> seen;
    EXPECT_TRUE(hx::test::eventually([&] { return (seen = shownEntries()) == outside; }, 5000)) << layout();
    perform("session\t1");
    EXPECT_TRUE(hx::test::eventually([&] { return (seen = shownEntries()) == during; }, 5000)) << layout();
    perform("session\t0");
    EXPECT_TRUE(hx::test::eventually([&] { return (seen = shownEntries()) == outside; }, 5000)) << layout();
}

// The first picture of an IconPixmap reply, "<width>x<height> <hex bytes>"; empty when none.
std::string firstPicture(std::string const& reply)
{
    size_t const open = reply.find("[(");
    if (open == std::string::npos)
        return {};
    int width = 0;
    int height = 0;
    if (std::sscanf(reply.c_str() + open + 2, "%d, %d", &width, &height) != 2)
        return {};
    std::string hex;
    size_t const end = reply.find(']', open + 2);
    for (size_t at = reply.find("0x", open); at != std::string::npos && at < end; at = reply.find("0x", at + 2))
        hex += reply.substr(at + 2, 2);
    return std::to_string(width) + "x" + std::to_string(height) + " " + hex;
}

TEST_F(RH_TrayScreen, UnreadChatPostingsShowTheBadge)
{
    perform("state\t2\t0");
    std::string const statePicture = firstPicture(property("IconPixmap"));
    EXPECT_EQ(statePicture.rfind("22x22 ", 0), 0u) << statePicture.substr(0, 40);
    for (char const* count : { "3", "120" }) {
        perform(std::string("badge\t") + count);
        std::string expected;
        for (std::string const& line : mStage->take())
            if (line.rfind("badge ", 0) == 0)
                expected = "30x30 " + line.substr(6);
        ASSERT_EQ(expected.size(), 6 + 30 * 30 * 4 * 2u);
        perform(std::string("chat\t") + count);
        std::string seen;
        EXPECT_TRUE(
            hx::test::eventually([&] { return (seen = firstPicture(property("IconPixmap"))) == expected; }, 5000))
            << count << ": " << seen.substr(0, 40);
    }
    perform("chat\t0");
    std::string seen;
    EXPECT_TRUE(
        hx::test::eventually([&] { return (seen = firstPicture(property("IconPixmap"))) == statePicture; }, 5000))
        << seen.substr(0, 40);
}

// The XEmbed tray: the icon embedded in trayer's panel, its tool tip read through AT-SPI once the
// pointer rests on it.
class RH_TrayInTrayer : public client::test::TrayStageScreen {
protected:
    void SetUp() override { startStage(HX_RH_TRAY_STAGE, hx::test::UiSession::Tray::xembed); }
};

TEST_F(RH_TrayInTrayer, ToolTipReadsBackThroughAtSpi)
{
    perform("allow\t1");
    perform("state\t2\t0");
    client::test::EmbeddedIcon icon;
    ASSERT_TRUE(hx::test::eventually([&] { return client::test::embeddedIcon("rh_tray_stage", &icon); }, 15000));
    // The pointer comes from elsewhere and rests on the icon, as a person's does.
    desktop().parkPointer();
    ASSERT_TRUE(desktop().inOneRun({ "mousemove", std::to_string(icon.middleX()), std::to_string(icon.middleY()) }));
    std::string tips;
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            tips.clear();
            for (hx::test::AccessibleItem const& item : desktop().accessible())
                if (item.role == "tool tip")
                    tips += item.name + "\n";
            return tips == "tavolux 15.0 Rezevi-Zara\nFernzugriff aktiviert.\n";
        },
        15000))
        << tips;
}

// The pixels of the picture lighter than the panel behind the icon (more blue than its top left
// corner, which is the panel's) outside `box` and inside it. The badge's number is white, the rest
// of its picture orange; where the panel scales the icon down the number's white is blended with
// the orange, so no pixel stays pure white, but only the number's stay lighter than the panel.
std::pair<int, int> lighterAroundAndIn(QImage const& picture, QRect const& box)
{
    int const panel = qBlue(picture.pixel(0, 0));
    int outside = 0;
    int inside = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qBlue(picture.pixel(x, y)) > panel)
                (box.contains(x, y) ? inside : outside) += 1;
    return { outside, inside };
}

// The badge as the panel shows it: the icon's window in trayer's panel, its number inside the
// number box of the 30 by 30 badge scaled to the icon, equal to its golden; a count of 0 brings
// the state picture back as it was.
TEST_F(RH_TrayInTrayer, UnreadPostingsShowTheBadgeInThePanel)
{
    perform("allow\t1");
    perform("state\t2\t0");
    client::test::EmbeddedIcon icon;
    ASSERT_TRUE(hx::test::eventually([&] { return client::test::embeddedIcon("rh_tray_stage", &icon); }, 15000));
    ASSERT_GT(icon.width, 0);
    desktop().parkPointer();
    hx::test::TempDir pictures;
    std::filesystem::path const state = pictures.path() / "state.png";
    ASSERT_TRUE(hx::test::settledShot(desktop(), icon.window, state));

    perform("chat\t3");
    std::filesystem::path const badge = pictures.path() / "badge.png";
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            return hx::test::settledShot(desktop(), icon.window, badge) && hx::test::picturesDiffer(state, badge) > 0;
        },
        10000))
        << "the badge never showed";
    QImage const shown(QString::fromStdString(badge.string()));
    ASSERT_FALSE(shown.isNull());
    // The badge's number box, QRect(6, 4, 18, 18) of 30 by 30, scaled to the square the icon is
    // drawn in, centred in its window, and a pixel wider each way for the scaling's blur.
    int const side = std::min(shown.width(), shown.height());
    QPoint const corner((shown.width() - side) / 2, (shown.height() - side) / 2);
    double const scale = side / 30.0;
    QRect const box(corner.x() + int(6 * scale) - 1, corner.y() + int(4 * scale) - 1, int(18 * scale + 0.5) + 2,
        int(18 * scale + 0.5) + 2);
    auto const [outside, inside] = lighterAroundAndIn(shown, box);
    EXPECT_EQ(outside, 0) << shown.width() << "x" << shown.height();
    EXPECT_GT(inside, 0) << "the number";
    hx::test::expectWindowAsGolden(desktop(), icon.window, HX_CLIENT_GOLDENS, "rh_tray_badge_in_trayer");

    perform("chat\t0");
    std::filesystem::path const back = pictures.path() / "back.png";
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            return hx::test::settledShot(desktop(), icon.window, back) && hx::test::picturesDiffer(state, back) == 0;
        },
        10000))
        << "the state picture came back";
}

// The tray over the program's own model and connection to the local stand-in, as a panel reads
// it: the gateway's sshd refusing the client key, and the alive check telling of an overloaded
// server; the supporter's program (the test peer) asking for access while this computer's user
// leaves and comes back. The stage's settings are the test user's own, naming the gateway and its
// files; the model reaches the stand-in's JSON-RPC port, 8123, through the gateway.
class RH_TrayOverStandIn : public client::test::TrayItemScreen {
protected:
    static std::string environmentValue(std::string const& name)
    {
        for (std::string const& entry : desktop().environment())
            if (entry.rfind(name + "=", 0) == 0)
                return entry.substr(name.size() + 1);
        return {};
    }
    static std::filesystem::path ownAllUsersFile()
    {
        return std::filesystem::path(environmentValue("XDG_DATA_HOME")) / "Tavolux" / "vorna.ini";
    }
    void TearDown() override
    {
        TrayItemScreen::TearDown();
        forgetSettings();
    }
    static void forgetSettings()
    {
        desktop().run({ "rm", "-rf", ownAllUsersFile().parent_path().string(),
            environmentValue("XDG_CONFIG_HOME") + "/Tavolux" });
    }

    // The stage connecting to `server` with its own client key or, when `refused`, a key of its own
    // that the gateway does not know.
    void connectTo(hx::test::DevServer& server, bool refused)
    {
        HX_UI_READY(::geteuid() == 0 ? "" : "the gateway's ports 80 and 443 and the test user need root");
        HX_UI_READY(desktop().problem());
        ASSERT_TRUE(server.started()) << server.startOutput();
        hx::test::TempDir const& files = mFiles.emplace_back("/tmp");
        std::filesystem::path const key = files.path() / "client_key";
        if (refused)
            ASSERT_EQ(
                hx::test::runTool({ "ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key.string() }).status, 0);
        else
            std::filesystem::copy_file(server["SSH_KEY"], key);
        std::filesystem::copy_file(server["CA"], files.path() / "ca.pem");
        std::string const known = hx::test::readFile(server["KNOWN_HOSTS"]);
        hx::test::writeFile(files.path() / "known_hosts",
            "[" + server["HOST"] + "]:" + server["SSH_PORT"] + known.substr(known.find(' ')));
        for (char const* name : { "client_key", "known_hosts" })
            std::filesystem::permissions(
                files.path() / name, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        ASSERT_TRUE(desktop().lend(files.path()));
        forgetSettings();
        ASSERT_EQ(desktop().run({ "mkdir", "-p", ownAllUsersFile().parent_path().string() }).status, 0);
        std::pair<std::string, std::string> const values[] = {
            { "ServerAddress", "https://" + server["SSH_USER"] + "@" + server["HOST"] + ":" + server["SSH_PORT"] },
            { "gatewayClientKeyFile", key.string() },
            { "gatewayHostKeyFile", (files.path() / "known_hosts").string() },
            { "gatewayTunnelCAFile", (files.path() / "ca.pem").string() },
        };
        for (auto const& [name, value] : values)
            ASSERT_EQ(
                desktop().run({ "crudini", "--set", ownAllUsersFile().string(), "General", name, value }).status, 0)
                << name;
        mStage.reset();
        startStage(HX_RH_TRAY_STAGE,
            { "HX_SHARED_DATA_DIR=" + mNoMachineFolder.path().string(),
                "HX_STAGE_ALIVE=http://" + server["WEB"] + "/alive/check.json",
                "HX_STAGE_CA=" + (files.path() / "ca.pem").string(), "HX_STAGE_PROGRAM_DIR=" HX_PROGRAM_DIR });
    }

    // The stage finds no machine folder: its settings are the test user's own.
    hx::test::TempDir mNoMachineFolder { "/tmp" };
    std::deque<hx::test::TempDir> mFiles;
    // The tunnel's local ports start at fixed numbers, and the program reaches the server's
    // JSON-RPC port at a fixed one: one such test at a time on this machine.
    hx::test::CrossProcessLock mPorts { "ssh-tunnel-ports" };
    hx::test::CrossProcessLock mServerPort { "stand-in-rpc-8123" };
};

TEST_F(RH_TrayOverStandIn, ARefusedKeyAndAnOverloadedServerReadAsTheirFailures)
{
    struct Case {
        char const* what;
        bool refusedKey;
        char const* alive; // the stand-in's alive answer, its default when empty
        std::vector<std::string> tips; // any of these, as gdbus quotes them
    };
    std::string const maintenance
        = "Der Verbindungsserver nimmt aufgrund von Wartungsarbeiten momentan keine Verbindungen an.";
    Case const cases[] = {
        { "the gateway takes the key", false, "", { "tavolux 15.0 Rezevi-Zara\\nFernzugriff aktiviert." } },
        { "the gateway refuses the key", true, "", { "Fehler beim Anmelden am Server." } },
        // Offline with the failure, or trying again with it below the first line.
        { "the server is overloaded", false, "[\"try again within seconds\",30,\"maintenance\"]",
            { maintenance, "tavolux 15.0 Rezevi-Zara\\n" + maintenance } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> settings { { "DEVSERVER_RPC_PORT", "8123" } };
        if (*c.alive)
            settings.emplace_back("DEVSERVER_ALIVE", c.alive);
        hx::test::DevServer server(settings);
        ASSERT_NO_FATAL_FAILURE(connectTo(server, c.refusedKey));
        std::string seen;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                seen = property("ToolTip");
                for (std::string const& tip : c.tips)
                    if (seen.find("'" + tip + "'") != std::string::npos)
                        return true;
                return false;
            },
            60000))
            << seen << "\n"
            << ::testing::PrintToString(mStage->pending());
    }
}

// The showing items of the windows with this title, as AT-SPI reads them now.
std::vector<hx::test::AccessibleItem> trayWindowItems(std::string const& title)
{
    std::vector<hx::test::AccessibleItem> items;
    for (hx::test::AccessibleItem const& item : desktop().accessible())
        if (item.window == title && item.showing)
            items.push_back(item);
    return items;
}

hx::test::AccessibleItem trayItemNamed(
    std::vector<hx::test::AccessibleItem> const& items, std::string const& role, std::string const& name)
{
    for (hx::test::AccessibleItem const& item : items)
        if (item.role == role && item.name == name)
            return item;
    return {};
}

std::string trayItemsListed(std::vector<hx::test::AccessibleItem> const& items)
{
    std::string lines;
    for (hx::test::AccessibleItem const& item : items)
        lines += item.window + ": " + item.role + " \"" + item.name + "\"\n";
    return lines;
}

constexpr char cAccessQuestionTitle[] = "Zugriffsanfrage";
constexpr char cAccessQuestionText[] = "Rita möchte mit dem Support beginnen. Stimmen Sie zu?";
// The refusal the supporter hears: the person said "Nein", or nobody was there to ask.
constexpr char cAccessRefused[] = "error 100540";

// The supporter's program (the test peer) at the stand-in asking this computer's logged-on user
// for access, its company's account made through the factory and its supporter "Rita" published.
class RH_TrayAskedOverStandIn : public RH_TrayOverStandIn {
protected:
    void SetUp() override
    {
        HX_UI_READY(::geteuid() == 0 ? "" : "the gateway's ports 80 and 443 and the test user need root");
        HX_UI_READY(client::test::inAuditSession() ? "" : "no login session of its own");
        mGateway = std::make_unique<hx::test::GatewaySocks>(
            std::vector<std::pair<std::string, std::string>> { { "DEVSERVER_RPC_PORT", "8123" } });
        ASSERT_TRUE(mGateway->mServer.started()) << mGateway->mServer.startOutput();
        mPeer = std::make_unique<hx::test::TestPeer>(std::vector<std::string> { "--alone" });
        ASSERT_EQ(mPeer->firstLine(), "alone");
        ASSERT_FALSE(
            application::test::startPeerModel(*mPeer, mGateway->mPort, mGateway->mServer.settings["DEVSERVER_RPC"])
                .empty());
        application::test::PeerCompany const made
            = application::test::peerMakesCompany(*mPeer, mGateway->mServer.settings["DEVSERVER_ACCOUNTS_FILE"]);
        ASSERT_FALSE(made.account.empty());
        std::string const published = application::test::peerOutcome(mPeer->call("supporter-publish "
            + hx::test::TestPeer::encode(made.account) + " " + hx::test::TestPeer::encode(made.nameIdentity)));
        ASSERT_EQ(published.rfind("result ", 0), 0u) << published;
        mSupporter = published.substr(7);
        ASSERT_EQ(mSupporter.find_first_of("\"\\"), std::string::npos) << mSupporter;
        ASSERT_NO_FATAL_FAILURE(connectTo(mGateway->mServer, false));
    }
    void TearDown() override
    {
        RH_TrayOverStandIn::TearDown();
        mPeer.reset();
        mGateway.reset();
    }

    // The address of the user the stage's local computer has signed on and published; "none".
    std::string signedOnUser()
    {
        perform("user");
        for (std::string const& line : mStage->take())
            if (line.rfind("user ", 0) == 0)
                return line.substr(5);
        return "no answer";
    }
    // The supporter's question to `user`, sent: the peer's ticket for its answer; empty when it
    // was not sent.
    std::string ask(std::string const& user)
    {
        std::string const sent = mPeer->call("send " + hx::test::TestPeer::encode(user)
            + " askForAllowRemoteHostAccess " + hx::test::TestPeer::encode("[[\"" + mSupporter + "\"]]"));
        EXPECT_EQ(sent.rfind("ok ", 0), 0u) << sent;
        return sent.rfind("ok ", 0) == 0 ? sent.substr(3) : std::string();
    }
    std::string answerTo(std::string const& ticket)
    {
        return application::test::peerOutcome(mPeer->call("answer " + ticket));
    }
    // The question as the person reads it, once it shows; empty when it did not.
    static std::vector<hx::test::AccessibleItem> questionShown(int ms = 30000)
    {
        std::vector<hx::test::AccessibleItem> items;
        hx::test::eventually(
            [&] {
                items = trayWindowItems(cAccessQuestionTitle);
                return trayItemNamed(items, "push button", "Ja").width > 0
                    && trayItemNamed(items, "label", cAccessQuestionText).width > 0;
            },
            ms);
        return items;
    }
    // The question asked and answered by a click on `button`: what the supporter hears.
    std::string askedAndAnswered(std::string const& user, std::string const& button)
    {
        std::string const ticket = ask(user);
        if (ticket.empty())
            return "not asked";
        std::vector<hx::test::AccessibleItem> const items = questionShown();
        hx::test::AccessibleItem const choice = trayItemNamed(items, "push button", button);
        EXPECT_GT(choice.width, 0) << "no question\n" << trayItemsListed(items);
        if (choice.width == 0 || !desktop().click(choice))
            return "no question: " + answerTo(ticket);
        std::string const heard = answerTo(ticket);
        EXPECT_TRUE(hx::test::eventually([] { return trayWindowItems(cAccessQuestionTitle).empty(); }, 10000))
            << "the question stays";
        return heard;
    }

    std::unique_ptr<hx::test::GatewaySocks> mGateway;
    std::unique_ptr<hx::test::TestPeer> mPeer;
    std::string mSupporter;
};

// The program's local computer signs its logged-on user off once the process has left its login
// session and signs the same user object on again once it is back. While it is off the tray holds
// no question for it: the supporter hears the refusal at once, and nothing is shown. Once it is
// back the tray has hooked it again: the question shows, and the person's answer reaches the
// supporter.
TEST_F(RH_TrayAskedOverStandIn, TheQuestionReachesThePersonAgainOnceTheUserIsSignedOnAgain)
{
    std::string user;
    ASSERT_TRUE(hx::test::eventually([&] { return (user = signedOnUser()) != "none"; }, 90000))
        << user << "\n"
        << ::testing::PrintToString(mStage->pending());
    ASSERT_NE(user.find("/LoggedOnUser~"), std::string::npos) << user;
    EXPECT_EQ(askedAndAnswered(user, "Ja"), "result []");

    perform("desktop\t0");
    std::string away;
    EXPECT_TRUE(hx::test::eventually([&] { return (away = signedOnUser()) == "none"; }, 15000)) << away;
    std::string const ticket = ask(user);
    ASSERT_FALSE(ticket.empty());
    auto const asked = std::chrono::steady_clock::now();
    EXPECT_EQ(answerTo(ticket), cAccessRefused);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(15)) << "refused only after a wait";
    EXPECT_EQ(trayWindowItems(cAccessQuestionTitle).size(), 0u) << "a question nobody holds";

    perform("desktop\t1");
    std::string back;
    EXPECT_TRUE(hx::test::eventually([&] { return (back = signedOnUser()) != "none"; }, 15000)) << back;
    EXPECT_EQ(back, user) << "the same user object";
    EXPECT_EQ(askedAndAnswered(user, "Ja"), "result []");
    EXPECT_EQ(askedAndAnswered(user, "Nein"), cAccessRefused);
}

constexpr char cTraySettingsPassword[] = "Wache-am-Fenster-4";
constexpr char cPasswordPromptTitle[] = "Passwortabfrage";
constexpr char cPasswordPrompt[] = "Bitte geben Sie das Einstellungspasswort ein.";
constexpr char cWrongPassword[] = "Das angebene Einstellungspasswort ist falsch, bitte geben Sie das richtige ein.";
constexpr char cAllowEntry[] = "Fernzugriff erlauben";

// The tray over the remote host's own settings, which root's service keeps: the configurator, as
// root, has set a settings password and asks for it, as an installation does. The tray's stage
// runs as the test user and reaches the machine's files only through the service.
class RH_TrayOverRootService : public client::test::TrayItemScreen {
protected:
    void SetUp() override
    {
        HX_UI_READY(::geteuid() == 0 ? "" : "root's service and the test user need root");
        HX_UI_READY(desktop().problem());
        hx::test::ToolResult const configured
            = mMachine.configure({ "--setSettingsDialogPassword", "-", "--enableUsePasswordForSettingsDialog" },
                std::string(cTraySettingsPassword) + "\n");
        ASSERT_EQ(configured.status, 0) << configured.out << mMachine.rootLogs();
        // Remote access was allowed at the installation.
        ASSERT_NO_FATAL_FAILURE(client::test::RootServiceMachine::set(
            mMachine.remoteHostFile(), "remotehost", "allowRemoteAccess", "true"));
        ASSERT_NO_FATAL_FAILURE(mMachine.start());
        startStage(HX_RH_TRAY_STAGE, mMachine.environment());
    }
    void TearDown() override
    {
        TrayItemScreen::TearDown();
        mMachine.stop();
    }

    std::string storedSwitch() const
    {
        return client::test::RootServiceMachine::get(mMachine.remoteHostFile(), "remotehost", "allowRemoteAccess");
    }
    // Whether the menu shows the entry with this label checked.
    bool checked(std::string const& label) const
    {
        std::string const reply = layout();
        size_t const at = reply.find("'label': <'" + label + "'>");
        if (at == std::string::npos)
            return false;
        size_t const open = reply.rfind("<(", at);
        std::string const properties = reply.substr(open, reply.find('}', at) - open);
        return properties.find("'toggle-state': <1>") != std::string::npos;
    }
    // The prompt's items once `shows` is among its labels and its field and "OK" stay where they
    // are over two readings: the prompt hides and shows itself again to show a new text, and the
    // window manager may place it anew. What it shows anyway after 15 s.
    static std::vector<hx::test::AccessibleItem> settledPrompt(std::string const& shows)
    {
        auto const place = [](std::vector<hx::test::AccessibleItem> const& items) {
            std::string where;
            for (hx::test::AccessibleItem const& item : items)
                if (item.role == "password text" || (item.role == "push button" && item.name == "OK"))
                    where += std::to_string(item.x) + "," + std::to_string(item.y) + " ";
            return where;
        };
        std::vector<hx::test::AccessibleItem> items;
        std::string last;
        hx::test::eventually(
            [&] {
                items = trayWindowItems(cPasswordPromptTitle);
                std::string const now = place(items);
                bool const settled = trayItemNamed(items, "label", shows).width > 0 && now.size() > 4 && now == last;
                last = now;
                if (!settled)
                    hx::test::sleepMs(200);
                return settled;
            },
            15000);
        return items;
    }
    // Once the prompt shows `shows`: types `password` into its field and takes it with "OK".
    static void enter(std::string const& shows, std::string const& password)
    {
        std::vector<hx::test::AccessibleItem> const prompt = settledPrompt(shows);
        ASSERT_GT(trayItemNamed(prompt, "label", shows).width, 0) << trayItemsListed(prompt);
        auto const field
            = std::find_if(prompt.begin(), prompt.end(), [](auto const& item) { return item.role == "password text"; });
        ASSERT_NE(field, prompt.end()) << trayItemsListed(prompt);
        ASSERT_TRUE(desktop().click(*field));
        ASSERT_TRUE(desktop().type(password));
        hx::test::AccessibleItem const ok = trayItemNamed(prompt, "push button", "OK");
        ASSERT_GT(ok.width, 0) << trayItemsListed(prompt);
        ASSERT_TRUE(desktop().click(ok));
    }

    // What root's service logged of the settings password tries.
    std::string passwordChecks() const
    {
        std::string checks;
        std::istringstream lines(mMachine.rootLogs());
        for (std::string line; std::getline(lines, line);)
            if (line.find("settings password") != std::string::npos)
                checks += line + "\n";
        return checks;
    }

    client::test::RootServiceMachine mMachine;
};

// "Fernzugriff erlauben" asks for the settings password first. A wrong one says so and leaves
// root's file as it was; the right one lets root's service flip the switch in its owner-only file,
// and the tray follows it. The password itself is nowhere but as its hash.
TEST_F(RH_TrayOverRootService, AllowingRemoteAccessTakesTheSettingsPasswordThroughRootsService)
{
    perform("state\t2\t0");
    std::string seen;
    EXPECT_TRUE(toolTipReads("tavolux 15.0 Rezevi-Zara\\nFernzugriff aktiviert.", &seen)) << seen;
    EXPECT_TRUE(hx::test::eventually([&] { return checked(cAllowEntry); }, 5000)) << layout();
    std::string const before = mMachine.machineFiles();
    ASSERT_EQ(storedSwitch(), "true\n") << before;

    ASSERT_TRUE(click(cAllowEntry)) << layout();
    ASSERT_NO_FATAL_FAILURE(enter(cPasswordPrompt, "nicht-das-Passwort"));
    EXPECT_TRUE(checked(cAllowEntry)) << "the entry waits for the password\n" << layout();

    std::vector<hx::test::AccessibleItem> const refused = settledPrompt(cWrongPassword);
    ASSERT_GT(trayItemNamed(refused, "label", cWrongPassword).width, 0) << trayItemsListed(refused) << passwordChecks();
    EXPECT_EQ(mMachine.machineFiles(), before) << "a wrong password changed root's files";
    EXPECT_TRUE(checked(cAllowEntry)) << layout();

    ASSERT_NO_FATAL_FAILURE(enter(cWrongPassword, cTraySettingsPassword));
    EXPECT_TRUE(hx::test::eventually([] { return trayWindowItems(cPasswordPromptTitle).empty(); }, 30000))
        << "the prompt stays\n"
        << trayItemsListed(trayWindowItems(cPasswordPromptTitle)) << passwordChecks();
    EXPECT_TRUE(hx::test::eventually([&] { return storedSwitch() == "false\n"; }, 15000)) << mMachine.machineFiles();
    EXPECT_EQ(client::test::RootServiceMachine::ownerAndMode(mMachine.remoteHostFile()), "0 600\n");
    EXPECT_TRUE(toolTipReads("tavolux 15.0 Rezevi-Zara\\nFernzugriff deaktiviert.", &seen)) << seen;
    EXPECT_TRUE(hx::test::eventually([&] { return !checked(cAllowEntry); }, 5000)) << layout();

    std::string const stored
        = client::test::RootServiceMachine::get(mMachine.remoteHostFile(), "remotehost", "settingsAccessPassword");
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u) << stored;
    std::string const everything
        = mMachine.machineFiles() + mMachine.rootLogs() + ::testing::PrintToString(mStage->pending());
    EXPECT_EQ(everything.find(cTraySettingsPassword), std::string::npos) << "the settings password in the clear";
}

} // namespace
