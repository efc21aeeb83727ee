// What a supporter waits for while he steers our screen, in ms: from a key (or a pointer move) his
// viewer sends until the same viewer shows its effect on our screen. Ours goes the session's whole
// way: the gateway's remote forwarding, the tunnel, our VNC server, XTest, a window on our screen,
// XDamage, the update back. Beside it, in the same world and run, its floors: the same viewer
// straight on loopback to our VNC server started by hand on the same screen, to x11vnc and to
// TigerVNC's scraping server (X0tigervnc, when installed). The viewer is rfb_meter's steering mode:
// its window on our screen paints a colour of its own for every event it gets, and the viewer
// takes the time once its picture shows that colour: 100 keys one at a time, each after its echo,
// three bursts of 50 keys sent at once (until the last is shown), 100 pointer moves. Every path
// runs HX_BENCH_REPEATS times (3 unless set), the paths in turn within a repeat, all in one session.
// Needs what scripts/e2e.sh needs (root, a desktop); run by bench/steer_latency.sh.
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
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using hx::test::TestPeer;

// One run of the meter on a path, in ms.
struct SteerRun {
    double keyMedian = 0;
    double keyP90 = 0;
    double keyMost = 0;
    double bursts[3] {};
    double moveMedian = 0;
    double moveP90 = 0;
    double moveMost = 0;
    int lost = 0;
};

// The meter's one line read; nothing when it is not one.
std::optional<SteerRun> steerRunRead(std::string const& line)
{
    SteerRun run;
    int keys = 0;
    int burst = 0;
    int moves = 0;
    if (std::sscanf(line.c_str(), "keys %d %lf %lf %lf burst %d %lf %lf %lf moves %d %lf %lf %lf lost %d", &keys,
            &run.keyMedian, &run.keyP90, &run.keyMost, &burst, &run.bursts[0], &run.bursts[1], &run.bursts[2], &moves,
            &run.moveMedian, &run.moveP90, &run.moveMost, &run.lost)
        != 13)
        return std::nullopt;
    return run;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t const n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The runs of every path by name, in the order first added, as a table: one line a run, then one
// of each path's medians over its runs.
class SteerTable {
public:
    void add(std::string const& path, SteerRun const& run)
    {
        if (!mRuns.count(path))
            mOrder.push_back(path);
        mRuns[path].push_back(run);
    }
    std::string text() const
    {
        std::string text = "path                                 key med  key p90  key max  burst 50 (x3)          "
                           "move med move p90 move max  lost\n";
        auto const line = [&text](std::string const& name, SteerRun const& run) {
            char row[256];
            std::snprintf(row, sizeof row, "%-36s %7.1f  %7.1f  %7.1f  %6.1f %6.1f %6.1f    %7.1f  %7.1f  %7.1f  %4d\n",
                name.c_str(), run.keyMedian, run.keyP90, run.keyMost, run.bursts[0], run.bursts[1], run.bursts[2],
                run.moveMedian, run.moveP90, run.moveMost, run.lost);
            text += row;
        };
        for (std::string const& path : mOrder)
            for (SteerRun const& run : mRuns.at(path))
                line(path, run);
        text += "median of the runs:\n";
        for (std::string const& path : mOrder) {
            std::vector<SteerRun> const& runs = mRuns.at(path);
            auto const median = [&runs](std::function<double(SteerRun const&)> const& of) {
                std::vector<double> values;
                for (SteerRun const& run : runs)
                    values.push_back(of(run));
                return medianOf(values);
            };
            SteerRun summary;
            summary.keyMedian = median([](SteerRun const& run) { return run.keyMedian; });
            summary.keyP90 = median([](SteerRun const& run) { return run.keyP90; });
            summary.keyMost = median([](SteerRun const& run) { return run.keyMost; });
            for (int round = 0; round < 3; ++round)
                summary.bursts[round] = median([round](SteerRun const& run) { return run.bursts[round]; });
            summary.moveMedian = median([](SteerRun const& run) { return run.moveMedian; });
            summary.moveP90 = median([](SteerRun const& run) { return run.moveP90; });
            summary.moveMost = median([](SteerRun const& run) { return run.moveMost; });
            for (SteerRun const& run : runs)
                summary.lost += run.lost;
            line(path, summary);
        }
        return text;
    }

private:
    std::vector<std::string> mOrder;
    std::map<std::string, std::vector<SteerRun>> mRuns;
};

// A program on the desktop `display`, as x11vnc and X0tigervnc are started there.
std::vector<std::string> onSteeredDesktop(std::string const& display, std::vector<std::string> const& command)
{
    std::vector<std::string> full { "env", "XAUTHORITY=" + hx::test::displayAuthority().string(),
        "DISPLAY=" + display };
    full.insert(full.end(), command.begin(), command.end());
    return full;
}

class SteerLatency : public e2e::E2eFlow {
protected:
    // The meter through `host`:`port` with `password`; its run, or a failed test.
    void measure(std::string const& path, std::string const& host, std::string const& port, std::string const& password)
    {
        hx::test::ToolResult const result
            = hx::test::runTool(onSteeredDesktop(desktop().display(),
                                    { HX_E2E_RFB_METER, "--steer", host + ":" + port, "100", "50", "100" }),
                { .input = password + "\n", .errorsToOut = true, .deadline = std::chrono::minutes(3) });
        std::optional<SteerRun> const run = steerRunRead(result.out);
        ASSERT_TRUE(result.status == 0 && run) << path << ": " << result.out;
        std::cout << path << ": " << result.out << std::flush;
        mTable.add(path, *run);
    }

    // The session joined with the supporter's control and "Ja" given: the screen it presents
    // (host, port, password), empty when the flow failed.
    std::vector<std::string> steeredScreen(fs::path const& folder)
    {
        mProgram = mWorld->startProgram();
        EXPECT_NE(mProgram, nullptr);
        if (!mProgram)
            return {};
        e2e::PeerRequest const made = joiningBySessionId(folder / "border.png", "request-with-session 1");
        if (made.session.empty())
            return {};
        std::vector<hx::test::AccessibleItem> const items
            = shownWhen([](auto const& shown) { return e2e::itemNamed(shown, "push button", "Ja").width > 0; }, 60000);
        hx::test::AccessibleItem const yes = e2e::itemNamed(items, "push button", "Ja");
        EXPECT_GT(yes.width, 0) << "no access question\n" << e2e::listed(items);
        if (yes.width <= 0 || !desktop().click(yes))
            return {};
        std::vector<std::string> roles;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                roles = peerWords("session-roles " + TestPeer::encode(made.session));
                return roles.size() == 2 && roles[1] != "-";
            },
            30000))
            << "the supporter does not steer";
        return presentedScreen(made.session);
    }

    SteerTable mTable;
};

TEST_F(SteerLatency, TheEchoBesideItsFloors)
{
    int const repeats = e2e::benchRepeats(3);
    fs::path const kept = e2e::benchFolder("steer-latency");
    std::vector<std::string> const screen = steeredScreen(kept);
    ASSERT_EQ(screen.size(), 3u) << "the flow failed";
    std::string const display = desktop().display();
    std::string const password = "secret12";
    bool const tiger = hx::test::runTool({ "sh", "-c", "command -v X0tigervnc" }).status == 0;
    for (int repeat = 1; repeat <= repeats; ++repeat) {
        ASSERT_NO_FATAL_FAILURE(measure("ours: through the session", screen[0], screen[1], screen[2]));
        {
            hx::test::VncServerChild vnc(display);
            ASSERT_TRUE(vnc.listening());
            vnc.command("input:on");
            ASSERT_NO_FATAL_FAILURE(
                measure("floor: our VNC server, loopback", "127.0.0.1", std::to_string(vnc.port()), password));
        }
        {
            fs::path const file = kept / "x11vnc.pass";
            ASSERT_EQ(hx::test::runTool({ "x11vnc", "-storepasswd", password, file.string() }).status, 0);
            int const port = hx::test::freePort();
            hx::test::Peer x11vnc(onSteeredDesktop(display,
                { "x11vnc", "-quiet", "-localhost", "-rfbport", std::to_string(port), "-rfbauth", file.string(),
                    "-shared", "-forever", "-o", (kept / "x11vnc.log").string() }));
            ASSERT_TRUE(hx::test::eventually([&] { return hx::test::portAccepts(port); }, 20000));
            ASSERT_NO_FATAL_FAILURE(measure("floor: x11vnc, loopback", "127.0.0.1", std::to_string(port), password));
        }
        if (tiger) {
            fs::path const file = kept / "x0.pass";
            ASSERT_TRUE(hx::test::writeVncPasswordFile(file, password));
            int const port = hx::test::freePort();
            hx::test::Peer x0(onSteeredDesktop(display,
                { "X0tigervnc", "-display", display, "-rfbport", std::to_string(port), "-localhost", "-PasswordFile",
                    file.string(), "-SecurityTypes", "VncAuth" }));
            ASSERT_TRUE(hx::test::eventually([&] { return hx::test::portAccepts(port); }, 20000));
            ASSERT_NO_FATAL_FAILURE(
                measure("floor: X0tigervnc, loopback", "127.0.0.1", std::to_string(port), password));
        }
        std::cout << "repeat " << repeat << " of " << repeats << " done" << std::endl;
    }
    hx::test::writeFile(kept / "program.log", mWorld->programLog());
    hx::test::writeFile(kept / "devserver.log", mWorld->server().log());
    std::cout << "\nms on the steady clock, " << repeats << " repeats:\n" << mTable.text() << std::flush;
}

} // namespace
