// The customer module connected to the local stand-in, as a person sees it: the main window's
// connection strip and banner when the gateway goes away and comes back, read through AT-SPI, and
// the content dimmed meanwhile and drawn as before afterwards; the strip's "hier" when squid asks
// for a login; joining the scripted supporter's (testpeer's) session by its ID, typed with Return or
// given at the start, and an ID of another product generation, which only hands over; the
// supporter's question to start support, asked in his session and answered, or not, on the desktop;
// and a full runtime folder, in which the tunnel cannot write its key, said in the window.
#include "ProgramAtStandIn.h"
#include "TrayScreens.h"

#include "threading/StandInFixtures.h"

#include "io/ModuleVersion.h"
#include "vorna/VersionInfo.h"

#include "hx_test/Eventually.h"
#include "hx_test/LayerTimerRelease.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"
#include "hx_test/TestPeer.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using client::test::desktop;
using hx::test::AccessibleItem;
namespace fs = std::filesystem;

constexpr char cMainWindow[] = "tavolux 15.0 Riduve-Rozav";
constexpr char cWelcome[] = "Willkommen im Riduve-Rozav";
constexpr char cSucceeded[] = "Verbindungstest erfolgreich";
// The content below header and banner, above the footer.
constexpr char cContent[] = "340x450+0+94";
// The stand-in's seeded supporter's company account.
constexpr char cAccount[] = "CompanyAccount~company-1";

class ClientAtStandInScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        mWorld = std::make_unique<client::test::ProgramAtStandIn>();
        HX_UI_READY(mWorld->problem());
    }
    void TearDown() override
    {
        if (HasFailure() && mWorld && mWorld->problem().empty()) {
            // Its last part: what led to the failure.
            std::string const log = mWorld->log();
            std::cout << "the program's log, its end:\n"
                      << log.substr(log.size() > 40000 ? log.size() - 40000 : 0) << std::endl;
        }
        mProgram.reset();
        mWorld.reset();
    }

    // The showing items of the program's main window.
    static std::vector<AccessibleItem> mainWindowItems()
    {
        std::vector<AccessibleItem> shown;
        for (AccessibleItem const& item : desktop().accessible())
            if (item.showing && item.window == cMainWindow)
                shown.push_back(item);
        return shown;
    }
    static std::vector<std::string> labels(std::vector<AccessibleItem> const& items)
    {
        std::vector<std::string> texts;
        for (AccessibleItem const& item : items)
            if (item.role == "label" && !item.name.empty())
                texts.push_back(item.name);
        return texts;
    }
    static bool reads(std::vector<AccessibleItem> const& items, std::string const& text)
    {
        std::vector<std::string> const read = labels(items);
        return std::find(read.begin(), read.end(), text) != read.end();
    }
    // Whether the main window reads `text` within `ms`; what it read last in `seen`.
    static bool readsWithin(std::string const& text, int ms, std::vector<std::string>* seen)
    {
        return hx::test::eventually(
            [&] {
                std::vector<AccessibleItem> const items = mainWindowItems();
                *seen = labels(items);
                return reads(items, text);
            },
            ms);
    }
    // The main window's place on the screen, as xwininfo gives it.
    static std::pair<int, int> placeOf(std::string const& window)
    {
        hx::test::ToolResult const info
            = hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "xwininfo", "-id", window });
        std::pair<int, int> place { 0, 0 };
        std::istringstream lines(info.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("Absolute upper-left X:") != std::string::npos)
                place.first = std::stoi(line.substr(line.find(':') + 1));
            if (line.find("Absolute upper-left Y:") != std::string::npos)
                place.second = std::stoi(line.substr(line.find(':') + 1));
        }
        return place;
    }
    // The window once it settled, into `png`, with the inside of the session-ID field painted over:
    // its cursor blinks while it has the focus.
    void shoot(std::string const& window, fs::path const& png)
    {
        ASSERT_TRUE(hx::test::settledShot(desktop(), window, png));
        AccessibleItem field;
        for (AccessibleItem const& item : mainWindowItems())
            if (item.role == "text")
                field = item;
        ASSERT_GT(field.width, 4);
        auto const [x, y] = placeOf(window);
        std::string const inside = "rectangle " + std::to_string(field.x - x + 2) + ","
            + std::to_string(field.y - y + 2) + " " + std::to_string(field.x - x + field.width - 3) + ","
            + std::to_string(field.y - y + field.height - 3);
        ASSERT_EQ(
            hx::test::runTool({ "convert", png.string(), "-fill", "black", "-draw", inside, png.string() }).status, 0);
    }
    static double meanOfContent(fs::path const& png)
    {
        hx::test::ToolResult const mean = hx::test::runTool(
            { "convert", png.string(), "-crop", cContent, "+repage", "-format", "%[fx:mean]", "info:" });
        return mean.status == 0 ? std::stod(mean.out) : -1;
    }
    static long contentsDiffer(fs::path const& a, fs::path const& b)
    {
        for (fs::path const& png : { a, b })
            if (hx::test::runTool(
                    { "convert", png.string(), "-crop", cContent, "+repage", png.string() + ".content.png" })
                    .status
                != 0)
                return -1;
        return hx::test::picturesDiffer(a.string() + ".content.png", b.string() + ".content.png");
    }

    std::unique_ptr<client::test::ProgramAtStandIn> mWorld;
    std::unique_ptr<hx::test::UiProgram> mProgram;
};

// The gateway's sshd ends with every session it forked; the strip says what the connection found,
// the content dims. Back on its port, the success shows for its five seconds, then the welcome,
// and the content is drawn as it was.
TEST_F(ClientAtStandInScreen, TheStripAndBannerFollowTheGatewayGoingAndComingBack)
{
    mProgram = mWorld->start();
    ASSERT_NE(mProgram, nullptr);
    std::string const window = desktop().awaitWindowId(cMainWindow, 60000);
    ASSERT_FALSE(window.empty()) << ::testing::PrintToString(desktop().windowTitles());
    std::vector<std::string> seen;
    ASSERT_TRUE(readsWithin(cWelcome, 120000, &seen)) << "connected: " << ::testing::PrintToString(seen);
    desktop().parkPointer();
    hx::test::TempDir pictures;
    fs::path const before = pictures.path() / "before.png";
    shoot(window, before);

    ASSERT_TRUE(mWorld->server().control("gateway", "stop"));
    // No route reaches the gateway any more.
    std::string const failed = "Verbindungsaufbau fehlgeschlagen. Manuelle Einstellungen";
    EXPECT_TRUE(readsWithin(failed, 120000, &seen)) << ::testing::PrintToString(seen);
    fs::path const dimmed = pictures.path() / "dimmed.png";
    shoot(window, dimmed);
    EXPECT_GT(meanOfContent(before), 0);
    EXPECT_LT(meanOfContent(dimmed), meanOfContent(before)) << "the content is dimmed";

    ASSERT_TRUE(mWorld->server().control("gateway", "start"));
    // A read shows what was there at some moment while it ran, and is stamped at its start.
    using Clock = std::chrono::steady_clock;
    Clock::duration longestRead {};
    auto read = [&](std::vector<AccessibleItem>* items) {
        Clock::time_point const began = Clock::now();
        *items = mainWindowItems();
        longestRead = std::max(longestRead, Clock::now() - began);
        return began;
    };
    std::vector<AccessibleItem> items;
    Clock::time_point succeeded;
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            succeeded = read(&items);
            return reads(items, cSucceeded);
        },
        180000))
        << ::testing::PrintToString(labels(items));
    Clock::time_point welcomed;
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            welcomed = read(&items);
            return reads(items, cWelcome);
        },
        30000))
        << ::testing::PrintToString(labels(items));
    // A read sees a change up to one read late, at the success as at the welcome: the welcome's
    // read may begin that much before the welcome, the success's that much after the success.
    EXPECT_GE(welcomed - succeeded + 2 * longestRead, std::chrono::milliseconds(5000))
        << "the welcome came " << std::chrono::duration_cast<std::chrono::milliseconds>(welcomed - succeeded).count()
        << " ms after the success, each read taking up to "
        << std::chrono::duration_cast<std::chrono::milliseconds>(longestRead).count() << " ms";

    fs::path const after = pictures.path() / "after.png";
    shoot(window, after);
    EXPECT_EQ(contentsDiffer(before, after), 0) << "the content drawn as before";
}

// The window the window manager has active, as xdotool names it ("0x..." of `window`'s form), or "".
std::string activeWindow()
{
    std::string active
        = hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "xdotool", "getactivewindow" }).out;
    active.erase(std::remove(active.begin(), active.end(), '\n'), active.end());
    return active;
}

bool isActive(std::string const& window)
{
    std::string const active = activeWindow();
    return !active.empty() && std::stoul(active) == std::stoul(window, nullptr, 16);
}

bool isMinimised(std::string const& window)
{
    return hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "xprop", "-id", window, "_NET_WM_STATE" })
               .out.find("_NET_WM_STATE_HIDDEN")
        != std::string::npos;
}

// A person who minimised the main window double-clicks the program's icon in trayer's panel: the
// window comes back in front; a single click leaves it where it is.
TEST_F(ClientAtStandInScreen, ADoubleClickOnTheTrayIconBringsTheMainWindowBackToTheFront)
{
    ASSERT_EQ(desktop().useTray(hx::test::UiSession::Tray::xembed), "");
    mProgram = mWorld->start();
    ASSERT_NE(mProgram, nullptr);
    std::string const window = desktop().awaitWindowId(cMainWindow, 60000);
    ASSERT_FALSE(window.empty()) << ::testing::PrintToString(desktop().windowTitles());
    client::test::EmbeddedIcon icon;
    ASSERT_TRUE(hx::test::eventually([&] { return client::test::embeddedIcon("tvx_client", &icon); }, 30000));
    ASSERT_TRUE(hx::test::eventually([&] { return isActive(window); }, 15000)) << "the start screen is not in front";

    ASSERT_TRUE(desktop().inOneRun({ "windowminimize", window }));
    ASSERT_TRUE(hx::test::eventually([&] { return isMinimised(window) && !isActive(window); }, 10000));
    std::string const x = std::to_string(icon.middleX());
    std::string const y = std::to_string(icon.middleY());
    ASSERT_TRUE(desktop().inOneRun({ "mousemove", x, y, "click", "1" }));
    hx::test::sleepMs(1500);
    EXPECT_TRUE(isMinimised(window)) << "a single click brought the window back";
    ASSERT_TRUE(desktop().inOneRun({ "mousemove", x, y, "click", "--repeat", "2", "--delay", "80", "1" }));
    EXPECT_TRUE(hx::test::eventually([&] { return isActive(window) && !isMinimised(window); }, 15000))
        << "active: " << activeWindow();
    desktop().useTray(hx::test::UiSession::Tray::none);
}

// The middle of the pixels of exactly this colour ("#rrggbb") within a part of a picture, in the
// picture's coordinates; {-1, -1} when there are none.
std::pair<int, int> middleOf(fs::path const& png, int x, int y, int width, int height, std::string const& colour)
{
    hx::test::ToolResult const pixels = hx::test::runTool({ "convert", png.string(), "-crop",
        std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y),
        "+repage", "-alpha", "off", "txt:-" });
    // Lines of "x,y: (r,g,b)  #RRGGBB  srgb(...)".
    std::string wanted = colour;
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    long sumX = 0;
    long sumY = 0;
    long count = 0;
    std::istringstream lines(pixels.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" " + wanted + " ") == std::string::npos)
            continue;
        sumX += std::stol(line.substr(0, line.find(',')));
        sumY += std::stol(line.substr(line.find(',') + 1));
        ++count;
    }
    if (count == 0)
        return { -1, -1 };
    return { x + int(sumX / count), y + int(sumY / count) };
}

// squid asks for a login: the connection through it stops at its 407, and the strip offers to give
// the login "hier", which opens the login that names that proxy.
TEST_F(ClientAtStandInScreen, HierInTheStripOpensTheLoginTheProxyAsksFor)
{
    hx::test::Squid squid { {}, "j.doe@corp.example", "geheim" };
    ASSERT_TRUE(squid.ready());
    mProgram = mWorld->start();
    ASSERT_NE(mProgram, nullptr);
    std::string const window = desktop().awaitWindowId(cMainWindow, 60000);
    ASSERT_FALSE(window.empty()) << ::testing::PrintToString(desktop().windowTitles());
    std::vector<std::string> seen;
    ASSERT_TRUE(readsWithin(cWelcome, 120000, &seen)) << "connected: " << ::testing::PrintToString(seen);

    // The person names squid as the proxy in the settings the main window opens.
    // The header's items read as a window's without a title: the program has no other button with
    // this tool tip.
    AccessibleItem settings;
    for (AccessibleItem const& item : desktop().accessible())
        if (item.showing && item.role == "push button" && item.description == "Öffnet das Einstellungsmenü")
            settings = item;
    ASSERT_GT(settings.width, 0);
    ASSERT_TRUE(desktop().click(settings));
    auto settingsItem = [](std::string const& role, std::string const& name) {
        AccessibleItem found;
        hx::test::eventually(
            [&] {
                for (AccessibleItem const& item : desktop().accessible())
                    if (item.showing && item.window == "Einstellungen" && item.role == role
                        && (item.name == name || item.description == name))
                        found = item;
                return found.width > 0;
            },
            15000);
        return found;
    };
    ASSERT_TRUE(desktop().click(settingsItem("check box", "Proxy manuell konfigurieren")));
    for (auto const& [field, text] : { std::pair<std::string, std::string> { "Proxy-Server-Adresse", "127.0.0.1" },
             std::pair<std::string, std::string> { "Proxy-Serverport", std::to_string(squid.port()) } }) {
        ASSERT_TRUE(desktop().click(settingsItem("text", field))) << field;
        ASSERT_TRUE(desktop().key("ctrl+a"));
        ASSERT_TRUE(desktop().type(text));
    }
    ASSERT_TRUE(desktop().click(settingsItem("push button", "OK")));

    EXPECT_TRUE(
        hx::test::eventually([&] { return squid.accessLog().find("TCP_DENIED/407") != std::string::npos; }, 120000))
        << squid.accessLog();
    std::string const asking = "Das Login oder Passwort für Proxy ist falsch. Bitte hier eingeben!";
    ASSERT_TRUE(readsWithin(asking, 120000, &seen)) << ::testing::PrintToString(seen);

    // "hier" is the strip's link, drawn in its own colour within the text.
    AccessibleItem strip;
    for (AccessibleItem const& item : mainWindowItems())
        if (item.role == "label" && item.name == asking)
            strip = item;
    ASSERT_GT(strip.width, 0);
    desktop().parkPointer();
    hx::test::TempDir pictures;
    fs::path const shot = pictures.path() / "strip.png";
    ASSERT_TRUE(hx::test::settledShot(desktop(), window, shot));
    auto const [left, top] = placeOf(window);
    auto const [x, y] = middleOf(shot, strip.x - left, strip.y - top, strip.width, strip.height, "#ffaa00");
    ASSERT_GE(x, 0) << "no link in the strip's text";
    ASSERT_TRUE(desktop().click(left + x, top + y));

    std::string const login = "Der Proxy-Server 127.0.0.1:" + std::to_string(squid.port())
        + " benötigt einen Benutzernamen und ein Kennwort.";
    std::vector<std::string> shown;
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            shown.clear();
            for (AccessibleItem const& item : desktop().accessible())
                if (item.showing && item.window == "Anmeldedaten erforderlich" && item.role == "label")
                    shown.push_back(item.name);
            return std::find(shown.begin(), shown.end(), login) != shown.end();
        },
        15000))
        << ::testing::PrintToString(shown) << ::testing::PrintToString(desktop().windowTitles());
}

// The supporter of the test peer, with a company account of the stand-in's seeded supporter, and a
// session of his that asks nobody on joining; the program as the test starts it, which the person
// joins by the session's ID.
class PeerSupporterScreen : public ClientAtStandInScreen {
protected:
    void SetUp() override
    {
        ClientAtStandInScreen::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(mPeer.firstLine(), "alone");
        mLogin = std::make_unique<application::test::FacadeSide>(mWorld->gateway());
        ASSERT_TRUE(mLogin->connected) << "no connection for the supporter's login";
        std::string const number = application::test::seedCompanyAccount(*mLogin, mWorld->server(), cAccount);
        ASSERT_FALSE(number.empty());
        ASSERT_FALSE(application::test::startPeerModel(mPeer, mWorld->gateway().mPort, mWorld->rpc()).empty());
        // His calls wait for a person's answer as his program's do: beyond the question's 30 s, not
        // the 15 s a call waits for a program's.
        ASSERT_EQ(mPeer.call("rpc-timeout 60000"), "ok");
        std::string const published = application::test::peerOutcome(mPeer.call(
            "supporter-publish " + hx::test::TestPeer::encode(cAccount) + " " + hx::test::TestPeer::encode(number)));
        ASSERT_EQ(published.rfind("result ", 0), 0u) << published;
        mSupporter = published.substr(7);
        // The peer's words, encoded: "ok <request> <session>".
        std::vector<std::string> const made = hx::test::words(mPeer.call("request-with-session 0"));
        ASSERT_EQ(made.size(), 3u) << ::testing::PrintToString(made);
        mRequest = hx::test::TestPeer::decode(made[1]);
        std::vector<std::string> const named = hx::test::words(mPeer.call("session-id " + made[2]));
        ASSERT_EQ(named.size(), 2u) << ::testing::PrintToString(named);
        mId = hx::test::TestPeer::decode(named[1]);
    }
    void TearDown() override
    {
        if (mPeer.firstLine() == "alone")
            mPeer.call("model-stop");
        mLogin.reset();
        ClientAtStandInScreen::TearDown();
    }

    // The program started with `options`, its main window shown.
    void startTheProgram(std::vector<std::string> const& options = {})
    {
        mProgram = mWorld->start(options);
        ASSERT_NE(mProgram, nullptr);
        mWindow = desktop().awaitWindowId(cMainWindow, 60000);
        ASSERT_FALSE(mWindow.empty()) << ::testing::PrintToString(desktop().windowTitles());
    }
    // The program started and connected.
    void startTheConnectedProgram()
    {
        ASSERT_NO_FATAL_FAILURE(startTheProgram());
        std::vector<std::string> seen;
        ASSERT_TRUE(readsWithin(cWelcome, 120000, &seen)) << "connected: " << ::testing::PrintToString(seen);
    }
    // The main window's showing item of `role` named `name`, any name when empty; none has no width.
    static AccessibleItem shown(std::string const& role, std::string const& name = {})
    {
        for (AccessibleItem const& item : mainWindowItems())
            if (item.role == role && (name.empty() || item.name == name))
                return item;
        return {};
    }
    // The person types `id` over what the ID field holds and, once "Starten" takes it, presses
    // Return in the field.
    void typeAndPressReturn(std::string const& id)
    {
        AccessibleItem const field = shown("text");
        ASSERT_GT(field.width, 0);
        ASSERT_TRUE(desktop().click(field));
        ASSERT_TRUE(desktop().key("ctrl+a"));
        ASSERT_TRUE(desktop().type(id));
        ASSERT_TRUE(hx::test::eventually(
            [] { return shown("push button", "Starten").enabled && shown("text").focused; }, 60000))
            << "the request of " << id << " is not found, or the field lost the focus";
        ASSERT_TRUE(desktop().key("Return"));
    }
    // The in-session page names the supporter; its frames read as windows without a title.
    static bool namesTheSupporter()
    {
        for (AccessibleItem const& item : desktop().accessible())
            if (item.showing && item.role == "label" && item.name == "Rita")
                return true;
        return false;
    }
    // The in-session page shows, and the request names this computer's user, the desktop's test
    // user, as its client: that user as the store holds it, into mUser.
    void awaitTheJoin()
    {
        ASSERT_TRUE(hx::test::eventually(namesTheSupporter, 60000)) << "no in-session page";
        // A client's description holds its user: the identity second, the login name last.
        std::string const clients = R"([to_entries[] | select(.key | startswith("ClientInInquiryDescription~")))"
                                    R"( | .value | fromjson | .[0][1] | .[1] + " " + .[-1]] | join(" "))";
        std::string entry;
        std::vector<std::string> client;
        ASSERT_TRUE(hx::test::eventually(
            [&] {
                entry = application::test::standInEntry(mWorld->rpc(), mRequest);
                client
                    = hx::test::words(application::test::withoutLineEnd(application::test::jqOutput(clients, entry)));
                return !client.empty();
            },
            30000))
            << entry;
        ASSERT_EQ(client.size(), 2u) << entry;
        EXPECT_NE(client[0].find("/LoggedOnUser~"), std::string::npos) << entry;
        EXPECT_EQ(client[1], "nobody") << entry;
        mUser = client[0];
    }
    // The connected program joins the supporter's session by its ID.
    void joinTheSupportersSession()
    {
        ASSERT_NO_FATAL_FAILURE(startTheConnectedProgram());
        ASSERT_NO_FATAL_FAILURE(typeAndPressReturn(mId));
        ASSERT_NO_FATAL_FAILURE(awaitTheJoin());
    }
    // Merges `fields` (JSON pairs) into the stand-in's entry under `key`, as a program writes there.
    void combine(std::string const& key, std::string const& fields)
    {
        std::string const reply = application::test::standInCall(
            mWorld->rpc(), "kvs::combine", "[" + application::test::jsonText(key) + ",[" + fields + "]]");
        ASSERT_EQ(application::test::jqOutput(".result", reply), "[]\n") << key << ": " << reply;
    }

    // The supporter asks the person; the ticket of the call.
    std::string ask()
    {
        std::string const sent = mPeer.call("send " + hx::test::TestPeer::encode(mUser) + " askForAllowRemoteSupport "
            + hx::test::TestPeer::encode("[[" + application::test::jsonText(mSupporter) + "]]"));
        EXPECT_EQ(sent.rfind("ok ", 0), 0u) << sent;
        return sent.size() > 3 ? sent.substr(3) : std::string();
    }
    // The question's items once it shows them, with its "Ja".
    static std::vector<AccessibleItem> question()
    {
        std::vector<AccessibleItem> items;
        hx::test::eventually(
            [&] {
                items.clear();
                for (AccessibleItem const& item : desktop().accessible())
                    if (item.showing && item.window == "Zugriffsanfrage")
                        items.push_back(item);
                return std::any_of(items.begin(), items.end(),
                    [](AccessibleItem const& i) { return i.role == "push button" && i.name == "Ja"; });
            },
            60000);
        return items;
    }
    static AccessibleItem button(std::vector<AccessibleItem> const& items, std::string const& name)
    {
        for (AccessibleItem const& item : items)
            if (item.role == "push button" && item.name == name)
                return item;
        return {};
    }
    // The window the question is over, as the window manager is told.
    static std::string transientFor(std::string const& window)
    {
        std::string const out
            = hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "xprop", "-id", window, "WM_TRANSIENT_FOR" })
                  .out;
        size_t const id = out.find("0x");
        return id == std::string::npos ? std::string() : out.substr(id, out.find_first_of(" \n", id) - id);
    }

    hx::test::TestPeer mPeer { std::vector<std::string> { "--alone" } };
    std::unique_ptr<application::test::FacadeSide> mLogin;
    std::string mSupporter;
    std::string mRequest;
    // The session's ID, as the supporter tells it.
    std::string mId;
    std::string mUser;
    std::string mWindow;
};

// "Ja" and "Nein" reach the supporter as the person's consent and refusal.
TEST_F(PeerSupporterScreen, TheQuestionsAnswersReachTheSupporter)
{
    ASSERT_NO_FATAL_FAILURE(joinTheSupportersSession());
    struct Answer {
        char const* button;
        char const* outcome;
    } const answers[] = { { "Ja", "result []" }, { "Nein", "error 100540" } };
    for (Answer const& answer : answers) {
        std::string const ticket = ask();
        std::vector<AccessibleItem> const items = question();
        EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](AccessibleItem const& i) {
            return i.name == "Rita möchte mit dem Support beginnen. Stimmen Sie zu?";
        })) << ::testing::PrintToString(labels(items));
        std::string const asking = desktop().awaitWindowId("Zugriffsanfrage");
        ASSERT_FALSE(asking.empty());
        EXPECT_EQ(std::stoul(transientFor(asking), nullptr, 16), std::stoul(mWindow, nullptr, 16))
            << "over the main window";
        ASSERT_TRUE(desktop().click(button(items, answer.button))) << answer.button;
        EXPECT_EQ(application::test::peerOutcome(mPeer.call("answer " + ticket)), answer.outcome) << answer.button;
        EXPECT_TRUE(hx::test::eventually([] { return desktop().windowId("Zugriffsanfrage").empty(); }, 10000));
    }
}

// A question nobody answers for 30 s reaches the supporter as the time-out, and goes. The one case
// here that runs longer than 30 s: it waits out the running program's own time.
TEST_F(PeerSupporterScreen, TheQuestionsSilenceReachesTheSupporterAsTheTimeOut)
{
    ASSERT_NO_FATAL_FAILURE(joinTheSupportersSession());
    // Asked before the question shows: the answer comes no sooner than 30 s after this.
    auto const asked = std::chrono::steady_clock::now();
    std::string const ticket = ask();
    ASSERT_GT(button(question(), "Nein").width, 0);
    EXPECT_EQ(application::test::peerOutcome(mPeer.call("answer " + ticket, std::chrono::seconds(90))), "error 100001");
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(30000))
        << "the question waits its 30 s";
    EXPECT_TRUE(hx::test::eventually([] { return desktop().windowId("Zugriffsanfrage").empty(); }, 10000))
        << "the unanswered question is gone";
}

// The writing end of a FIFO, opened only while a reader waits in it; closed with its end.
class WritingEnd {
public:
    WritingEnd() = default;
    WritingEnd(WritingEnd const&) = delete;
    WritingEnd& operator=(WritingEnd const&) = delete;
    ~WritingEnd()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    bool open(fs::path const& fifo)
    {
        if (mFd < 0)
            mFd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return mFd >= 0;
    }
    // The whole of `bytes` for the reader, then its end of file.
    bool give(std::string const& bytes)
    {
        bool const given = mFd >= 0 && ::fcntl(mFd, F_SETFL, 0) == 0
            && ::write(mFd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
        return given;
    }

private:
    int mFd = -1;
};

// A request found under an ID of another product generation goes to that generation's program,
// which the switch page announces; nothing is asked, not even the password the request has, and
// nothing joined. Back on the start page, Return in the field joins the supporter's session.
TEST_F(PeerSupporterScreen, AnIdOfAnotherGenerationOnlySwitchesAndReturnJoinsTheSupportersOwn)
{
    // The parities of an ID's last five digits carry the generation: with its fourth digit's
    // parity turned, the supporter's ID names the generation this program's differs from in its
    // highest bit (16).
    std::string other = mId;
    other[3] = char(other[3] ^ 1);
    unsigned const theirs
        = unsigned(vorna::VersionInfo(hx::io::getModuleVersion(HX_CLIENT_PROGRAM).c_str()).part(0)) ^ 16u;
    // That generation's request: the supporter's, copied, with a password.
    std::string const copy = "Inquiry~of-generation-" + std::to_string(theirs);
    std::string const fields = application::test::jqOutput(
        R"(.result[0] | map(if .[0] == "cPswd" then [.[0], "geheim"] else . end) | tojson | .[1:-1])",
        application::test::standInCall(mWorld->rpc(), "kvs::get", "[" + application::test::jsonText(mRequest) + "]"));
    ASSERT_NE(fields.find(R"(["cPswd","geheim"])"), std::string::npos) << fields;
    ASSERT_NO_FATAL_FAILURE(combine(copy, application::test::withoutLineEnd(fields)));
    ASSERT_NO_FATAL_FAILURE(combine("SessionName~" + other,
        R"(["$type","SessionName"],["$version","1.0"],["Inquiry",)" + application::test::jsonText(copy) + "]"));
    // The switch looks for that generation's program where the machine's settings say; the test
    // holds the answer while it reads the page. The download page goes to a recording opener.
    fs::path const updates = fs::path(mWorld->server()["UPDATE_DIR"]) / "switch.xml";
    mWorld->offerUpdatesAt(mWorld->server()["UPDATE_URL"] + "switch.xml");
    hx::test::RecordingXdgOpen opener;
    ASSERT_TRUE(desktop().lend(opener.folder()));
    ASSERT_NO_FATAL_FAILURE(startTheConnectedProgram());

    ASSERT_EQ(::mkfifo(updates.c_str(), 0644), 0);
    ASSERT_NO_FATAL_FAILURE(typeAndPressReturn(other));
    // Opens once the server waits in the FIFO for the answer.
    WritingEnd held;
    ASSERT_TRUE(hx::test::eventually([&] { return held.open(updates); }, 60000)) << "nothing looks for that generation";
    // The page's frames read as windows without a title.
    std::vector<std::string> const page { "Die korrekte Version des tavolux Riduve-Moduls wird vorbereitet ...",
        "Bitte haben Sie ein wenig Geduld.", "Das Riduve-Rozav bitte nicht schließen." };
    std::vector<std::string> seen;
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            seen.clear();
            for (AccessibleItem const& item : desktop().accessible())
                if (item.showing && item.role == "label")
                    seen.push_back(item.name);
            return std::all_of(page.begin(), page.end(),
                [&](std::string const& text) { return std::find(seen.begin(), seen.end(), text) != seen.end(); });
        },
        30000))
        << ::testing::PrintToString(seen);
    std::vector<std::string> const titles = desktop().windowTitles();
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Passwortabfrage"), 0) << ::testing::PrintToString(titles);

    // Nothing offers that generation: the program opens its download page and comes back.
    std::string const none = "<?xml version=\"1.0\"?>\n<updateinfo><repositories><repository name=\"main\" url=\""
        + mWorld->server()["UPDATE_URL"] + "\"/></repositories><packages></packages></updateinfo>\n";
    hx::test::writeFile(updates.string() + ".part", none);
    fs::rename(updates.string() + ".part", updates);
    EXPECT_TRUE(held.give(none));
    ASSERT_TRUE(hx::test::eventually([&] { return !opener.calls().empty(); }, 60000)) << "no download page";
    EXPECT_NE(opener.calls().front().back().find("version=" + std::to_string(theirs)), std::string::npos)
        << ::testing::PrintToString(opener.calls());
    ASSERT_TRUE(readsWithin("Fernwartungs-ID", 60000, &seen)) << ::testing::PrintToString(seen);
    EXPECT_EQ(
        application::test::standInEntry(mWorld->rpc(), copy).find("ClientInInquiryDescription~"), std::string::npos)
        << "joined";

    ASSERT_NO_FATAL_FAILURE(typeAndPressReturn(mId));
    ASSERT_NO_FATAL_FAILURE(awaitTheJoin());
}

// The session's ID given at the first start joins it once the request is found, without a click.
TEST_F(PeerSupporterScreen, TheSessionIdOptionJoinsWithoutAClick)
{
    ASSERT_NO_FATAL_FAILURE(startTheProgram({ "--SessionId", mId }));
    ASSERT_NO_FATAL_FAILURE(awaitTheJoin());
}

// A tmpfs of the test's own mount namespace, open to the test user alone and filled to its last
// block: files can still be made in it, none takes a byte. Unmounted with the object, lazily where
// a program still holds a file there.
class FullFolder {
public:
    FullFolder()
    {
        std::error_code own;
        std::error_code machine;
        if (fs::read_symlink("/proc/self/ns/mnt", own) == fs::read_symlink("/proc/1/ns/mnt", machine)) {
            mProblem = "no mount namespace of the test's own: a mount would reach the machine";
            return;
        }
        hx::test::ToolResult const mounted
            = hx::test::runTool({ "mount", "-t", "tmpfs", "-o", "size=64k,mode=0700", "tmpfs", mDir.dir() });
        if (mounted.status != 0) {
            mProblem = "no tmpfs: " + mounted.out;
            return;
        }
        mMounted = true;
        int const fd = ::open((mDir.path() / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        std::string const block(4096, '\0');
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) { }
        bool const full = errno == ENOSPC;
        if (fd >= 0)
            ::close(fd);
        if (!full || !desktop().lend(mDir.path()))
            mProblem = "the tmpfs could not be filled and lent to the test user";
    }
    ~FullFolder()
    {
        if (mMounted)
            hx::test::runTool({ "umount", "--lazy", mDir.dir() });
    }
    FullFolder(FullFolder const&) = delete;
    FullFolder& operator=(FullFolder const&) = delete;

    std::string const& problem() const { return mProblem; }
    std::string dir() const { return mDir.dir(); }

private:
    hx::test::TempDir mDir { "/tmp" };
    bool mMounted = false;
    std::string mProblem;
};

// The runtime folder is full: the tunnel cannot write its key for ssh. The window says so with the
// file's error, not with what an ssh run without its key would have met; the log names the file.
TEST_F(ClientAtStandInScreen, AFullRuntimeFolderIsSaidWithTheErrorOfTheFileNotWritten)
{
    FullFolder full;
    ASSERT_EQ(full.problem(), "");
    mProgram = mWorld->start({}, { "XDG_RUNTIME_DIR=" + full.dir() });
    ASSERT_NE(mProgram, nullptr);
    ASSERT_FALSE(desktop().awaitWindowId(cMainWindow, 60000).empty())
        << ::testing::PrintToString(desktop().windowTitles());
    std::vector<std::string> seen;
    EXPECT_TRUE(readsWithin("Der Verbindungsaufbau ist fehlgeschlagen. Bitte wenden Sie sich mit dem Fehlercode "
                            "'hx_CouldNotCreateFile' an den tavolux Support.",
        120000, &seen))
        << ::testing::PrintToString(seen);
    EXPECT_NE(mWorld->log().find("Could not write file " + full.dir()), std::string::npos);
    mProgram.reset();
}

} // namespace
