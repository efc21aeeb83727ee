// The remote host's tray as a StatusNotifier item under the desktop's host: its tool tip and its
// menu read back over D-Bus with gdbus, as a panel reads them, while the test drives the state.
#include "TrayScreens.h"

#include <cstdio>
#include <string>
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

} // namespace
