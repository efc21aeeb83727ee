// How long a person waits, in seconds, beside the floor of what the wait is made of, in the same
// world (E2eWorld) and the same run:
//   connect: from starting the program until its window shows "Willkommen im Riduve-Rozav"; its
//     floor is an ssh master with the program's options to the stand-in's gateway, the dynamic
//     forwarding through it that the program asks for next, and one JSON-RPC answer of the
//     stand-in through that forwarding.
//   screen: from "Ja" until vncsnapshot, as the supporter, fetches our whole screen at the address
//     the session publishes; its floor is our VNC server child started by hand on the same
//     display, a remote forwarding of its port through the gateway like the program's, and the
//     same vncsnapshot through it.
// Each repeat is a world of its own (HX_BENCH_REPEATS, 5 unless set); the program's and the
// stand-in's logs of each repeat are kept in <build>/session-start/ for reading where the time goes.
// Needs what scripts/e2e.sh needs (root, a desktop); run by bench/session_start.sh.
#include "E2eFlow.h"

#include "hx_test/Eventually.h"
#include "hx_test/Processes.h"
#include "hx_test/TestPeer.h"
#include "hx_test/VncServerChild.h"
#include "hx_test/VncViewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using hx::test::AccessibleItem;
using hx::test::TestPeer;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// One line a figure: its median, least and most, and every repeat's value.
std::string startTable(e2e::BenchFigures const& figures)
{
    std::string text = "figure                              median     min     max  repeats\n";
    for (std::string const& name : figures.names()) {
        std::vector<double> const sorted = figures.sorted(name);
        char line[160];
        std::snprintf(line, sizeof line, "%-34s %7.3f %7.3f %7.3f ", name.c_str(), figures.median(name), sorted.front(),
            sorted.back());
        text += line;
        for (double value : figures.values(name)) {
            std::snprintf(line, sizeof line, " %.3f", value);
            text += line;
        }
        text += "\n";
    }
    return text;
}

// When a look counts: a reading of the screen's state (AT-SPI) at its start, so that a slow look
// adds nothing; a fetch (a picture) at its end, once it has what it fetched.
enum class Counted { atStart, atEnd };

// The seconds from `from` until `condition` first held, or a negative value when it did not within
// `ms`; `lookSeconds`, when given, gets how long the look that saw it took.
double secondsUntil(Clock::time_point from, std::function<bool()> const& condition, Counted counted, int ms = 60000,
    double* lookSeconds = nullptr)
{
    Clock::time_point begun = Clock::now();
    Clock::time_point ended = begun;
    bool const held = hx::test::eventually(
        [&] {
            begun = Clock::now();
            bool const holds = condition();
            ended = Clock::now();
            return holds;
        },
        ms);
    if (lookSeconds)
        *lookSeconds = secondsBetween(begun, ended);
    return held ? secondsBetween(from, counted == Counted::atStart ? begun : ended) : -1;
}

// A label of the showing items that reads `text`.
bool labelReads(std::vector<AccessibleItem> const& items, std::string const& text)
{
    return std::any_of(items.begin(), items.end(), [&](AccessibleItem const& item) {
        return item.role == "label"
            && (item.name.find(text) != std::string::npos || item.text.find(text) != std::string::npos);
    });
}

// vncsnapshot fetched the whole served screen of `server`::`port` into `jpeg`.
bool snapshotTaken(std::string const& server, std::string const& port, fs::path const& password, fs::path const& jpeg)
{
    fs::remove(jpeg);
    return hx::test::runTool({ "vncsnapshot", "-quiet", "-quality", "100", "-passwd", password.string(),
                                 server + "::" + port, jpeg.string() },
               { .errorsToOut = true, .deadline = std::chrono::seconds(20) })
               .status
        == 0
        && fs::exists(jpeg);
}

// ssh with the options the program's tunnel gives (sl::SSHProcess): without a forwarding its
// master, which logs in and holds the control socket `socket`; with one a slave that hands the
// forwarding to the master through the socket and ends.
std::vector<std::string> sshCommand(
    hx::test::DevServer& server, fs::path const& socket, std::vector<std::string> const& forwarding = {})
{
    std::vector<std::string> command { "ssh", "-oBatchMode=yes", "-oPasswordAuthentication=no" };
    if (forwarding.empty())
        command.insert(command.end(),
            { "-i", server["SSH_KEY"], "-oUser=" + server["SSH_USER"], "-N", "-p", server["SSH_PORT"], "-M",
                "-oClearAllForwardings=yes", "-oServerAliveInterval=7", "-S", socket.string(),
                "-oUserKnownHostsFile=" + server["KNOWN_HOSTS"], "-oCheckHostIP=no" });
    else {
        command.insert(command.end(), { "-N", "-f", "-oExitOnForwardFailure=yes", "-S", socket.string() });
        command.insert(command.end(), forwarding.begin(), forwarding.end());
    }
    command.push_back(server["HOST"]);
    return command;
}

class SessionStart : public e2e::E2eFlow {
protected:
    // The floor of the connect: master, control socket, dynamic forwarding, one JSON-RPC answer.
    void connectFloor(fs::path const& folder)
    {
        hx::test::DevServer& server = mWorld->server();
        fs::path const socket = folder / "floor.socket";
        int const socks = hx::test::freePort();
        Clock::time_point const start = Clock::now();
        hx::test::Peer master(sshCommand(server, socket));
        double const loggedIn = secondsUntil(
            start, [&] { return fs::exists(socket); }, Counted::atEnd, 20000);
        ASSERT_GE(loggedIn, 0) << "no control socket of the master";
        hx::test::ToolResult const slave = hx::test::runTool(
            sshCommand(server, socket, { "-D", "127.0.0.1:" + std::to_string(socks) }), { .errorsToOut = true });
        ASSERT_EQ(slave.status, 0) << slave.out;
        double const forwarded = secondsBetween(start, Clock::now());
        std::vector<e2e::RpcRoundTrip> const trips = e2e::rpcRoundTripsRead(
            hx::test::runTool(e2e::rpcRoundTripsCommand(socks, mWorld->rpc(), "server/kvs::get", R"(["Bench~none"])"))
                .out);
        std::string const reply = trips.empty() ? std::string() : trips[0].reply;
        double const answered = secondsBetween(start, Clock::now());
        ASSERT_NE(reply.find("\"id\""), std::string::npos) << reply;
        figures().add("floor: ssh master logged in", loggedIn);
        figures().add("floor: dynamic forwarding", forwarded);
        figures().add("floor: connect (+ JSON-RPC)", answered);
        hx::test::runTool({ "ssh", "-S", socket.string(), "-O", "exit", server["HOST"] });
    }

    // The floor of the screen: our VNC server by hand on the desktop, a remote forwarding of its
    // port to `host` at the gateway, vncsnapshot's whole picture through it.
    void screenFloor(fs::path const& folder, std::string const& host)
    {
        hx::test::DevServer& server = mWorld->server();
        fs::path const socket = folder / "floor-screen.socket";
        fs::path const password = folder / "floor-passwd";
        ASSERT_TRUE(hx::test::writeVncPasswordFile(password, "secret12"));
        hx::test::Peer master(sshCommand(server, socket));
        ASSERT_TRUE(hx::test::eventually([&] { return fs::exists(socket); }, 20000));
        int const remote = hx::test::freePort();
        Clock::time_point const start = Clock::now();
        hx::test::VncServerChild vnc(desktop().display());
        double const listening = secondsUntil(
            start, [&] { return hx::test::portAccepts(vnc.port()); }, Counted::atEnd, 20000);
        ASSERT_GE(listening, 0) << "the VNC server does not listen";
        hx::test::ToolResult const slave = hx::test::runTool(
            sshCommand(server, socket,
                { "-R", host + ":" + std::to_string(remote) + ":127.0.0.1:" + std::to_string(vnc.port()) }),
            { .errorsToOut = true });
        ASSERT_EQ(slave.status, 0) << slave.out;
        double const forwarded = secondsBetween(start, Clock::now());
        double const pictured = secondsUntil(
            start, [&] { return snapshotTaken(host, std::to_string(remote), password, folder / "floor.jpg"); },
            Counted::atEnd, 30000);
        ASSERT_GE(pictured, 0) << "no picture through the floor's forwarding";
        figures().add("floor: VNC server listens", listening);
        figures().add("floor: remote forwarding", forwarded);
        figures().add("floor: screen (+ whole picture)", pictured);
        hx::test::runTool({ "ssh", "-S", socket.string(), "-O", "exit", server["HOST"] });
    }

    // Ours, one repeat: the start until connected, the session joined, "Ja" until the whole
    // picture; the host the screen was published at.
    std::string ours(fs::path const& folder)
    {
        Clock::time_point const start = Clock::now();
        mProgram = mWorld->startProgram();
        EXPECT_NE(mProgram, nullptr);
        if (!mProgram)
            return {};
        if (std::getenv("HX_BENCH_STRACE"))
            traced(folder / "program.strace");
        double const window = secondsUntil(
            start, [&] { return !mWorld->awaitWindow(e2e::cMainTitle, 0).empty(); }, Counted::atStart);
        double look = 0;
        double const online = secondsUntil(
            start, [&] { return labelReads(mWorld->shownItems(), "Verbindungstest erfolgreich"); }, Counted::atStart,
            60000, &look);
        double const connected = secondsUntil(
            start, [&] { return labelReads(mWorld->shownItems(), "Willkommen im Riduve-Rozav"); }, Counted::atStart);
        EXPECT_GE(connected, 0) << "no banner";
        if (window < 0 || online < 0 || connected < 0)
            return {};
        figures().add("ours: window shown", window);
        figures().add("ours: strip says connected", online);
        // What the connection adds once the window stands, apart from the start's own load.
        figures().add("ours: connected after the window", online - window);
        figures().add("ours: connect (banner shown)", connected);
        figures().add("one AT-SPI look (resolution)", look);

        std::string const session = joiningBySessionId(folder / "border.png", "request-with-session 1").session;
        if (session.empty())
            return {};
        std::vector<AccessibleItem> const items
            = shownWhen([](auto const& shown) { return e2e::itemNamed(shown, "push button", "Ja").width > 0; }, 60000);
        AccessibleItem const yes = e2e::itemNamed(items, "push button", "Ja");
        EXPECT_GT(yes.width, 0) << "no access question\n" << e2e::listed(items);
        if (yes.width <= 0)
            return {};
        Clock::time_point const consent = Clock::now();
        EXPECT_TRUE(desktop().click(yes));
        std::vector<std::string> screen;
        double const published = secondsUntil(
            consent,
            [&] {
                std::string const reply = mWorld->peer().call("session-screen " + TestPeer::encode(session));
                if (reply.rfind("ok ", 0) != 0)
                    return false;
                screen.clear();
                for (std::string const& word : hx::test::words(reply.substr(2)))
                    screen.push_back(TestPeer::decode(word));
                return screen.size() == 3;
            },
            Counted::atEnd, 60000);
        EXPECT_GE(published, 0) << "no presented screen";
        if (published < 0)
            return {};
        mWorld->audit().run().addSecret(screen[2]);
        fs::path const password = folder / "passwd";
        EXPECT_TRUE(hx::test::writeVncPasswordFile(password, screen[2]));
        double const pictured = secondsUntil(
            consent, [&] { return snapshotTaken(screen[0], screen[1], password, folder / "ours.jpg"); },
            Counted::atEnd);
        EXPECT_GE(pictured, 0) << "no picture of our screen at " << screen[0] << "::" << screen[1];
        figures().add("ours: screen published", published);
        figures().add("ours: screen (+ whole picture)", pictured);
        return screen[0];
    }

    // strace -f -tt of the program's process tree from now on into `file`, for reading where its
    // time goes; it ends with the program.
    void traced(fs::path const& file)
    {
        mTrace = std::make_unique<hx::test::Peer>(std::vector<std::string> {
            "strace", "-f", "-tt", "-o", file.string(), "-p", std::to_string(mProgram->pid()) });
    }

    std::unique_ptr<hx::test::Peer> mTrace;

    static e2e::BenchFigures& figures()
    {
        static e2e::BenchFigures all;
        return all;
    }
};

TEST_F(SessionStart, TheWaitsBesideTheirFloors)
{
    int const repeats = e2e::benchRepeats(5);
    fs::path const kept = e2e::benchFolder("session-start");
    for (int repeat = 1; repeat <= repeats; ++repeat) {
        if (repeat > 1) {
            mProgram.reset();
            mWorld.reset();
            mWorld = std::make_unique<e2e::E2eWorld>();
            ASSERT_EQ(mWorld->problem(), "");
        }
        fs::path const folder = kept / std::to_string(repeat);
        fs::create_directories(folder);
        ASSERT_NO_FATAL_FAILURE(connectFloor(folder));
        std::string const host = ours(folder);
        ASSERT_FALSE(host.empty()) << "the flow failed";
        hx::test::writeFile(folder / "program.log", mWorld->programLog());
        mProgram.reset();
        mTrace.reset();
        ASSERT_NO_FATAL_FAILURE(screenFloor(folder, host));
        hx::test::writeFile(folder / "devserver.log", mWorld->server().log());
        std::cout << "repeat " << repeat << " of " << repeats << " done" << std::endl;
    }
    std::cout << "\nseconds over " << repeats << " repeats (steady clock):\n" << startTable(figures()) << std::flush;
}

} // namespace
