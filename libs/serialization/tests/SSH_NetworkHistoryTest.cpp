// The gateway connection's connect history: entries and their bound, the route of a connect, the
// dump that completes each line once the next state is known (also across dumps and resets), and
// the state texts both ways.
#include "transport/SSH_NetworkHistory.h"

#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

using sl::SSH_NetworkHistory;
using History = SSH_NetworkHistory;

namespace {

std::string dumped(SSH_NetworkHistory& history)
{
    std::ostringstream out;
    history.dumpTransitionHistory(out);
    return out.str();
}

sl::Route directRoute()
{
    return SSH_NetworkHistory::createRouteFrom(
        sl::Url::createFromServerAndPort("gw.example", 22), sl::ProxyProperty(), sl::Url());
}

TEST(SSH_NetworkHistory, ADirectConnectDumpsTwoLinesAndLeavesTheLastOpen)
{
    SSH_NetworkHistory history;
    history.logTransition(hx::NoError, History::ConnectMain);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    history.logTransition(hx::NoError, History::ConnectOverSSH_Tunnel);
    history.logTransition(hx::NoError, History::OnConnectSuccess);
    history.logRoute(directRoute());

    std::string first = dumped(history);
    std::smatch parts;
    ASSERT_TRUE(std::regex_search(first, parts,
        std::regex("^step: SSH_Network::ConnectMain, id: 0, duration: (\\d+) ms, result: NoError\n"
                   "step: SSH_Network::ConnectOverSSH_Tunnel, id: 1, duration: \\d+ ms, result: NoError, "
                   "last used route: Route : \n")))
        << first;
    EXPECT_GE(std::stoi(parts[1]), 30);
    EXPECT_NE(first.find("gw.example"), std::string::npos) << first;
    EXPECT_NE(first.find("DIRECT_SSL"), std::string::npos) << first;
    size_t open = first.rfind("step: ");
    EXPECT_EQ(first.substr(open), "step: SSH_Network::OnConnectSuccess, id: 2") << "no line end, no result";

    // Nothing new: the open line is written again, still open.
    EXPECT_EQ(dumped(history), "step: SSH_Network::OnConnectSuccess, id: 2");
    history.logTransition(hx::sl_ConnectionClosed, History::OnDisconnected);
    std::string next = dumped(history);
    EXPECT_TRUE(std::regex_match(next,
        std::regex("step: SSH_Network::OnConnectSuccess, id: 2, duration: \\d+ ms, result: sl_ConnectionClosed\n"
                   "step: SSH_Network::OnDisconnected, id: 3")))
        << next;
}

TEST(SSH_NetworkHistory, TheRouteOfAConnectThroughATunnelIsAPost)
{
    sl::Url entry = sl::Url::createFromServerAndPort("127.0.0.1", 16001);
    sl::ProxyProperty proxy(sl::ProxyAddress { "proxy.example", "3128" }, sl::ProxyLogin());
    sl::Route route
        = SSH_NetworkHistory::createRouteFrom(sl::Url::createFromServerAndPort("gw.example", 22), proxy, entry);
    EXPECT_EQ(route.mMode, sl::HTTP_POST);
    EXPECT_EQ(route.mUrl.server(), "gw.example");
    EXPECT_TRUE(route.mProxy.equals(proxy));
    EXPECT_EQ(route.mLastError, hx::NoError);
    EXPECT_EQ(directRoute().mMode, sl::DIRECT_SSL);

    SSH_NetworkHistory history;
    history.logRoute(route); // nothing to mark yet
    history.logTransition(hx::NoError, History::OnConnectSuccess);
    SSH_NetworkHistory::History entries;
    history.getStateHistory(entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].mRouteUsed);
    EXPECT_EQ(entries[0].mRoute.mMode, sl::UNDEFINED_MODE);
    EXPECT_TRUE(entries[0].mRoute.mUrl.server().empty());
    history.logRoute(route);
    history.getStateHistory(entries);
    ASSERT_EQ(entries.size(), 2u) << "appended to what the list held";
    EXPECT_TRUE(entries[1].mRouteUsed);
    EXPECT_EQ(entries[1].mRoute.mMode, sl::HTTP_POST);
}

TEST(SSH_NetworkHistory, KeepsTheNewestThirtyAndCountsOn)
{
    SSH_NetworkHistory history;
    history.logTransition(hx::NoError, History::ConnectMain);
    for (int i = 0; i < 30; ++i)
        history.logTransition(hx::NoError, i % 2 ? History::RetryConnect : History::OnConnectFailed);
    EXPECT_FALSE(history.logContainsState(History::ConnectMain));
    EXPECT_EQ(history.findFirstOf(History::ConnectMain), history.historyEnd());
    ASSERT_TRUE(history.logContainsState(History::OnConnectFailed));
    EXPECT_EQ(history.findFirstOf(History::OnConnectFailed)->mStep, 1);
    SSH_NetworkHistory::History entries;
    history.getStateHistory(entries);
    ASSERT_EQ(entries.size(), SSH_NetworkHistory::cMaxEntries);
    EXPECT_EQ(entries.back().mStep, 30);

    // A reset empties the list; steps and what was dumped go on.
    EXPECT_NE(dumped(history), "");
    history.resetTransitionHistory();
    EXPECT_FALSE(history.logContainsState(History::RetryConnect));
    EXPECT_EQ(dumped(history), "");
    history.logTransition(hx::NoError, History::ConnectMain);
    EXPECT_EQ(dumped(history), "step: SSH_Network::ConnectMain, id: 31");
}

TEST(SSH_NetworkHistory, StateTextsBothWays)
{
    for (int value = History::Idle; value <= History::OnDisconnected; ++value) {
        auto state = static_cast<History::ConnectState>(value);
        std::ostringstream text;
        text << state;
        EXPECT_EQ(text.str().rfind("SSH_Network::", 0), 0u) << value;
        if (value == History::TryEtablishHTTP_Tunnel)
            continue; // its text holds a blank, so one word never reads it back
        std::istringstream in(text.str());
        History::ConnectState read = History::Idle;
        in >> read;
        EXPECT_FALSE(in.fail()) << text.str();
        EXPECT_EQ(read, state) << text.str();
    }
    std::ostringstream unknown;
    unknown << static_cast<History::ConnectState>(23);
    EXPECT_EQ(unknown.str(), "unknown ConnectState id (23)");

    struct Case {
        char const* text;
        bool ok;
        History::ConnectState expected;
    };
    Case const cases[] = {
        { "SSH_Network::RetryConnect", true, History::RetryConnect },
        { "RetryConnect", false, History::OnConnectFailed },
        { "", false, History::OnConnectFailed },
        { "SSH_Network::RetryConnectX", false, History::OnConnectFailed },
    };
    for (Case const& c : cases) {
        std::istringstream in(c.text);
        History::ConnectState read = History::OnConnectFailed;
        in >> read;
        EXPECT_EQ(!in.fail(), c.ok) << c.text;
        EXPECT_EQ(read, c.expected) << c.text;
    }
}

TEST(SSH_NetworkHistory, TheLogDumpIsOneIndentedStatement)
{
    hx::test::LogCapture capture;
    SSH_NetworkHistory history;
    history.logTransition(hx::NoError, History::ConnectMain);
    history.logTransition(hx::sl_TimeOut, History::OnConnectFailed);
    std::string logged = hx::test::LogCapture::loggedBy([&] { history.dumpTransitionHistory(); });
    EXPECT_TRUE(std::regex_search(logged,
        std::regex("SSH_Network::dumpTransitionHistory\n    step: SSH_Network::ConnectMain, id: 0, duration: "
                   "\\d+ ms, result: sl_TimeOut\n    step: SSH_Network::OnConnectFailed, id: 1\n")))
        << logged;
}

} // namespace
