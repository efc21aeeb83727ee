// The customer module from its first start to a session with the supporter, as a person does it:
// the start screen and the tray icon, the banner once connected, the program and the root service
// at rest there waking seldom (counted by their threads' voluntary context switches), the
// supporter's session ID typed with blanks, "Starten", and the in-session page with the supporter's
// name and the running duration while the stand-in's request lists this user; the supporter's
// access question, "Ja", our user presenting and the supporter controlling, our screen in the
// supporter's VNC viewer, which moves our pointer; the page dimmed and closed to input while the
// supporter is out of reach; the supporter's chat line on our page, unread until the pointer has
// been in the chat for 5 s, our reply read by the supporter as the chat stores it, and a file
// dragged onto the page fetched by the supporter; F12 while another program has the focus; the SFTP
// and the VNC server killed under the program, each end logged and the files login withdrawn; the
// supporter's close, the summary and, once it is closed, the program's end with nothing of it left
// running. In a flow of its own the supporter presents his own desktop over the object protocol,
// shown in our viewer window, which hands him files dropped onto it, and recorded by his session,
// whose movie and documentation are read back after the close. Everything is seen through the
// screen (AT-SPI, pictures) and driven with xdotool; the supporter is the test peer's own domain
// model at the stand-in.
#include "E2eChat.h"
#include "E2eDrag.h"
#include "E2eFlow.h"
#include "E2eGolden.h"
#include "E2eStep.h"
#include "E2eTrayIcon.h"
#include "E2eWorld.h"
#include "ScreenPixel.h"

#include "AuditSession.h"

#include "recording/flash/SWF_Movie.h"

#include "hx_test/Eventually.h"
#include "hx_test/Processes.h"
#include "hx_test/UiChecks.h"
#include "hx_test/VncViewer.h"
#include "hx_test/WakeUps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <pwd.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using e2e::cFoundBorder;
using e2e::cMainTitle;
using e2e::E2eStep;
using e2e::itemNamed;
using e2e::listed;
using e2e::summaryStaysInFront;
using hx::test::AccessibleItem;
using hx::test::TestPeer;

// The pages of the main window as their stages show them alone: below the window's header and
// banner, above its footer. The start view's hint grows with the window; the in-session page gives
// up rows of its margin below the chat's field.
constexpr e2e::PageInWindow cStartPage { 94, 20, 300, 49 };
// The inside of the empty ID field, where its cursor blinks (a run under load saw it off for the
// whole wait); the border is compared.
std::vector<e2e::PictureArea> const cStartPageCursor { { 172, 68, 118, 28 } };
constexpr e2e::PageInWindow cSessionPage { 94, 20, 463, 11 };
// What the session's stage chose differently, painted over: the supporter's name (the stage's
// "Erika Mustermann", the peer's "Rita") and the meter beside "Ihr Supporter:", which runs here,
// and the chat's field, which the stage shows without a chat.
std::vector<e2e::PictureArea> const cSessionPageData { { 96, 26, 244, 20 }, { 200, 0, 140, 26 }, { 21, 405, 297, 57 } };
// The summary's data: the date and time of its heading, the duration's figures, the name, the
// session's chat (the stage's has none) and the program's version in the footer (the stage's
// window shows none).
std::vector<e2e::PictureArea> const cSummaryData { { 196, 62, 128, 23 }, { 271, 96, 69, 22 }, { 96, 120, 244, 20 },
    { 0, 298, 340, 262 }, { 260, 560, 80, 20 } };

// Expects the window to equal the client stages' golden `name` (see E2eGolden.h) within 15 s, as
// it settles.
void expectGolden(hx::test::UiSession const& desktop, std::string const& window, std::string const& name,
    std::optional<e2e::PageInWindow> const& page, std::vector<e2e::PictureArea> const& masked, E2eStep const& step)
{
    long differing = -1;
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            return (differing = e2e::windowDiffersFromGolden(desktop, window, name, page, masked, step.file(name)))
                == 0;
        },
        15000))
        << differing << " pixels differ from the golden " << name << ": " << step.file(name + ".diff.png");
}

// Wake-ups a second at rest, connected, counted in windows of cRestWindow. The root service has
// only its dump of thread timings (its requests' sweep wakes nothing while none is open).
// The program's floor are the periods its parts keep, each waking the timer thread: the instance
// look every 350 ms (near three a second), a one-second group of timers (and the main thread they
// post to), the look for the root service every 1500 ms (and the main thread it runs on), the
// keep-alive and the settings poll (and the transport thread that carries it). The caret rests
// after the person's last input; the sweeps for calls out of time, the update check and the VNC
// server child with no viewer wake nothing while they have nothing to do. Near seven and a half a
// second; ticking every 16 ms they were near a hundred.
constexpr double cMostServiceWakeUps = 5;
constexpr double cMostProgramWakeUps = 9;
constexpr std::chrono::seconds cRestWindow { 10 };
constexpr int cRestWindows = 3;

// The supporter's name on the in-session page, not in the access question that may stand before it.
bool onThePage(AccessibleItem const& item)
{
    return item.name.find("Rita") != std::string::npos && item.window != "Zugriffsanfrage";
}

// The seconds the in-session page's duration shows ("Dauer: hh:mm:ss") and its text; none while
// it shows none.
std::optional<std::pair<int, std::string>> sessionDurationShown(std::vector<AccessibleItem> const& items)
{
    std::regex const duration("Dauer: (\\d\\d):(\\d\\d):(\\d\\d)");
    for (AccessibleItem const& item : items) {
        std::smatch parts;
        if (item.role == "label" && std::regex_match(item.name, parts, duration))
            return std::make_pair(
                std::stoi(parts[1].str()) * 3600 + std::stoi(parts[2].str()) * 60 + std::stoi(parts[3].str()),
                item.name);
    }
    return std::nullopt;
}

// The item whose tool tip reads `description`; an empty item (width 0) when none.
AccessibleItem itemTelling(std::vector<AccessibleItem> const& items, std::string const& description)
{
    for (AccessibleItem const& item : items)
        if (item.description == description)
            return item;
    return {};
}

// Whether the process runs and is no zombie.
bool processRuns(pid_t pid)
{
    std::string const stat = hx::test::procFile("/proc/" + std::to_string(pid) + "/stat");
    size_t const end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z' && stat[end + 2] != 'X';
}

// What of the customer module still runs, one line each: the program's runs and what they
// started as the audit recorded them, and any program of ours (the program, its watcher, its
// screen's VNC server, its SFTP server) that runs as the test user, recorded or not.
std::vector<std::string> customerModuleLeft(hx::test::RunAudit& audit)
{
    std::vector<std::string> left;
    for (std::string const& line : audit.leftoverProcesses())
        if (line.find("(the program") != std::string::npos)
            left.push_back(line);
    fs::path const ours = fs::weakly_canonical(fs::path(HX_PROGRAM_DIR) / "tvx_client").parent_path();
    passwd const* const nobody = ::getpwnam("nobody");
    uid_t const user = nobody ? nobody->pw_uid : 65534;
    for (fs::directory_entry const& entry : fs::directory_iterator("/proc")) {
        std::string const pid = entry.path().filename().string();
        struct stat owner { };
        std::error_code error;
        fs::path const program = fs::read_symlink(entry.path() / "exe", error);
        if (pid.find_first_not_of("0123456789") != std::string::npos || error || program.parent_path() != ours
            || ::stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != user || !processRuns(std::stoi(pid)))
            continue;
        left.push_back("pid " + pid + " " + program.string());
    }
    return left;
}

// The brightness of the page part of a picture of the main window, 0 to 1: its mean and its
// standard deviation.
struct PageTone {
    double mean;
    double contrast;
};
std::optional<PageTone> pageTone(fs::path const& window)
{
    hx::test::ToolResult const tone
        = hx::test::runTool({ "convert", window.string(), "-chop", "0x" + std::to_string(cSessionPage.top), "-gravity",
            "South", "-chop", "0x" + std::to_string(cSessionPage.rowsBelow), "-colorspace", "Gray", "-format",
            "%[fx:mean] %[fx:standard_deviation]", "info:" });
    std::vector<std::string> const values = hx::test::words(tone.out);
    if (tone.status != 0 || values.size() != 2)
        return std::nullopt;
    return PageTone { std::stod(values[0]), std::stod(values[1]) };
}

class CustomerFlow : public e2e::E2eFlow {
protected:
    // The summaries the program keeps until the person confirms them: the keys of the group
    // "supportCaseAbstracts" in the test user's store.
    std::vector<std::string> keptSummaries()
    {
        fs::path const store = desktop().home() / ".config" / "Tavolux" / "tavolux client.ini";
        hx::test::ToolResult const keys = hx::test::runTool(
            { "crudini", "--get", store.string(), "supportCaseAbstracts" }, { .errorsToOut = true });
        return keys.status == 0 ? hx::test::words(keys.out) : std::vector<std::string> {};
    }
    // The movie read back by the movie tests' checkers: its tags, its header's areas and the
    // blocks within them, and its meta area naming the desktop that was recorded.
    static void checkMovie(fs::path const& movie, fs::path const& header, std::string const& stream)
    {
        hx::test::ToolResult const tags = hx::test::runTool(
            { "/usr/bin/python3", HX_E2E_MOVIE_CHECKERS "/swf_structure.py", movie.string() }, { .errorsToOut = true });
        EXPECT_EQ(tags.status, 0) << tags.out;
        // The header: 1024 characters of XML at a fixed place in the movie.
        hx::test::writeFile(header, hx::test::readFile(movie).substr(service::SWF_Movie::cSwfMetaDataOffset, 1024));
        hx::test::ToolResult const valid
            = hx::test::runTool({ "xmllint", "--noout", header.string() }, { .errorsToOut = true });
        ASSERT_EQ(valid.status, 0) << valid.out;
        std::vector<std::string> arguments { "/usr/bin/python3", HX_E2E_MOVIE_CHECKERS "/movie_areas.py",
            movie.string() };
        for (char const* xpath : { "/properties/MetaData/@offset", "/properties/MetaData/@size",
                 "/properties/StreamData/@offset", "/properties/StreamData/@size" }) {
            std::vector<std::string> const value = hx::test::words(
                hx::test::runTool({ "xmllint", "--xpath", "string(" + std::string(xpath) + ")", header.string() }).out);
            EXPECT_EQ(value.size(), 1u) << xpath;
            arguments.push_back(value.empty() ? "-" : value[0]);
        }
        hx::test::ToolResult const areas = hx::test::runTool(arguments, { .errorsToOut = true });
        EXPECT_EQ(areas.status, 0) << areas.out;
        arguments[1] = HX_E2E_MOVIE_CHECKERS "/recorder_movie.py";
        hx::test::ToolResult const entries = hx::test::runTool(arguments, { .errorsToOut = true });
        EXPECT_EQ(entries.status, 0) << entries.out;
        // The meta area's records name the recorded desktop's stream, by its path at its sharer.
        std::regex const named(
            "^binary meta .*val=\"DefaultDesktop\"/>\\\\n\t*<Val type=\"xs:string\" val=\"[^\"]*/" + stream + "\"/>");
        bool found = false;
        std::istringstream lines(entries.out);
        for (std::string line; !found && std::getline(lines, line);)
            found = std::regex_search(line, named);
        EXPECT_TRUE(found) << "no record of the desktop " << stream << " in the meta area:\n" << entries.out;
    }
    static bool showsASummary(std::vector<AccessibleItem> const& items)
    {
        return std::any_of(items.begin(), items.end(),
            [](AccessibleItem const& item) { return item.name.rfind("Zusammenfassung vom ", 0) == 0; });
    }
    // The program, connected, joins a session the peer opens by its ID (made by the peer's command
    // `making`); the session's address, empty (and a failed test) when it did not join. `shot`
    // takes the screen's pictures.
    std::string joinedSession(fs::path const& shot, std::string const& making = "request-with-session")
    {
        std::string const session = joiningBySessionId(shot, making).session;
        if (session.empty())
            return {};
        auto const withSupporter = [](std::vector<AccessibleItem> const& i) {
            return std::any_of(i.begin(), i.end(),
                [](AccessibleItem const& item) { return item.name.find("Rita") != std::string::npos; });
        };
        std::vector<AccessibleItem> const items = shownWhen(withSupporter, 60000);
        EXPECT_TRUE(withSupporter(items)) << "the in-session page\n" << listed(items);
        return HasFailure() ? std::string() : session;
    }
};

TEST_F(CustomerFlow, FromTheFirstStartThroughASessionWithTheSupporterToTheEnd)
{
    std::string window;
    std::string request;
    std::string session;
    // Our screen's VNC server as the supporter reaches it: server, port, password.
    std::vector<std::string> screen;
    // The supporter's user address, as the session's record names him.
    std::string supporter;
    // The session's duration as the page first showed it: seconds and text.
    std::pair<int, std::string> firstDuration;
    {
        E2eStep step(desktop(), "customer-1-start");
        mProgram = mWorld->startProgram();
        ASSERT_NE(mProgram, nullptr);
        window = mWorld->awaitWindow(cMainTitle);
        ASSERT_FALSE(window.empty()) << "no start screen";
        EXPECT_TRUE(hx::test::eventually([&] { return mWorld->trayIconShown(); }, 30000))
            << "no icon in trayer's panel";
        std::vector<AccessibleItem> const items = shownWith("label", "Willkommen im Riduve-Rozav", 60000);
        EXPECT_NE(itemNamed(items, "label", "Willkommen im Riduve-Rozav").width, 0) << "the banner once connected\n"
                                                                                    << listed(items);
        EXPECT_NE(itemNamed(items, "push button", "Starten").width, 0) << listed(items);
        EXPECT_NE(itemNamed(items, "label", "Fernwartungs-ID").width, 0) << listed(items);
        step.recordShowing({ "Willkommen im Riduve-Rozav", "Starten", "Fernwartungs-ID" });
        std::string const active
            = hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "xdotool", "getactivewindow" }).out;
        EXPECT_EQ(std::strtoul(active.c_str(), nullptr, 10), std::stoul(window, nullptr, 16))
            << "the start screen is in front";
        expectGolden(desktop(), window, "start_session", cStartPage, cStartPageCursor, step);
        // At rest, connected: the program with what it started (ssh aside, OpenSSH's own) and the
        // root service beside it wake only for their timers' periods and the caret's blinking.
        // What the start still does settles within the first windows: the quietest one counts.
        long const program = mProgram->pid();
        long const service = mWorld->rootServicePid();
        std::vector<hx::test::WakeUpCount> counts;
        for (int window = 0; window < cRestWindows; ++window) {
            counts = hx::test::wakeUpsOver({ [program] { return hx::test::processTreeWithout(program, { "ssh" }); },
                                               [service] { return hx::test::processTreeWithout(service, {}); } },
                cRestWindow);
            std::cout << "at rest: the program woke " << counts[0].perSecond << " times a second, the root service "
                      << counts[1].perSecond << std::endl
                      << counts[0].listing << "--\n"
                      << counts[1].listing << std::flush;
            if (counts[0].perSecond <= cMostProgramWakeUps && counts[1].perSecond <= cMostServiceWakeUps)
                break;
        }
        EXPECT_LE(counts[0].perSecond, cMostProgramWakeUps) << "the program's threads woke:\n" << counts[0].listing;
        EXPECT_LE(counts[1].perSecond, cMostServiceWakeUps) << "the root service's threads woke:\n"
                                                            << counts[1].listing;
    }
    {
        E2eStep step(desktop(), "customer-2-join");
        std::vector<std::string> const made = peerWords("request-with-session 1");
        ASSERT_EQ(made.size(), 2u);
        // Kept where its session is.
        session = made[1];
        request = made[0];
        std::vector<std::string> const named = peerWords("session-id " + TestPeer::encode(session));
        ASSERT_EQ(named.size(), 1u);
        std::string const id = named[0];
        ASSERT_GT(id.size(), 4u) << id;
        std::vector<AccessibleItem> items = shownWith("text", "");
        AccessibleItem const field = itemNamed(items, "text", "");
        ASSERT_GT(field.width, 0) << listed(items);
        ASSERT_TRUE(desktop().click(field));
        // As a person copies it from a mail: in groups, with blanks around.
        ASSERT_TRUE(desktop().type(" " + id.substr(0, 4) + " " + id.substr(4) + " "));
        std::string border;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                return (border = e2e::pixelAt(desktop(), field.x, field.y + field.height / 2, step.file("border.png")))
                    == cFoundBorder;
            },
            30000))
            << "the field's border is " << border << " with " << id;
        items = shownWith("push button", "Starten");
        ASSERT_TRUE(desktop().click(itemNamed(items, "push button", "Starten")));
        items = shownWhen([](auto const& i) { return std::any_of(i.begin(), i.end(), onThePage); }, 60000);
        EXPECT_TRUE(std::any_of(items.begin(), items.end(), onThePage))
            << "the supporter's name on the in-session page\n"
            << listed(items);
        // The session's duration, counted from its start, once a second has passed.
        std::optional<std::pair<int, std::string>> shownDuration;
        items = shownWhen([&](auto const& shown) {
            shownDuration = sessionDurationShown(shown);
            return shownDuration && shownDuration->first >= 1;
        });
        ASSERT_TRUE(shownDuration) << "no duration on the page\n" << listed(items);
        firstDuration = *shownDuration;
        EXPECT_TRUE(std::regex_match(firstDuration.second, std::regex("Dauer: 00:00:0[1-9]"))) << firstDuration.second;
        step.recordShowing({ "Ihr Supporter:", "Rita", "Tel.:", "+49 30 1234", "Dauer: " });
        // The access question comes over the page: the person moves it aside to read the page.
        std::string const question = mWorld->awaitWindow("Zugriffsanfrage", 30000);
        if (!question.empty()) {
            ASSERT_TRUE(desktop().inOneRun({ "windowmove", "--sync", question, "840", "160" }));
        }
        std::string const page = mWorld->awaitWindow(cMainTitle);
        ASSERT_FALSE(page.empty());
        expectGolden(desktop(), page, "in_session_page", cSessionPage, cSessionPageData, step);
        // The stand-in's request lists this user as its client.
        std::string record;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                record = application::test::standInEntry(mWorld->rpc(), request);
                return record.find("/LoggedOnUser~") != std::string::npos
                    && record.find("nobody (") != std::string::npos;
            },
            30000))
            << record;
        // The computer the request names beside this user lists the user, as a supporter finds the
        // users of a computer. It is this program's own record: the host's name is held by the
        // supporter's program on this host under its lock code, so ours has a suggested name.
        std::smatch client;
        ASSERT_TRUE(std::regex_search(
            record, client, std::regex(R"re(\\"([^\\"]+/LoggedOnUser~[^\\"]+)\\",\\"(Computer~[^\\"]+)\\")re")))
            << record;
        std::string const user = client[1].str();
        std::string computer;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                computer = application::test::standInEntry(mWorld->rpc(), client[2].str());
                size_t const described = computer.find("\"TemporaryUserDescription~");
                return described != std::string::npos
                    && computer.find("\\\"" + user + "\\\"", described) != std::string::npos;
            },
            30000))
            << client[2].str() << " does not list " << user << ": " << computer;
    }
    {
        E2eStep step(desktop(), "customer-3-access");
        // The session asks its first customer on joining, without a word of the supporter: the
        // question stands over the in-session page.
        std::vector<AccessibleItem> items
            = shownWhen([](auto const& shown) { return itemNamed(shown, "push button", "Ja").width > 0; });
        AccessibleItem const yes = itemNamed(items, "push button", "Ja");
        ASSERT_GT(yes.width, 0) << "no access question\n" << listed(items);
        EXPECT_EQ(yes.window, "Zugriffsanfrage") << listed(items);
        EXPECT_NE(itemNamed(items, "label", "Rita möchte mit dem Support beginnen. Stimmen Sie zu?").width, 0)
            << listed(items);
        step.recordShowing({ "Zugriffsanfrage", "Rita möchte mit dem Support beginnen. Stimmen Sie zu?", "Ja" });
        // The tray icon before the consent, to tell it from the icon with control.
        std::string const icon = e2e::trayIconWindow(desktop().display());
        ASSERT_FALSE(icon.empty()) << "no icon in trayer's panel";
        ASSERT_TRUE(hx::test::settledShot(desktop(), icon, step.file("tray-uncontrolled.png")));
        ASSERT_TRUE(desktop().click(yes));
        // From the consent on, the supporter's copy of the session has our user presenting and
        // its owner, the supporter, controlling.
        std::vector<std::string> const record = peerWords("record " + TestPeer::encode(session));
        std::smatch owner;
        ASSERT_EQ(record.size(), 3u);
        ASSERT_TRUE(std::regex_search(record[2], owner, std::regex(R"re("([^"]+/Supporter~[^"]+)")re"))) << record[2];
        supporter = owner[1].str();
        std::vector<std::string> roles;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                roles = peerWords("session-roles " + TestPeer::encode(session));
                return roles.size() == 2 && roles[0] != "-" && roles[1] != "-";
            },
            30000))
            << ::testing::PrintToString(roles);
        ASSERT_EQ(roles.size(), 2u);
        EXPECT_NE(roles[0].find("/LoggedOnUser~"), std::string::npos) << "the presenter " << roles[0];
        EXPECT_EQ(roles[1], supporter) << "the controller";
        // Our screen, presented, as the supporter's viewer shows it, and steered by him.
        screen = presentedScreen(session);
        ASSERT_NO_FATAL_FAILURE(viewerShowsAndSteersOurScreen(screen, step));
        // The panel shows both, and the emergency stop.
        auto const panelShown = [](std::vector<AccessibleItem> const& shown) {
            return itemTelling(shown, "Ihr Supporter hat Fernzugriff").width > 0
                && itemTelling(shown, "Ihr Bildschirm wird übertragen").width > 0
                && itemNamed(shown, "push button", "NOT-AUS (F12)").width > 0;
        };
        items = shownWhen(panelShown);
        EXPECT_TRUE(panelShown(items)) << "the panel shows the control and the presentation\n" << listed(items);
        // The session's duration has grown since the page showed.
        std::optional<std::pair<int, std::string>> const later = sessionDurationShown(items);
        ASSERT_TRUE(later) << listed(items);
        EXPECT_GT(later->first, firstDuration.first) << firstDuration.second << ", then " << later->second;
        step.recordShowing(
            { "Ihr Supporter hat Fernzugriff", "Ihr Bildschirm wird übertragen", "NOT-AUS (F12)", "Dauer: " });
        // The tray icon shows it too, as a picture only.
        hx::test::expectWindowAsGolden(desktop(), icon, HX_E2E_GOLDENS, "tray_controlled");
        EXPECT_GT(hx::test::picturesDiffer(
                      step.file("tray-uncontrolled.png"), fs::path(HX_E2E_GOLDENS) / "tray_controlled.png"),
            0)
            << "the icon looks the same without the control";
    }
    {
        E2eStep step(desktop(), "customer-3-supporter-gone");
        // The supporter out of reach: the page dims and takes no input until he is back, and then
        // looks as before (but for the running duration).
        std::string const page = mWorld->awaitWindow(cMainTitle);
        ASSERT_FALSE(page.empty());
        std::vector<e2e::PictureArea> const duration { { cSessionPageData[1].x,
            cSessionPage.top + cSessionPageData[1].y, cSessionPageData[1].width, cSessionPageData[1].height } };
        ASSERT_TRUE(desktop().parkPointer());
        fs::path const before = step.file("before.png");
        ASSERT_TRUE(hx::test::settledShot(desktop(), page, before));
        std::vector<AccessibleItem> items = shownWith("push button", "Chat");
        ASSERT_TRUE(itemNamed(items, "push button", "Chat").enabled) << listed(items);
        auto const enabled = [](std::vector<AccessibleItem> const& shown, std::string const& button) {
            return itemNamed(shown, "push button", button).enabled;
        };
        std::string const gone = "Ihr Supporter hat die Verbindung verloren.";
        ASSERT_EQ(mWorld->peer().call("supporter-life-sign 8"), "ok");
        items = shownWhen([&](auto const& shown) {
            return !enabled(shown, "Chat") && !enabled(shown, "Verlauf") && itemNamed(shown, "label", gone).width > 0;
        });
        EXPECT_FALSE(enabled(items, "Chat") || enabled(items, "Verlauf")) << "the page takes input\n" << listed(items);
        EXPECT_GT(itemNamed(items, "label", gone).width, 0) << "the banner\n" << listed(items);
        step.recordShowing({ gone, "Ihr Supporter:", "Rita" });
        // Faded into the window's white: lighter, and of less contrast.
        fs::path const dimmed = step.file("dimmed.png");
        std::optional<PageTone> const clear = pageTone(before);
        std::optional<PageTone> faded;
        ASSERT_TRUE(clear);
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                return hx::test::settledShot(desktop(), page, dimmed) && (faded = pageTone(dimmed))
                    && faded->mean > clear->mean && faded->contrast < clear->contrast;
            },
            15000))
            << "the page's mean and contrast " << clear->mean << " " << clear->contrast << " before, then "
            << (faded ? std::to_string(faded->mean) + " " + std::to_string(faded->contrast) : "none");
        ASSERT_EQ(mWorld->peer().call("supporter-life-sign 1"), "ok");
        items = shownWhen([&](auto const& shown) {
            return enabled(shown, "Chat") && enabled(shown, "Verlauf") && itemNamed(shown, "label", gone).width == 0;
        });
        EXPECT_TRUE(enabled(items, "Chat") && enabled(items, "Verlauf")) << "the page takes no input\n"
                                                                         << listed(items);
        EXPECT_EQ(itemNamed(items, "label", gone).width, 0) << "the banner\n" << listed(items);
        fs::path const after = step.file("after.png");
        long differing = -1;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                return hx::test::settledShot(desktop(), page, after)
                    && (differing = e2e::differsOutside(after, before, duration, step.file("diff.png"))) == 0;
            },
            15000))
            << differing << " pixels differ from the page before: " << step.file("diff.png");
    }
    {
        E2eStep step(desktop(), "customer-4-chat");
        auto const isField = [](AccessibleItem const& item) {
            return item.role == "text" && item.text == "Geben Sie eine Nachricht ein";
        };
        std::vector<AccessibleItem> items
            = shownWhen([&](auto const& shown) { return std::any_of(shown.begin(), shown.end(), isField); });
        auto const field = std::find_if(items.begin(), items.end(), isField);
        ASSERT_NE(field, items.end()) << listed(items);
        AccessibleItem const input = *field;
        AccessibleItem const tab = itemNamed(items, "push button", "Chat");
        AccessibleItem const row = itemNamed(items, "label", "Ihr Supporter:");
        ASSERT_GT(tab.width, 0) << listed(items);
        ASSERT_GT(row.width, 0) << listed(items);
        // The page takes the pointer to be inside its chat until it leaves it once: it passes over
        // the chat onto the supporter's row, where a click makes our window the active one.
        ASSERT_TRUE(desktop().inOneRun(e2e::pointerTo(input)));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(desktop().inOneRun(e2e::pointerTo(row)));
        ASSERT_TRUE(desktop().click(row));
        std::string const page = mWorld->awaitWindow(cMainTitle);
        ASSERT_TRUE(desktop().activate(page));
        ASSERT_TRUE(e2e::settledItemShot(desktop(), tab, step.file("tab-before.png")));

        // The supporter writes into the request's chat, the one the page shows.
        std::string const line = "Guten Tag, ich sehe jetzt Ihren Bildschirm.";
        AccessibleItem const posting = supporterWrites(request, supporter, line, &items);
        ASSERT_GT(posting.width, 0);
        step.recordShowing({ line });

        // One unread posting: the chat tab's badge with a 1.
        std::filesystem::path const before = step.file("tab-before.png");
        std::filesystem::path const unread = step.file("tab-unread.png");
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                return e2e::settledItemShot(desktop(), tab, step.file("tab-unread.png"))
                    && hx::test::picturesDiffer(before, unread) > 0;
            },
            30000))
            << "no badge on the chat tab";
        EXPECT_EQ(hx::test::picturesDiffer(unread, e2e::goldenOf("chat_tab_unread_1", unread)), 0)
            << "the badge differs from tests/e2e/golden/chat_tab_unread_1.png";
        // Unread while the pointer stays outside the chat.
        std::this_thread::sleep_for(std::chrono::seconds(6));
        ASSERT_TRUE(e2e::settledItemShot(desktop(), tab, step.file("tab-waiting.png")));
        EXPECT_EQ(hx::test::picturesDiffer(unread, step.file("tab-waiting.png")), 0)
            << "read without the pointer in the chat";
        // Read 5 s after the pointer entered the chat, and soon after: a picture taken before then
        // shows the badge, one a few seconds later none. The chat's timer is a coarse Qt timer,
        // which may fire up to 5 % early.
        auto const entered = std::chrono::steady_clock::now();
        auto const since = [&] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - entered);
        };
        ASSERT_TRUE(desktop().inOneRun(e2e::pointerTo(posting)));
        std::filesystem::path const reading = step.file("tab-reading.png");
        std::optional<std::chrono::milliseconds> readAt;
        while (!readAt && since() < std::chrono::seconds(20)) {
            ASSERT_TRUE(e2e::shootItem(desktop(), tab, reading));
            if (hx::test::picturesDiffer(before, reading) == 0)
                readAt = since();
        }
        ASSERT_TRUE(readAt) << "the badge stays after the pointer entered the chat";
        EXPECT_GE(*readAt, std::chrono::milliseconds(4750))
            << "read " << readAt->count() << " ms after the pointer entered";
        EXPECT_LE(*readAt, std::chrono::seconds(8)) << "read " << readAt->count() << " ms after the pointer entered";
        // Our reply, with characters that XML escapes, as the supporter reads it.
        ASSERT_NO_FATAL_FAILURE(replyReachesSupporter(
            input, session, "Danke, bitte <jetzt> & \"gern\".", "Danke, bitte &lt;jetzt&gt; &amp; &quot;gern&quot;."));

        // A file dragged from the file manager onto the page reaches the supporter over SFTP.
        ASSERT_EQ(mWorld->peer().call("downloads-take"), "ok");
        fs::path const documents = desktop().home() / "Dokumente";
        fs::create_directories(documents);
        fs::path const offered = documents / "Bericht.txt";
        std::string content;
        for (int i = 0; i < 2000; ++i)
            content += "Zeile " + std::to_string(i) + " des Berichts\n";
        hx::test::writeFile(offered, content);
        ASSERT_TRUE(desktop().lend(documents));
        std::vector<std::string> const sum = hx::test::words(hx::test::runTool({ "sha256sum", offered.string() }).out);
        ASSERT_FALSE(sum.empty());
        std::unique_ptr<hx::test::UiProgram> const source = desktop().start({ HX_E2E_DRAG_SOURCE, offered.string() });
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->awaitLine("shown"));
        std::string const manager = desktop().awaitWindowId("Dateien");
        ASSERT_FALSE(manager.empty());
        // Beside our window, which stands at the screen's left.
        ASSERT_TRUE(desktop().inOneRun({ "windowmove", "--sync", manager, "700", "300" }));
        items = shownWith("label", "Dateien");
        AccessibleItem const files = itemNamed(items, "label", "Dateien");
        ASSERT_GT(files.width, 0) << listed(items);
        std::vector<std::string> drag = e2e::pointerTo(files);
        drag.insert(drag.end(), { "sleep", "0.3", "mousedown", "1", "sleep", "0.3" });
        for (int part = 1; part <= 4; ++part) {
            AccessibleItem between = row;
            between.x = files.x + (row.x - files.x) * part / 4;
            between.y = files.y + (row.y - files.y) * part / 4;
            std::vector<std::string> const move = e2e::pointerTo(between);
            drag.insert(drag.end(), move.begin(), move.end());
            drag.insert(drag.end(), { "sleep", "0.3" });
        }
        drag.insert(drag.end(), { "mouseup", "1" });
        ASSERT_TRUE(desktop().inOneRun(drag));
        EXPECT_TRUE(source->awaitLine("dropped")) << ::testing::PrintToString(source->pending());
        fs::path const fetched = E2eStep::folder() / "fetched";
        fs::remove_all(fetched);
        fs::create_directories(fetched);
        // Fetched at 4000 bytes a second, for some seconds: the panel's transfer icon tells no
        // transfer while it runs, since our SFTP server reports none, and none after it.
        std::string const idle = "Keine Dateien werden übertragen";
        std::future<std::string> fetching = std::async(std::launch::async,
            [&] { return mWorld->peer().call("downloads-next " + TestPeer::encode(fetched.string()) + " 4000"); });
        std::error_code sized;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                std::uintmax_t const size = fs::file_size(fetched / "Bericht.txt", sized);
                return !sized && size > 0;
            },
            30000))
            << "the fetch never began";
        items = shownWhen([&](auto const& shown) { return itemTelling(shown, idle).width > 0; });
        bool const during = fetching.wait_for(std::chrono::seconds(0)) == std::future_status::timeout
            && fs::file_size(fetched / "Bericht.txt", sized) < content.size();
        EXPECT_TRUE(during) << "the fetch ended before the panel was read";
        EXPECT_GT(itemTelling(items, idle).width, 0) << "the transfer icon while the file goes\n" << listed(items);
        EXPECT_EQ(itemTelling(items, "Dateien werden übertragen").width, 0) << listed(items);
        step.recordShowing({ idle });
        ASSERT_EQ(fetching.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        std::string const fetchedReply = fetching.get();
        ASSERT_EQ(fetchedReply.rfind("ok ", 0), 0u) << fetchedReply;
        std::vector<std::string> download;
        for (std::string const& word : hx::test::words(fetchedReply.substr(3)))
            download.push_back(TestPeer::decode(word));
        items = shownWhen([&](auto const& shown) { return itemTelling(shown, idle).width > 0; });
        EXPECT_GT(itemTelling(items, idle).width, 0) << "the transfer icon after the file went\n" << listed(items);
        ASSERT_EQ(download.size(), 4u) << ::testing::PrintToString(download);
        EXPECT_EQ(download[1], session);
        EXPECT_EQ(fs::path(download[2]).filename(), "Bericht.txt") << download[2];
        EXPECT_EQ(download[3], sum[0]) << "the supporter's file differs from ours";
        EXPECT_EQ(hx::test::readFile(fetched / "Bericht.txt"), content);
        EXPECT_EQ(e2e::filesLoginMadeSecret(*mWorld, request).size(), 5u);
    }
    {
        E2eStep step(desktop(), "customer-4-not-recordable");
        // Only the object protocol's stream can be recorded: while our screen reaches the
        // supporter's copy by VNC, its owner's wish to record is answered "not recordable".
        std::string answer;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                return (answer = mWorld->peer().call("session-record-start " + TestPeer::encode(session)))
                    == "ok 2 vnc";
            },
            30000))
            << answer;
        step.recordShowing({ "Die Fernwartung wird nicht aufgezeichnet", "Ihr Bildschirm wird übertragen" });
    }
    {
        E2eStep step(desktop(), "customer-5-f12");
        ASSERT_EQ(screen.size(), 3u);
        // F12 while another program's window has the keyboard's focus: the supporter's copy of the
        // session has our screen no longer presented; the controller it names has nothing left to
        // steer.
        std::string const page = mWorld->awaitWindow(cMainTitle);
        ASSERT_FALSE(page.empty());
        ASSERT_TRUE(hx::test::eventually([&] { return desktop().windowId("Dateien").empty(); }, 10000))
            << "the file manager of the drop stays";
        std::unique_ptr<hx::test::UiProgram> other = desktop().start({ HX_E2E_DRAG_SOURCE, "--text", "Notizen" });
        ASSERT_NE(other, nullptr);
        ASSERT_TRUE(other->awaitLine("shown"));
        std::string const notes = desktop().awaitWindowId("Dateien");
        ASSERT_FALSE(notes.empty());
        // Out of the way of the notice to come.
        ASSERT_TRUE(desktop().inOneRun({ "windowmove", "--sync", notes, "1000", "800" }));
        ASSERT_TRUE(desktop().activate(notes));
        std::string active;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                active
                    = hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "xdotool", "getactivewindow" }).out;
                return std::strtoul(active.c_str(), nullptr, 10) == std::stoul(notes, nullptr, 16);
            },
            10000))
            << "the active window is " << active << ", not the other program's " << notes;
        EXPECT_NE(std::strtoul(active.c_str(), nullptr, 10), std::stoul(page, nullptr, 16)) << "ours is active";
        ASSERT_TRUE(desktop().key("F12"));
        std::vector<std::string> roles;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                roles = peerWords("session-roles " + TestPeer::encode(session));
                return roles.size() == 2 && roles[0] == "-";
            },
            30000))
            << "the supporter's view of the presenter and the controller: "
            << (roles.size() == 2 ? roles[0] + " " + roles[1] : "none");
        // The notice shows once, however long one waits for a second.
        std::string const notice
            = "Sie haben den Fernzugriff deaktiviert. Ihr Supporter muss den Zugriff erneut anfordern.";
        auto const notices = [&](std::vector<AccessibleItem> const& shown) {
            return std::count_if(shown.begin(), shown.end(), [&](AccessibleItem const& item) {
                return item.window == "Fernzugriff deaktiviert" && item.name == notice;
            });
        };
        std::vector<AccessibleItem> items = shownWhen([&](auto const& shown) { return notices(shown) > 0; });
        ASSERT_GT(notices(items), 0) << "no notice\n" << listed(items);
        step.recordShowing({ "Fernzugriff deaktiviert", notice });
        other.reset();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        items = shownWhen([](auto const&) { return true; });
        EXPECT_EQ(notices(items), 1) << listed(items);
        std::string const windows = hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "wmctrl", "-l" }).out;
        size_t titled = 0;
        for (size_t at = windows.find(" Fernzugriff deaktiviert\n"); at != std::string::npos;
             at = windows.find(" Fernzugriff deaktiviert\n", at + 1))
            ++titled;
        EXPECT_EQ(titled, 1u) << windows;
        // The supporter still knows the server's password, but its click no longer steers our screen.
        hx::test::VncViewer const viewer(screen[0], screen[1], screen[2], "1400x1200x24");
        ASSERT_EQ(viewer.problem(), "");
        std::optional<hx::test::PointerLocation> const before = hx::test::pointerOf(desktop().display());
        ASSERT_TRUE(before);
        hx::test::PointerLocation const target { before->x == 300 ? 400 : 300, 250 };
        ASSERT_TRUE(viewer.click(target.x, target.y));
        // Nothing to wait for but time: a played click moved our pointer within it in step 3.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::optional<hx::test::PointerLocation> const after = hx::test::pointerOf(desktop().display());
        ASSERT_TRUE(after);
        EXPECT_EQ(*after, *before) << "moved to " << after->x << "," << after->y;
        // The person closes the notice.
        AccessibleItem const ok = [&] {
            for (AccessibleItem const& item : items)
                if (item.window == "Fernzugriff deaktiviert" && item.role == "push button")
                    return item;
            return AccessibleItem {};
        }();
        ASSERT_GT(ok.width, 0) << listed(items);
        ASSERT_TRUE(desktop().click(ok));
        EXPECT_TRUE(hx::test::eventually([&] { return mWorld->awaitWindow("Fernzugriff deaktiviert", 0).empty(); }))
            << "the notice stays";
    }
    {
        E2eStep step(desktop(), "customer-5-helpers-die");
        // The SFTP server and the screen's VNC server killed under the program: each end is
        // logged, the files login is no longer published, and no watcher stays defunct.
        for (char const* const helper : { "dropbear", "tvxvncserver" }) {
            // The server itself, its watcher's child, not a connection's process of its own.
            std::vector<long> killed;
            for (hx::test::ProcessEntry const& process : hx::test::processTable()) {
                auto const named
                    = [](long pid) { return hx::test::procLine("/proc/" + std::to_string(pid) + "/comm"); };
                if (named(process.pid) == std::string(helper) + "\n" && named(process.parent) == "watchrun\n"
                    && hx::test::descendantProcesses(mProgram->pid()).count(process.pid) != 0
                    && ::kill(pid_t(process.pid), SIGKILL) == 0)
                    killed.push_back(process.pid);
            }
            EXPECT_EQ(killed.size(), 1u) << helper;
        }
        std::string reply;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                reply = mWorld->peer().call("client-files-login " + TestPeer::encode(request));
                return reply.rfind("ok", 0) != 0;
            },
            30000))
            << "the dead SFTP server's login stays published: " << reply;
        for (char const* const line :
            { "[SFTP_Server] the server on port ", "the VNC server ended by itself: its addresses are withdrawn" })
            EXPECT_TRUE(hx::test::eventually([&] { return mWorld->programLog().find(line) != std::string::npos; }))
                << line;
        EXPECT_TRUE(hx::test::eventually([&] { return hx::test::zombieChildren(mProgram->pid()).empty(); }))
            << "a watcher stays defunct";
        EXPECT_FALSE(mProgram->ended());
    }
    {
        E2eStep step(desktop(), "customer-7-end");
        ASSERT_EQ(mWorld->peer().call("session-close-begin " + TestPeer::encode(session)), "ok");
        // The whole summary page: its title shows before its duration does.
        std::vector<AccessibleItem> items = shownWhen(
            [](auto const& i) {
                return std::any_of(i.begin(), i.end(), [](AccessibleItem const& item) {
                    return item.name.rfind("Zusammenfassung vom ", 0) == 0;
                }) && std::any_of(i.begin(), i.end(), [](AccessibleItem const& item) {
                    return item.name.rfind("Dauer: ", 0) == 0;
                });
            },
            60000);
        EXPECT_TRUE(std::any_of(items.begin(), items.end(),
            [](AccessibleItem const& item) { return item.name.rfind("Zusammenfassung vom ", 0) == 0; }))
            << "the summary\n"
            << listed(items);
        EXPECT_NE(itemNamed(items, "label", "Fernzugriff beendet").width, 0) << listed(items);
        EXPECT_TRUE(std::any_of(items.begin(), items.end(),
            [](AccessibleItem const& item) {
                return std::regex_match(item.name, std::regex("Dauer: \\d\\d:\\d\\d:\\d\\d"));
            }))
            << "the session's duration\n"
            << listed(items);
        std::optional<std::pair<int, std::string>> const duration = sessionDurationShown(items);
        auto const heading = std::find_if(items.begin(), items.end(),
            [](AccessibleItem const& item) { return item.name.rfind("Zusammenfassung vom ", 0) == 0; });
        ASSERT_TRUE(duration && heading != items.end()) << listed(items);
        step.recordShowing({ heading->name, "Fernzugriff beendet", duration->second });
        // No start screen or main window of its own in front of it, at once or a moment later.
        std::string const summary = summaryStaysInFront(
            desktop(), [&] { return mWorld->shownItems(); }, "the summary");
        ASSERT_FALSE(summary.empty());
        expectGolden(desktop(), summary, "summary_window", std::nullopt, cSummaryData, step);
        EXPECT_TRUE(hx::test::eventually([&] { return keptSummaries().size() == 1; }, 30000))
            << "the summary waits for its confirmation in the user's store: " << keptSummaries().size() << " kept";
        // While it waits, the program starts once at the next login.
        fs::path const once = mWorld->autostartFolder() / "de.tavolux.kundenmodul.once.desktop";
        EXPECT_TRUE(hx::test::eventually([&] { return fs::exists(once); }, 30000)) << "no " << once;
        // Closed through the window manager, as a person closes it.
        ASSERT_EQ(
            hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "wmctrl", "-i", "-c", summary }).status, 0);
        EXPECT_TRUE(hx::test::eventually([&] { return keptSummaries().empty(); }, 30000))
            << "closing the summary confirms it: " << keptSummaries().size() << " kept";
        EXPECT_TRUE(hx::test::eventually([&] { return !fs::exists(once); }, 30000)) << once << " stays";
        // Started without autostart, the program leads through the company's end page to its end.
        std::vector<hx::test::RecordingStubs::Call> opened;
        EXPECT_TRUE(hx::test::eventually([&] { return !(opened = mWorld->stubs().calls("xdg-open")).empty(); }, 30000))
            << "no end page opened";
        EXPECT_EQ(mProgram->exitCode(60000), 0) << "the program's end after the summary";
        opened = mWorld->stubs().calls("xdg-open");
        ASSERT_EQ(opened.size(), 1u);
        ASSERT_EQ(opened[0].size(), 2u);
        EXPECT_EQ(opened[0][1].rfind(mWorld->endPage(), 0), 0u) << opened[0][1];
        // Nothing of the customer module runs on; the root service does.
        std::vector<std::string> left;
        EXPECT_TRUE(
            hx::test::eventually([&] { return (left = customerModuleLeft(mWorld->audit().run())).empty(); }, 10000))
            << ::testing::PrintToString(left);
        EXPECT_TRUE(processRuns(mWorld->rootServicePid())) << "the root service ended with the program";
    }
}

// The supporter presents his own desktop over the object protocol in a session documented and
// recorded automatically: our viewer window shows his picture as he shares it and takes files
// dragged onto it for him; the panel tells whether we are recorded.
TEST_F(CustomerFlow, ASupporterPresentingHisDesktopIsShownAndRecorded)
{
    hx::test::TempDir const logRoot { "/tmp" };
    e2e::SearchedWhenGone const searchedLogRoot(mWorld->audit(), logRoot.path());
    std::string session;
    {
        E2eStep step(desktop(), "customer-6-presented");
        mProgram = mWorld->startProgram();
        ASSERT_NE(mProgram, nullptr);
        session = joinedSession(
            step.file("border.png"), "request-with-session 0 " + TestPeer::encode(logRoot.path().string()));
        ASSERT_FALSE(session.empty());
        // The supporter's desktop: one monitor, a dark background and two windows on it that share
        // a picture of few colours a tile, which goes without loss.
        std::vector<std::string> const port = peerWords("desktop-listen");
        ASSERT_EQ(port.size(), 1u);
        for (std::string const command : { "desktop-serve urpWndMngr", "desktop-monitors 0,0,320,240",
                 "desktop-view 0 0 320 240", "window-new root 0 0 320 240 0 root", "window-fill root 4210752" })
            ASSERT_EQ(mWorld->peer().call(command).rfind("ok", 0), 0u) << command;
        struct Window {
            std::string name;
            int x, y;
            fs::path picture;
        };
        std::vector<Window> const windows { { "left", 40, 30, HX_E2E_SHARED_PICTURE },
            { "right", 180, 120, HX_E2E_SHARED_PICTURE } };
        // The same desktop drawn here.
        fs::path const expected = step.file("expected.png");
        std::vector<std::string> drawing { "convert", "-size", "320x240", "xc:#404040" };
        for (Window const& w : windows) {
            for (std::string const& command :
                { "window-new " + w.name + " " + std::to_string(w.x) + " " + std::to_string(w.y) + " 96 64 0 " + w.name,
                    "window-add root " + w.name, "bitmap-new " + w.name, "window-content " + w.name + " " + w.name,
                    "window-show " + w.name + " 1" })
                ASSERT_EQ(mWorld->peer().call(command).rfind("ok", 0), 0u) << command;
            drawing.insert(drawing.end(),
                { w.picture.string(), "-geometry", "+" + std::to_string(w.x) + "+" + std::to_string(w.y),
                    "-composite" });
        }
        drawing.push_back(expected.string());
        ASSERT_EQ(hx::test::runTool(drawing).status, 0);
        ASSERT_EQ(mWorld->peer().call("desktop-add main root 8421504"), "ok");
        ASSERT_EQ(mWorld->peer().call("desktop-select main"), "ok");
        std::string const stream = "urp://127.0.0.1:" + port[0] + "/urpWndMngr";
        ASSERT_EQ(
            mWorld->peer().call("supporter-present " + TestPeer::encode(session) + " " + TestPeer::encode(stream)),
            "ok");
        // Our viewer window, titled with the supporter's name, shows his desktop one to one: the
        // part of its picture in the background's colour and what lies within it.
        std::string const viewer = mWorld->awaitWindow("Rita");
        ASSERT_FALSE(viewer.empty()) << "no viewer window";
        fs::path const window = step.file("viewer.png");
        fs::path const shown = step.file("shown.png");
        std::string where;
        long differing = -1;
        auto const showsThePictures = [&] {
            if (!desktop().shoot(viewer, window))
                return false;
            where = hx::test::runTool({ "convert", window.string(), "-fill", "black", "+opaque", "#404040", "-trim",
                                          "-format", "%wx%h%X%Y", "info:" })
                        .out;
            return hx::test::runTool({ "convert", window.string(), "-crop", where, "+repage", shown.string() }).status
                == 0
                && (differing = hx::test::picturesDiffer(shown, expected)) == 0;
        };
        // A picture reaches the viewers that follow its window then; one that follows later gets the
        // next send, on a slot of its own whose stream starts anew.
        bool equal = false;
        for (int slot = 0; slot < 8 && !equal; ++slot) {
            for (Window const& w : windows) {
                std::string const sent = mWorld->peer().call(
                    "bitmap-send " + w.name + " " + std::to_string(slot) + " " + TestPeer::encode(w.picture.string()));
                ASSERT_EQ(sent.rfind("ok ", 0), 0u) << sent;
                EXPECT_EQ(sent.substr(sent.rfind(' ')), " 0") << "tiles that go with loss: " << sent;
            }
            equal = hx::test::eventually(showsThePictures, 4000);
        }
        EXPECT_TRUE(equal) << differing << " pixels differ from the supporter's picture, shown at " << where;
        step.recordShowing({ "Rita" });
    }
    {
        E2eStep step(desktop(), "customer-6-dropped");
        // Files dragged onto the viewer window go to the supporter as one download; plain text
        // dragged there first is refused: had it reached him, it would be his first download.
        ASSERT_EQ(mWorld->peer().call("downloads-take"), "ok");
        std::string const viewer = mWorld->awaitWindow("Rita");
        ASSERT_FALSE(viewer.empty()) << "no viewer window";
        ASSERT_TRUE(desktop().activate(viewer));
        std::optional<e2e::ScreenArea> const target = e2e::windowArea(desktop().display(), viewer);
        std::optional<e2e::ScreenArea> const screenSize = e2e::screenArea(desktop().display());
        ASSERT_TRUE(target) << viewer;
        ASSERT_TRUE(screenSize);
        // The file manager, 160 wide, beside the viewer window where there is room.
        int const besideX
            = target->x + target->width + 200 <= screenSize->width ? target->x + target->width + 40 : target->x - 200;
        ASSERT_GE(besideX, 0) << "no room beside the viewer window";
        // The file manager's word once the drag from it onto the viewer window ended: "dropped" or
        // "not dropped", else what went wrong.
        auto const dragOnto = [&](std::vector<std::string> const& offered) -> std::string {
            if (!hx::test::eventually([&] { return desktop().windowId("Dateien").empty(); }, 10000))
                return "an earlier file manager stays";
            std::vector<std::string> command { HX_E2E_DRAG_SOURCE };
            command.insert(command.end(), offered.begin(), offered.end());
            std::unique_ptr<hx::test::UiProgram> const source = desktop().start(command);
            if (source == nullptr || !source->awaitLine("shown"))
                return "not started";
            source->take();
            std::string const manager = desktop().awaitWindowId("Dateien");
            std::optional<e2e::ScreenArea> from
                = manager.empty() ? std::nullopt : e2e::windowArea(desktop().display(), manager);
            if (from && (from->x != besideX || from->y != target->y)
                && desktop().inOneRun(
                    { "windowmove", "--sync", manager, std::to_string(besideX), std::to_string(target->y) }))
                from = e2e::windowArea(desktop().display(), manager);
            if (!from)
                return "not placed";
            if (!desktop().inOneRun(e2e::dragSteps(*from, *target)))
                return "not dragged";
            std::vector<std::string> said;
            hx::test::eventually([&] { return !(said = source->pending()).empty(); }, 30000);
            return said.empty() ? "no word" : said[0];
        };
        EXPECT_EQ(dragOnto({ "--text", "Bitte diesen Text nehmen" }), "not dropped");

        fs::path const documents = desktop().home() / "Unterlagen";
        fs::create_directories(documents);
        // Not in the order of their names, one with a blank.
        std::vector<std::string> const names { "Zweiter Teil.txt", "Anhang.csv", "Bilanz.log" };
        std::vector<std::string> offered;
        std::vector<std::string> sums;
        for (size_t i = 0; i < names.size(); ++i) {
            std::string content;
            for (size_t line = 0; line < 500 * (i + 1); ++line)
                content += names[i] + " " + std::to_string(line) + "\n";
            fs::path const file = documents / names[i];
            hx::test::writeFile(file, content);
            offered.push_back(file.string());
            std::vector<std::string> const sum = hx::test::words(hx::test::runTool({ "sha256sum", file.string() }).out);
            ASSERT_FALSE(sum.empty());
            sums.push_back(sum[0]);
        }
        ASSERT_TRUE(desktop().lend(documents));
        EXPECT_EQ(dragOnto(offered), "dropped");
        step.recordShowing({ "Rita", "Ihr Supporter:" });
        fs::path const fetched = E2eStep::folder() / "fetched-from-viewer";
        fs::remove_all(fetched);
        fs::create_directories(fetched);
        std::vector<std::string> const download = peerWords("downloads-next " + TestPeer::encode(fetched.string()));
        ASSERT_EQ(download.size(), 2 + 2 * names.size()) << ::testing::PrintToString(download);
        EXPECT_EQ(download[1], session);
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(fs::path(download[2 + 2 * i]).filename(), names[i]) << download[2 + 2 * i];
            EXPECT_EQ(download[3 + 2 * i], sums[i]) << "the supporter's " << names[i] << " differs from ours";
        }
    }
    std::string log;
    {
        E2eStep step(desktop(), "customer-6-recorded");
        // Recorded from the start on, as the session's configuration asks, once a stream that can
        // be recorded is there: the panel and the chat tell it.
        auto const panelTells = [](std::vector<AccessibleItem> const& shown) {
            return std::any_of(shown.begin(), shown.end(),
                [](AccessibleItem const& item) { return item.description == "Die Fernwartung wird aufgezeichnet"; });
        };
        std::vector<AccessibleItem> items = shownWhen(panelTells, 60000);
        EXPECT_TRUE(panelTells(items)) << "the panel shows the recording\n" << listed(items);
        step.recordShowing({ "Die Fernwartung wird aufgezeichnet" });
        // Paused by the supporter and resumed; hidden from us and shown again. No icon tells the
        // state before.
        std::string const recorded = "Die Fernwartung wird aufgezeichnet";
        std::string const unrecorded = "Die Fernwartung wird nicht aufgezeichnet";
        struct Change {
            char const* command;
            char const* value;
            bool recorded;
        };
        for (Change const change :
            { Change { "session-record-pause", "1", false }, Change { "session-record-pause", "0", true },
                Change { "session-record-hidden", "1", false }, Change { "session-record-hidden", "0", true } }) {
            ASSERT_EQ(
                mWorld->peer().call(std::string(change.command) + " " + TestPeer::encode(session) + " " + change.value),
                "ok");
            std::string const tells = change.recorded ? recorded : unrecorded;
            std::string const before = change.recorded ? unrecorded : recorded;
            auto const told = [&](std::vector<AccessibleItem> const& shown) {
                return std::any_of(shown.begin(), shown.end(), [&](AccessibleItem const& item) {
                    return item.description == tells;
                }) && std::none_of(shown.begin(), shown.end(), [&](AccessibleItem const& item) {
                    return item.description == before;
                });
            };
            items = shownWhen(told);
            EXPECT_TRUE(told(items)) << change.command << " " << change.value << ": " << tells << "\n" << listed(items);
            step.recordShowing({ tells });
        }
        // The session's events stand in the history, the system's lines one block; the viewer
        // window stands over its tab until our window is brought to the front.
        std::string const page = mWorld->awaitWindow(cMainTitle);
        ASSERT_TRUE(desktop().activate(page));
        AccessibleItem const history = itemNamed(items, "push button", "Verlauf");
        ASSERT_GT(history.width, 0) << listed(items);
        ASSERT_TRUE(desktop().click(history));
        auto const historyTells = [](std::vector<AccessibleItem> const& shown) {
            return std::any_of(shown.begin(), shown.end(), [](AccessibleItem const& item) {
                return item.role == "label"
                    && item.text.find("Rita hat die Aufzeichnung aktiviert.") != std::string::npos;
            });
        };
        items = shownWhen(historyTells, 60000);
        EXPECT_TRUE(historyTells(items)) << "the history tells of the recording\n" << listed(items);
        step.recordShowing({ "Rita hat die Aufzeichnung aktiviert." });
        std::vector<std::string> const file = peerWords("session-log-file " + TestPeer::encode(session));
        ASSERT_EQ(file.size(), 1u);
        log = file[0];
    }
    {
        E2eStep step(desktop(), "customer-6-movie");
        ASSERT_EQ(mWorld->peer().call("session-close-begin " + TestPeer::encode(session)), "ok");
        std::vector<AccessibleItem> const items = shownWhen(showsASummary, 60000);
        EXPECT_TRUE(showsASummary(items)) << listed(items);
        step.recordShowing({ "Zusammenfassung vom ", "Fernzugriff beendet" });
        std::string const closed = mWorld->peer().call("session-close-answer " + TestPeer::encode(session));
        ASSERT_EQ(closed.rfind("ok result", 0), 0u) << closed;
        // The movie and its page lie beside the session log, named as it is.
        fs::path const movie = fs::path(log).replace_extension(".swf");
        fs::path const page = fs::path(log).replace_extension(".html");
        ASSERT_TRUE(fs::exists(movie)) << movie;
        ASSERT_TRUE(fs::exists(page)) << page;
        for (fs::path const& xml : { fs::path(log), logRoot.path() / "sessions10.xml" }) {
            hx::test::ToolResult const valid
                = hx::test::runTool({ "xmllint", "--noout", xml.string() }, { .errorsToOut = true });
            EXPECT_EQ(valid.status, 0) << xml << "\n" << valid.out;
        }
        checkMovie(movie, step.file("header.xml"), "urpWndMngr");
        // Without the player the page shows its fallback text.
        hx::test::TempDir const profile;
        hx::test::ToolResult const dom = hx::test::runTool(
            { "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync", "--log-level=3",
                "--user-data-dir=" + profile.path().string(), "--dump-dom", "file://" + page.string() });
        EXPECT_EQ(dom.status, 0);
        EXPECT_NE(dom.out.find("Flash installieren"), std::string::npos) << dom.out;
    }
}

// A run killed while its summary waited for the person shows that summary at the next start, and
// closing it there confirms it.
TEST_F(CustomerFlow, ASummaryLeftByAKilledRunIsShownAtTheNextStart)
{
    std::string session;
    {
        E2eStep step(desktop(), "customer-9-killed");
        mProgram = mWorld->startProgram();
        ASSERT_NE(mProgram, nullptr);
        session = joinedSession(step.file("border.png"));
        ASSERT_FALSE(session.empty());
        ASSERT_EQ(mWorld->peer().call("session-close-begin " + TestPeer::encode(session)), "ok");
        std::vector<AccessibleItem> const items = shownWhen(showsASummary, 60000);
        ASSERT_TRUE(showsASummary(items)) << listed(items);
        step.recordShowing({ "Zusammenfassung vom ", "Fernzugriff beendet" });
        ASSERT_TRUE(hx::test::eventually([&] { return keptSummaries().size() == 1; }, 30000))
            << keptSummaries().size() << " summaries kept";
        ASSERT_EQ(::kill(mProgram->pid(), SIGKILL), 0);
        EXPECT_EQ(mProgram->exitCode(30000), 128 + SIGKILL);
        EXPECT_TRUE(hx::test::eventually([&] { return mWorld->awaitWindow(cMainTitle, 0).empty(); }, 30000))
            << "the killed run's windows are gone";
    }
    {
        E2eStep step(desktop(), "customer-9-next-start");
        mProgram = mWorld->startProgram();
        ASSERT_NE(mProgram, nullptr);
        std::vector<AccessibleItem> const items = shownWhen(showsASummary, 60000);
        ASSERT_TRUE(showsASummary(items)) << "the kept summary at the start\n" << listed(items);
        EXPECT_NE(itemNamed(items, "label", "Fernzugriff beendet").width, 0) << listed(items);
        step.recordShowing({ "Zusammenfassung vom ", "Fernzugriff beendet" });
        EXPECT_EQ(keptSummaries().size(), 1u);
        // Not behind the start screen that follows it, at once or a moment later.
        std::string const summary = summaryStaysInFront(
            desktop(), [&] { return mWorld->shownItems(); }, "the kept summary");
        ASSERT_FALSE(summary.empty());
        ASSERT_EQ(
            hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "wmctrl", "-i", "-c", summary }).status, 0);
        EXPECT_TRUE(hx::test::eventually([&] { return keptSummaries().empty(); }, 30000))
            << "closing the summary confirms it: " << keptSummaries().size() << " kept";
    }
}

} // namespace
