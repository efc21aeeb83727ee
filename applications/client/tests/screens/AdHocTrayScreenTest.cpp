// The customer module's tray as a StatusNotifier item under the desktop's host: its tool tip and
// its menu read back over D-Bus with gdbus, as a panel reads them, and its entries clicked there.
#include "TrayScreens.h"

#include <string>
#include <vector>

namespace {

using client::test::desktop;

class AdHocTrayScreen : public client::test::TrayItemScreen {
protected:
    void SetUp() override { startStage(HX_ADHOC_TRAY_STAGE); }
};

TEST_F(AdHocTrayScreen, ToolTipTellsTheConnectionsStateUnderTheProductName)
{
    std::string const first = "tavolux 15.0 - Riduve-Rozav";
    struct Case {
        char const* command;
        std::string text; // line feeds as gdbus writes them
    } const cases[] = {
        { "state\t1\t0", first + "\\nVerbindungsaufbau ..." },
        { "state\t0\t0",
            first
                + "\\nEs ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem "
                  "Fehlercode '0' an den tavolux Support." },
        { "state\t0\t100210",
            first + "\\nEs wurde keine Verbindung zum Internet gefunden! Bitte prüfen Sie Ihre Netzwerkverbindung." },
        { "state\t3\t100211",
            first + "\\nDie Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt." },
        { "state\t2\t0", first },
    };
    for (Case const& c : cases) {
        perform(c.command);
        std::string seen;
        EXPECT_TRUE(toolTipReads(c.text, &seen)) << c.command << "\n" << seen;
    }
}

TEST_F(AdHocTrayScreen, MenuReadsBackInOrderAndItsEntriesReachTheBus)
{
    std::vector<std::string> const entries { "tavolux Riduve-Rozav zeigen", "-",
        "tavolux Riduve-Rozav im Hintergrund ausführen", "Beenden", "-", "Über Riduve-Rozav ...", "Einstellungen..." };
    std::vector<std::string> seen;
    EXPECT_TRUE(hx::test::eventually([&] { return (seen = shownEntries()) == entries; }, 5000)) << layout();
    mStage->take();
    ASSERT_TRUE(click("tavolux Riduve-Rozav zeigen"));
    EXPECT_TRUE(mStage->awaitLine("posted 1018"));
    ASSERT_TRUE(click("Beenden"));
    EXPECT_TRUE(mStage->awaitLine("posted 1016")) << "without a request no question comes";
}

// Whether the window manager shows the window as asking for attention, as xprop reads its state.
bool demandsAttention(std::string const& windowId)
{
    return hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "xprop", "-id", windowId, "_NET_WM_STATE" })
               .out.find("_NET_WM_STATE_DEMANDS_ATTENTION")
        != std::string::npos;
}

// Unread postings ask for attention on the open dialogs the person is not looking at; none read
// asks for nothing.
TEST_F(AdHocTrayScreen, UnreadPostingsMarkTheDialogsInTheBackground)
{
    perform("dialog\tHinten");
    perform("dialog\tVorne");
    std::string behind;
    std::string front;
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            return !(behind = desktop().windowId("Hinten")).empty() && !(front = desktop().windowId("Vorne")).empty();
        },
        10000))
        << ::testing::PrintToString(desktop().windowTitles());
    ASSERT_TRUE(desktop().activate(front));
    perform("chat\t0");
    hx::test::sleepMs(500);
    EXPECT_FALSE(demandsAttention(behind));
    perform("chat\t5");
    EXPECT_TRUE(hx::test::eventually([&] { return demandsAttention(behind); }, 5000));
    EXPECT_FALSE(demandsAttention(front)) << "the active dialog is seen already";
}

// The XEmbed tray: the icon embedded in trayer's panel, clicked where it is.
class AdHocTrayInTrayer : public client::test::TrayStageScreen {
protected:
    void SetUp() override { startStage(HX_ADHOC_TRAY_STAGE, hx::test::UiSession::Tray::xembed); }
};

TEST_F(AdHocTrayInTrayer, ADoubleClickRestoresTheWindowAndASingleOneDoesNot)
{
    client::test::EmbeddedIcon icon;
    ASSERT_TRUE(hx::test::eventually([&] { return client::test::embeddedIcon("adhoc_tray_stage", &icon); }, 15000));
    std::string const x = std::to_string(icon.middleX());
    std::string const y = std::to_string(icon.middleY());
    mStage->take();
    ASSERT_TRUE(desktop().inOneRun({ "mousemove", x, y, "click", "1" }));
    hx::test::sleepMs(1000);
    EXPECT_TRUE(mStage->take().empty()) << "a single click posts nothing";
    ASSERT_TRUE(desktop().inOneRun({ "mousemove", x, y, "click", "--repeat", "2", "--delay", "80", "1" }));
    EXPECT_TRUE(mStage->awaitLine("posted 1018"));
}

// The tool tip trayer's icon shows once the pointer rests on it, read through AT-SPI: the product's
// line, and below it what the connection does or why it failed.
TEST_F(AdHocTrayInTrayer, ToolTipReadsBackThroughAtSpi)
{
    client::test::EmbeddedIcon icon;
    ASSERT_TRUE(hx::test::eventually([&] { return client::test::embeddedIcon("adhoc_tray_stage", &icon); }, 15000));
    std::string const first = "tavolux 15.0 - Riduve-Rozav";
    struct Case {
        char const* command;
        std::string tip;
    } const cases[] = {
        { "state\t1\t0", first + "\nVerbindungsaufbau ..." },
        { "state\t0\t100210",
            first + "\nEs wurde keine Verbindung zum Internet gefunden! Bitte prüfen Sie Ihre Netzwerkverbindung." },
        { "state\t0\t0",
            first
                + "\nEs ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem Fehlercode "
                  "'0' an den tavolux Support." },
        { "state\t3\t100211",
            first + "\nDie Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt." },
        { "state\t2\t0", first },
    };
    for (Case const& c : cases) {
        perform(c.command);
        std::string tips;
        // Each time the pointer comes from elsewhere and rests on the icon, as a person's does, the
        // tip shown is made from the state of that moment. Qt waits for the pointer's first move
        // within the icon; a pointer that only arrives there shows no second tip. The icon is looked
        // up at each try: the panel moves it when the icon of an earlier test's stage leaves late.
        bool const read = hx::test::eventually(
            [&] {
                if (!client::test::embeddedIcon("adhoc_tray_stage", &icon))
                    return false;
                std::string const y = std::to_string(icon.middleY());
                desktop().parkPointer();
                hx::test::sleepMs(300);
                desktop().inOneRun({ "mousemove", std::to_string(icon.middleX()), y, "sleep", "0.2", "mousemove",
                    std::to_string(icon.middleX() + 1), y });
                return hx::test::eventually(
                    [&] {
                        tips.clear();
                        for (hx::test::AccessibleItem const& item : desktop().accessible())
                            if (item.role == "tool tip" && item.showing)
                                tips += item.name + "\n";
                        return tips == c.tip + "\n";
                    },
                    3000);
            },
            15000);
        EXPECT_TRUE(read) << c.command << "\n" << tips;
    }
}

} // namespace
