// The banner of current events and the version-switch page as a person reads them through AT-SPI:
// the welcome, the pages the events ask for, the connection strip's texts for each state and
// error, the success that stays before the welcome comes back, and the switch page's three texts.
#include "ClientDesktop.h"

#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using client::test::desktop;

class ClientViewsScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_CLIENT_VIEWS_STAGE));
        ASSERT_TRUE(desktop().lend(mOpener.folder()));
        mStage = desktop().start({ HX_CLIENT_VIEWS_STAGE });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("ready")) << "the views' stage did not start";
    }
    void TearDown() override { mStage.reset(); }

    void perform(std::string const& line)
    {
        mStage->take();
        ASSERT_TRUE(mStage->send(line));
        ASSERT_TRUE(mStage->awaitLine("done")) << line;
    }
    // The texts of the showing labels of the window with this title.
    static std::vector<std::string> shownLabels(std::string const& title)
    {
        std::vector<std::string> labels;
        for (hx::test::AccessibleItem const& item : desktop().accessible("client_views_stage"))
            if (item.window == title && item.showing && item.role == "label" && !item.name.empty())
                labels.push_back(item.name);
        return labels;
    }
    // Whether the window shows exactly these label texts, within ten seconds.
    static bool shows(
        std::string const& title, std::vector<std::string> const& expected, std::vector<std::string>* seen)
    {
        return hx::test::eventually([&] { return (*seen = shownLabels(title)) == expected; }, 10000);
    }

    // The desktop's opener, which the stage finds first on its PATH: what a link opens.
    hx::test::RecordingXdgOpen mOpener;
    std::unique_ptr<hx::test::UiProgram> mStage;
};

constexpr char cBanner[] = "Aktuelles";

TEST_F(ClientViewsScreen, TheBannerTellsTheConnectionAndThenWhatTheEventsAskFor)
{
    std::vector<std::string> seen;
    EXPECT_TRUE(shows(cBanner, { "Verbindungsaufbau..." }, &seen))
        << "offline at start: " << ::testing::PrintToString(seen);

    struct Case {
        int state;
        int error;
        std::string text;
    };
    std::vector<Case> const cases {
        { 0, 100104,
            "Der Verbindungsaufbau ist fehlgeschlagen. Bitte wenden Sie sich mit dem Fehlercode "
            "'sl_ServerVersionMismatch' an den tavolux Support." },
        { 0, 100210, "Es besteht keine Verbindung zum Internet. Prüfen Sie Ihre Netzwerkverbindung." },
        { 3, 100236, "Das Login oder Passwort für Proxy ist falsch. Bitte hier eingeben!" },
        { 3, 100211, "Verbindungsaufbau fehlgeschlagen. Manuelle Einstellungen" },
        { 0, 100103,
            "Der Server lehnt Ihre Rozav-Version ab. Bitten updaten Sie oder ändern Sie hier den Verbindungsserver." },
        { 0, 100261, "Die verschlüsselte Authentifizierung des Riduve-Moduls ist fehlgeschlagen." },
        { 0, 100246, "Der Server nimmt derzeit keine weiteren Verbindungen an. Weitere Informationen" },
        { 0, 100203, "Erzwungenes Neuverbinden" },
        { 2, 0, "Registrieren am Server ..." },
    };
    for (Case const& c : cases) {
        perform("state\t" + std::to_string(c.state) + "\t" + std::to_string(c.error));
        EXPECT_TRUE(shows(cBanner, { c.text }, &seen)) << c.error << ": " << ::testing::PrintToString(seen);
    }

    // The waiting page is asked for while the connection page shows; it follows 5000 ms after
    // the connection is online again, with the server connection live.
    perform("state\t0\t100210");
    perform("event\t1035");
    perform("server\t1");
    EXPECT_TRUE(
        shows(cBanner, { "Es besteht keine Verbindung zum Internet. Prüfen Sie Ihre Netzwerkverbindung." }, &seen))
        << ::testing::PrintToString(seen);
    auto const live = std::chrono::steady_clock::now();
    perform("state\t2\t0");
    EXPECT_TRUE(shows(cBanner, { "Verbindungstest erfolgreich" }, &seen)) << ::testing::PrintToString(seen);
    EXPECT_TRUE(hx::test::eventually(
        [&] { return (seen = shownLabels(cBanner)) == std::vector<std::string> { "Warten auf Supporter" }; }, 15000))
        << ::testing::PrintToString(seen);
    EXPECT_GE(std::chrono::steady_clock::now() - live, std::chrono::milliseconds(5000));

    std::vector<std::pair<int, std::string>> const pages {
        { 1029, "Willkommen im Riduve-Rozav" },
        { 1034, "Ihre Support-Anfrage" },
        { 1036, "Ihre Fernwartung" },
        { 1037, "Chat" },
        { 1038, "Ihr Supporter hat die Verbindung verloren." },
        { 1008, "Versionswechsel" },
        { 1030, "Willkommen im Riduve-Rozav" },
    };
    for (auto const& [event, text] : pages) {
        perform("event\t" + std::to_string(event));
        EXPECT_TRUE(shows(cBanner, { text }, &seen)) << event << ": " << ::testing::PrintToString(seen);
    }
}

TEST_F(ClientViewsScreen, TheSwitchPageReadsItsThreeTexts)
{
    perform("switch");
    std::vector<std::string> seen;
    // The page's frames read as windows without a title, so its labels are those of the stage's
    // second window: the ones shown after the banner's.
    std::vector<std::string> const page { "Die korrekte Version des tavolux Riduve-Moduls wird vorbereitet ...",
        "Bitte haben Sie ein wenig Geduld.", "Das Riduve-Rozav bitte nicht schließen." };
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            seen.clear();
            for (hx::test::AccessibleItem const& item : desktop().accessible("client_views_stage"))
                if (item.showing && item.role == "label" && item.window != cBanner && !item.name.empty())
                    seen.push_back(item.name);
            return seen == page;
        },
        10000))
        << ::testing::PrintToString(seen);
    EXPECT_FALSE(desktop().awaitWindowId("Versionswechsel").empty());
}

TEST_F(ClientViewsScreen, HierInTheProxyErrorOpensTheProxyLogin)
{
    perform("state\t3\t100236");
    std::vector<std::string> seen;
    ASSERT_TRUE(shows(cBanner, { "Das Login oder Passwort für Proxy ist falsch. Bitte hier eingeben!" }, &seen))
        << ::testing::PrintToString(seen);
    std::string const banner = desktop().awaitWindowId(cBanner);
    ASSERT_FALSE(banner.empty());
    ASSERT_TRUE(desktop().activate(banner));
    // The link is reached by keyboard, as the strip allows, and followed with Return.
    ASSERT_TRUE(desktop().key("Tab"));
    ASSERT_TRUE(desktop().key("Return"));
    EXPECT_TRUE(hx::test::eventually([] { return !desktop().windowId("Anmeldedaten erforderlich").empty(); }, 10000))
        << ::testing::PrintToString(desktop().windowTitles());
}

// The mean brightness of a part of a picture, as ImageMagick computes it.
double meanOfCrop(std::filesystem::path const& png, std::string const& crop)
{
    hx::test::ToolResult const mean
        = hx::test::runTool({ "convert", png.string(), "-crop", crop, "+repage", "-format", "%[fx:mean]", "info:" });
    return mean.status == 0 ? std::stod(mean.out) : -1;
}

// The pixels of a part of one picture that differ from the same part of another; -1 when either
// part could not be cut.
long cropsDiffer(std::filesystem::path const& a, std::filesystem::path const& b, std::string const& crop)
{
    std::filesystem::path const partA = a.string() + ".crop.png";
    std::filesystem::path const partB = b.string() + ".crop.png";
    for (auto const& [from, to] : { std::pair { a, partA }, std::pair { b, partB } })
        if (hx::test::runTool({ "convert", from.string(), "-crop", crop, "+repage", to.string() }).status != 0)
            return -1;
    return hx::test::picturesDiffer(partA, partB);
}

TEST_F(ClientViewsScreen, TheMainWindowReadsItsTextsAndDimsItsContentWhileTheConnectionFails)
{
    perform("main");
    std::string const title = "tavolux 15.0 Riduve-Rozav";
    std::string id;
    ASSERT_TRUE(hx::test::eventually([&] { return !(id = desktop().windowId(title)).empty(); }, 10000));
    hx::test::ToolResult const info
        = hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "xwininfo", "-id", id });
    EXPECT_NE(info.out.find("Width: 340"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Height: 580"), std::string::npos) << info.out;

    std::vector<std::string> seen;
    bool const read = hx::test::eventually(
        [&] {
            seen.clear();
            for (hx::test::AccessibleItem const& item : desktop().accessible("client_views_stage"))
                if (item.showing && (item.role == "push button" || item.role == "label") && !item.name.empty()
                    && item.y > 0 && item.x >= 0)
                    seen.push_back(item.role + ":" + item.name);
            return std::find(seen.begin(), seen.end(), "push button:Hilfe") != seen.end()
                && std::find(seen.begin(), seen.end(), "label:tavolux Support 15.0") != seen.end();
        },
        10000);
    EXPECT_TRUE(read) << ::testing::PrintToString(seen);

    // The content below header and banner, above the footer.
    hx::test::TempDir pictures;
    std::string const content = "340x450+0+94";
    ASSERT_TRUE(desktop().shoot(id, pictures.path() / "before.png"));
    perform("event\t1027");
    hx::test::sleepMs(500);
    ASSERT_TRUE(desktop().shoot(id, pictures.path() / "dimmed.png"));
    perform("event\t1028");
    hx::test::sleepMs(500);
    ASSERT_TRUE(desktop().shoot(id, pictures.path() / "after.png"));
    double const before = meanOfCrop(pictures.path() / "before.png", content);
    EXPECT_GT(before, 0);
    EXPECT_LT(meanOfCrop(pictures.path() / "dimmed.png", content), before);
    EXPECT_EQ(cropsDiffer(pictures.path() / "before.png", pictures.path() / "after.png", content), 0)
        << "the content drawn as before";
}

// "Hilfe" hands the manual's jump link to the desktop's opener, once per click.
TEST_F(ClientViewsScreen, HilfeOpensTheManualInTheBrowser)
{
    perform("main");
    ASSERT_FALSE(desktop().awaitWindowId("tavolux 15.0 Riduve-Rozav").empty());
    hx::test::AccessibleItem help;
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            for (hx::test::AccessibleItem const& item : desktop().accessible("client_views_stage"))
                if (item.showing && item.role == "push button" && item.name == "Hilfe")
                    help = item;
            return help.width > 0;
        },
        10000));
    EXPECT_TRUE(mOpener.calls().empty());
    ASSERT_TRUE(desktop().click(help));
    ASSERT_TRUE(hx::test::eventually([&] { return !mOpener.calls().empty(); }, 10000)) << "nothing was opened";
    hx::test::sleepMs(500);
    std::vector<std::vector<std::string>> const calls = mOpener.calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 2u) << ::testing::PrintToString(calls[0]);
    std::string const opened = calls[0][1];
    std::string const jump = "/fileadmin/scripts/functionurl.php?langid=de-DE&bs=mac_osx&productid=18&func=manual";
    EXPECT_EQ(opened.rfind("http://www.", 0), 0u) << opened;
    ASSERT_GE(opened.size(), jump.size()) << opened;
    EXPECT_EQ(opened.substr(opened.size() - jump.size()), jump) << opened;
}

// The main window's id once it shows, empty when it never does.
std::string mainWindowId()
{
    std::string id;
    hx::test::eventually([&] { return !(id = desktop().windowId("tavolux 15.0 Riduve-Rozav")).empty(); }, 10000);
    return id;
}

// Whether the part of a picture at `crop` is of one colour, the given one.
bool cropIsColour(std::filesystem::path const& png, std::string const& crop, std::string const& colour)
{
    std::filesystem::path const part = png.string() + "." + crop + ".png";
    std::filesystem::path const plain = png.string() + "." + crop + ".expected.png";
    std::string const size = crop.substr(0, crop.find('+'));
    return hx::test::runTool({ "convert", png.string(), "-crop", crop, "+repage", "-alpha", "off", part.string() })
               .status
        == 0
        && hx::test::runTool({ "convert", "-size", size, "xc:" + colour, "-alpha", "off", plain.string() }).status == 0
        && hx::test::picturesDiffer(part, plain) == 0;
}

// The window's place on the screen, as xwininfo gives it.
std::string placeOf(std::string const& id)
{
    hx::test::ToolResult const info
        = hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "xwininfo", "-id", id });
    std::istringstream lines(info.out);
    std::string place;
    for (std::string line; std::getline(lines, line);)
        if (line.find("Absolute upper-left") != std::string::npos)
            place += line.substr(line.find(':') + 1);
    return place;
}

TEST_F(ClientViewsScreen, TheMainWindowsFooterReadsTheProductVersion)
{
    mStage->take();
    ASSERT_TRUE(mStage->send("main"));
    ASSERT_TRUE(mStage->awaitLine("done"));
    std::string version;
    for (std::string const& line : mStage->take())
        if (line.rfind("version ", 0) == 0)
            version = line.substr(8);
    ASSERT_FALSE(version.empty());
    ASSERT_FALSE(mainWindowId().empty());
    std::vector<std::string> seen;
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            seen.clear();
            for (hx::test::AccessibleItem const& item : desktop().accessible("client_views_stage"))
                if (item.showing && item.role == "label")
                    seen.push_back(item.name);
            return std::find(seen.begin(), seen.end(), version) != seen.end();
        },
        10000))
        << version << " in " << ::testing::PrintToString(seen);
}

// Without a company the header shows the word mark in the default colours; a bound company's
// name, colours and the logo its address is served under replace them.
TEST_F(ClientViewsScreen, TheMainWindowsHeaderShowsTheWordMarkOrTheBoundCompany)
{
    perform("main");
    std::string const id = mainWindowId();
    ASSERT_FALSE(id.empty());
    hx::test::expectWindowAsGolden(desktop(), id, HX_CLIENT_GOLDENS, "main_window");

    hx::test::TempDir served;
    std::filesystem::path const logo = served.path() / "logo.png";
    // Two halves of two colours: drawn halved in the label, each half keeps its colour and side.
    std::string const logoLeft = "#1f8a70";
    std::string const logoRight = "#e04030";
    ASSERT_EQ(hx::test::runTool({ "convert", "-size", "64x64", "xc:" + logoLeft, "-fill", logoRight, "-draw",
                                    "rectangle 32,0 63,63", logo.string() })
                  .status,
        0);
    std::string const address = "info@hilfe.example";
    hx::test::ToolResult const digest = hx::test::runTool({ "sh", "-c", "printf %s " + address + " | md5sum" });
    std::string const hash = digest.out.substr(0, 32);
    hx::test::writeFile(served.path() / "routes.json",
        "{\"/avatar/" + hash + "\":{\"status\":200,\"file\":\"" + logo.string() + "\"}}");
    std::filesystem::path const portFile = served.path() / "port";
    hx::test::Peer server({ hx::test::cPython,
        std::string(HX_TEST_SOURCE_DIR) + "/../../../../libs/application/tests/presentation/avatar_server.py",
        portFile.string(), (served.path() / "routes.json").string(), (served.path() / "requests.log").string() });
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(hx::test::eventually([&] { return std::filesystem::exists(portFile); }, 20000));
    perform("avatarHost\t127.0.0.1:" + hx::test::readFile(portFile));

    std::string const background = "#205080";
    perform("company\tHilfe GmbH\t" + background + "\t#ffd000\t" + address);
    std::vector<std::string> seen;
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            seen.clear();
            for (hx::test::AccessibleItem const& item : desktop().accessible("client_views_stage"))
                if (item.showing && item.role == "label")
                    seen.push_back(item.name);
            return std::find(seen.begin(), seen.end(), "Hilfe GmbH") != seen.end();
        },
        10000))
        << ::testing::PrintToString(seen);

    // The header and footer in the company's colour; the logo, 32 pixels at 20,10, drawn from the
    // served picture: its two halves beside each other, away from the edge of its disc.
    hx::test::TempDir pictures;
    std::filesystem::path const shot = pictures.path() / "company.png";
    bool const drawn = hx::test::eventually(
        [&] {
            return desktop().shoot(id, shot) && cropIsColour(shot, "6x12+28+20", logoLeft)
                && cropIsColour(shot, "6x12+38+20", logoRight);
        },
        15000);
    EXPECT_TRUE(drawn) << "the served logo never showed";
    EXPECT_TRUE(cropIsColour(shot, "4x4+2+2", background));
    EXPECT_TRUE(cropIsColour(shot, "4x4+2+570", background));
    hx::test::expectWindowAsGolden(desktop(), id, HX_CLIENT_GOLDENS, "main_window_company");
}

// The place a person gives the window is where the next main window opens.
TEST_F(ClientViewsScreen, TheMainWindowsGeometrySurvivesANewWindow)
{
    perform("main");
    std::string const first = mainWindowId();
    ASSERT_FALSE(first.empty());
    std::string const opened = placeOf(first);
    perform("move\t400\t200");
    std::string moved;
    ASSERT_TRUE(hx::test::eventually([&] { return (moved = placeOf(first)) != opened; }, 10000)) << opened;
    perform("close");
    perform("main");
    std::string const second = mainWindowId();
    ASSERT_FALSE(second.empty());
    std::string restored;
    EXPECT_TRUE(hx::test::eventually([&] { return (restored = placeOf(second)) == moved; }, 10000))
        << "moved to " << moved << ", the new window at " << restored;
}

} // namespace
