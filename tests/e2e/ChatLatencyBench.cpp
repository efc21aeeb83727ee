// How long a chat line takes to reach the other person, in ms, in one session on the end-to-end
// test's world:
//   supporter to customer: from the scripted supporter's post (its call to the peer) until our
//     program's window has the line: the AT-SPI event (a label shown or named) that the desktop's
//     listener (hx_test/atspi_events.py) timed on the same monotonic clock, to the ms;
//   customer to supporter: from the Return key (xdotool's XTest; from the call's start and from
//     its end, between which the key went) after the line was typed into the chat's field until
//     the supporter's copy of the session's chat has it, looked at through the peer again and
//     again (each look timed beside it);
//   the floor: the same line's round trip to the stand-in through the program's own tunnel (its
//     SOCKS5 port, the gateway's dynamic forwarding), as a JSON-RPC echo on one connection.
// Lines go one at a time, each after the last arrived; HX_BENCH_REPEATS (3 unless set) rounds of
// 30 lines each way in one session. The program's and the stand-in's logs stay in
// <build>/chat-latency/. Needs what scripts/e2e.sh needs (root, a desktop); run by
// bench/chat_latency.sh.
#include "E2eFlow.h"

#include "hx_test/Eventually.h"
#include "hx_test/Processes.h"
#include "hx_test/TestPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using hx::test::AccessibleItem;
using hx::test::TestPeer;

constexpr int cLinesEachWay = 30;
// Qt's log line that names the proxy its requests take: the tunnel's SOCKS5 port once connected.
constexpr char const* cProxyLine = "Qt's application proxy: socks5 127.0.0.1:";

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// One line a figure: its count, median, 90th percentile (nearest rank) and largest.
std::string chatTable(e2e::BenchFigures const& figures)
{
    std::string text = "figure                                          count   median      p90      max\n";
    for (std::string const& name : figures.names()) {
        std::vector<double> const sorted = figures.sorted(name);
        size_t const rank = size_t(std::ceil(0.9 * double(sorted.size())));
        char line[200];
        std::snprintf(line, sizeof line, "%-46s %6zu %8.1f %8.1f %8.1f\n", name.c_str(), sorted.size(),
            figures.median(name), sorted[rank - 1], sorted.back());
        text += line;
    }
    return text;
}

// The text an event carried without the line breaks before it: a line of the same author's joins
// the label of the one before, inserted after a line separator (U+2028).
std::string carriedLine(std::string text)
{
    for (std::string const lead : { "\xE2\x80\xA8", "\\n" })
        while (text.rfind(lead, 0) == 0)
            text.erase(0, lead.size());
    return text;
}

// The arrival of the first event the listener wrote that carries `text`, on the steady clock
// (the listener's monotonic clock is the same); nothing when none did.
std::optional<Clock::time_point> eventCarrying(std::vector<std::string> const& lines, std::string const& text)
{
    for (std::string const& line : lines) {
        size_t const first = line.find('\t');
        size_t const second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second != std::string::npos && carriedLine(line.substr(second + 1)) == text)
            return Clock::time_point(std::chrono::nanoseconds(std::stoll(line.substr(0, first))));
    }
    return std::nullopt;
}

class ChatLatency : public e2e::E2eFlow {
protected:
    // The session joined and "Ja" given; false (and a failed test) when the flow failed.
    bool chatting(fs::path const& folder)
    {
        mProgram = mWorld->startProgram();
        EXPECT_NE(mProgram, nullptr);
        if (!mProgram)
            return false;
        e2e::PeerRequest const made = joiningBySessionId(folder / "border.png", "request-with-session 1");
        if (made.session.empty())
            return false;
        mSession = made.session;
        std::vector<AccessibleItem> const items
            = shownWhen([](auto const& shown) { return e2e::itemNamed(shown, "push button", "Ja").width > 0; }, 60000);
        AccessibleItem const yes = e2e::itemNamed(items, "push button", "Ja");
        EXPECT_GT(yes.width, 0) << "no access question\n" << e2e::listed(items);
        if (yes.width <= 0 || !desktop().click(yes))
            return false;
        // The session's owner is the supporter who writes.
        std::vector<std::string> const record = peerWords("record " + TestPeer::encode(mSession));
        std::smatch owner;
        EXPECT_TRUE(
            record.size() == 3 && std::regex_search(record[2], owner, std::regex(R"re("([^"]+/Supporter~[^"]+)")re")))
            << ::testing::PrintToString(record);
        if (owner.empty())
            return false;
        mSupporter = owner[1].str();
        mChat = requestChat(made.request);
        return !mChat.empty();
    }

    // The tunnel's SOCKS5 port as the program's log names it; 0 when it does not within 30 s.
    int socksPort()
    {
        int port = 0;
        hx::test::eventually(
            [&] {
                std::string const log = mWorld->programLog();
                size_t const at = log.rfind(cProxyLine);
                if (at != std::string::npos)
                    port = std::atoi(log.c_str() + at + std::string(cProxyLine).size());
                return port > 0;
            },
            30000);
        return port;
    }

    // One line of the supporter's, timed until the listener saw it on our screen.
    void toCustomer(hx::test::UiProgram& listener, std::string const& line)
    {
        listener.take();
        Clock::time_point const sent = Clock::now();
        ASSERT_TRUE(supporterPosts(mChat, mSupporter, line));
        std::optional<Clock::time_point> shown;
        EXPECT_TRUE(
            hx::test::eventually([&] { return (shown = eventCarrying(listener.pending(), line)).has_value(); }, 30000))
            << "no event carried \"" << line << "\": " << ::testing::PrintToString(listener.pending());
        ASSERT_TRUE(shown);
        mFigures.add("supporter -> customer (AT-SPI event)", msBetween(sent, *shown));
    }

    // One line of ours typed into `field`, timed from Return until the supporter's chat has it:
    // from the start of xdotool's call and from its end, between which XTest pressed the key (no
    // delay after it). The supporter's chat has it once, never twice.
    // Our window shows the line too: the listener times that, from xdotool's end.
    void toSupporter(hx::test::UiProgram& listener, AccessibleItem const& field, std::string const& line)
    {
        ASSERT_TRUE(desktop().click(field));
        ASSERT_TRUE(desktop().type(line));
        listener.take();
        Clock::time_point const calling = Clock::now();
        ASSERT_TRUE(desktop().inOneRun({ "key", "--delay", "0", "Return" }));
        Clock::time_point const pressed = Clock::now();
        Clock::time_point looked = pressed;
        double look = 0;
        std::vector<std::string> texts;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                Clock::time_point const begun = Clock::now();
                texts = peerWords("session-chat-texts " + TestPeer::encode(mSession));
                looked = Clock::now();
                look = msBetween(begun, looked);
                return std::find(texts.begin(), texts.end(), line) != texts.end();
            },
            30000))
            << "the supporter does not read \"" << line << "\": " << ::testing::PrintToString(texts);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), line), 1) << ::testing::PrintToString(texts);
        mFigures.add("customer -> supporter, from xdotool's end", msBetween(pressed, looked));
        mFigures.add("customer -> supporter, from xdotool's start", msBetween(calling, looked));
        mFigures.add("  one look of the peer's (resolution)", look);
        std::optional<Clock::time_point> ours;
        EXPECT_TRUE(hx::test::eventually([&] { return (ours = eventCarrying(listener.pending(), line)).has_value(); }))
            << "no event carried our \"" << line << "\": " << ::testing::PrintToString(listener.pending());
        if (ours)
            mFigures.add("  our own line shown, from xdotool's end", msBetween(pressed, *ours));
    }

    // Each of `lines` stands once in the labels our window shows, the same author's lines joined
    // into one label by line separators.
    void shownOnceEach(std::vector<std::string> const& lines)
    {
        std::vector<std::string> shown;
        for (AccessibleItem const& item : mWorld->shownItems()) {
            if (item.role != "label")
                continue;
            std::string rest = item.text;
            for (size_t at; (at = rest.find("\xE2\x80\xA8")) != std::string::npos; rest.erase(0, at + 3))
                shown.push_back(rest.substr(0, at));
            shown.push_back(rest);
        }
        for (std::string const& line : lines)
            EXPECT_EQ(std::count(shown.begin(), shown.end(), line), 1)
                << line << " in " << ::testing::PrintToString(shown);
    }

    // The floor: each line's echo through the program's SOCKS5 port, on one connection, as the
    // test user whose port it is.
    void floor(int socks, std::vector<std::string> const& lines)
    {
        for (std::string const& line : lines) {
            std::string const params = "[\"" + line + "\"]";
            hx::test::ToolResult const run
                = desktop().run(e2e::rpcRoundTripsCommand(socks, mWorld->rpc(), "server/loopback::echo", params));
            std::vector<e2e::RpcRoundTrip> const trips = e2e::rpcRoundTripsRead(run.out);
            ASSERT_EQ(trips.size(), 1u) << run.out;
            ASSERT_NE(trips[0].reply.find(line), std::string::npos) << trips[0].reply;
            mFigures.add("floor: echo through the tunnel (new conn.)", trips[0].ms);
        }
        std::string const params = "[\"" + lines.front() + "\"]";
        hx::test::ToolResult const run = desktop().run(
            e2e::rpcRoundTripsCommand(socks, mWorld->rpc(), "server/loopback::echo", params, int(lines.size())));
        std::vector<e2e::RpcRoundTrip> const trips = e2e::rpcRoundTripsRead(run.out);
        ASSERT_EQ(trips.size(), lines.size()) << run.out;
        for (e2e::RpcRoundTrip const& trip : trips)
            mFigures.add("floor: echo through the tunnel (one conn.)", trip.ms);
    }

    std::string mSession;
    std::string mSupporter;
    std::string mChat;
    e2e::BenchFigures mFigures;
};

TEST_F(ChatLatency, EachWayBesideTheFloor)
{
    int const repeats = e2e::benchRepeats(3);
    fs::path const kept = e2e::benchFolder("chat-latency");
    ASSERT_TRUE(chatting(kept)) << "the flow failed";
    int const socks = socksPort();
    ASSERT_GT(socks, 0) << "no SOCKS5 port of the tunnel in the program's log";
    auto const isField
        = [](AccessibleItem const& item) { return item.role == "text" && item.text == "Geben Sie eine Nachricht ein"; };
    std::vector<AccessibleItem> const items
        = shownWhen([&](auto const& shown) { return std::any_of(shown.begin(), shown.end(), isField); });
    auto const field = std::find_if(items.begin(), items.end(), isField);
    ASSERT_NE(field, items.end()) << e2e::listed(items);
    std::unique_ptr<hx::test::UiProgram> const listener
        = desktop().start({ hx::test::cPython, (hx::test::uiScriptFolder() / "atspi_events.py").string() });
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(listener->awaitLine("listening")) << ::testing::PrintToString(listener->pending());
    for (int repeat = 1; repeat <= repeats; ++repeat) {
        std::vector<std::string> written;
        for (int index = 1; index <= cLinesEachWay; ++index) {
            std::string const line = "Rita schreibt Zeile " + std::to_string(repeat) + "." + std::to_string(index);
            ASSERT_NO_FATAL_FAILURE(toCustomer(*listener, line));
            written.push_back(line);
        }
        for (int index = 1; index <= cLinesEachWay; ++index)
            ASSERT_NO_FATAL_FAILURE(
                toSupporter(*listener, *field, "Antwort " + std::to_string(repeat) + "." + std::to_string(index)));
        shownOnceEach(written);
        ASSERT_NO_FATAL_FAILURE(floor(socks, written));
        std::cout << "repeat " << repeat << " of " << repeats << " done" << std::endl;
    }
    hx::test::writeFile(kept / "program.log", mWorld->programLog());
    hx::test::writeFile(kept / "devserver.log", mWorld->server().log());
    std::cout << "\nms on the steady clock, " << repeats << " repeats of " << cLinesEachWay << " lines each way:\n"
              << chatTable(mFigures) << std::flush;
}

} // namespace
