// The remote host's tray as a StatusNotifier item under the desktop's host: its tool tip and its
// menu read back over D-Bus with gdbus, as a panel reads them, while the test drives the state.
#include "TrayScreens.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/DevServer.h"
#include "hx_test/TestSupport.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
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
        "Einstellungen ...", "Fernzugriff erlauben", "Rezevi-Zara neu starten", "-", "Über Rezevi-Zara ...", "-",
        "Über Rezevi-Zara ...", "Einstellungen ..." };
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

// The tray over the program's own connection to the local stand-in, as a panel reads it: the
// gateway's sshd refusing the client key, and the alive check telling of an overloaded server.
// The stage's settings are the test user's own, naming the gateway and its files.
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
    // The tunnel's local ports start at fixed numbers: one such test at a time on this machine.
    hx::test::CrossProcessLock mPorts { "ssh-tunnel-ports" };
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
        std::vector<std::pair<std::string, std::string>> settings;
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

} // namespace
