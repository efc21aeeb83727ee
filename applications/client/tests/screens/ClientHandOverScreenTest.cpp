// A second start of the program beside a running customer module of the same user, in a login
// session and, as a desktop without a login manager starts it from a link, in none: the second
// hands its session ID over and ends at once with 0; the first shows the ID in its start screen,
// in front. The first's remote interface answers a raw call of its own user with the empty
// message and keeps another user's connection out.
#include "../AuditSession.h"
#include "ClientDesktop.h"

#include "hx_test/Eventually.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using client::test::desktop;

// The loopback port the process listens on, as ss lists its sockets; empty when none.
std::string listeningPortOf(pid_t pid)
{
    std::string const table = hx::test::runTool({ "ss", "-Hltnp" }).out;
    std::string const owner = "pid=" + std::to_string(pid) + ",";
    size_t begin = 0;
    for (size_t end; (end = table.find('\n', begin)) != std::string::npos; begin = end + 1) {
        std::string const row = table.substr(begin, end - begin);
        size_t const local = row.find("127.0.0.1:");
        if (row.find(owner) == std::string::npos || local == std::string::npos)
            continue;
        size_t const port = local + 10;
        return row.substr(port, row.find(' ', port) - port);
    }
    return "";
}

std::string withoutBlanks(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// Leaves this process's audit session, for what it starts from now on; true when it is in none
// then. Root may clear its login uid; a later inAuditSession() opens a fresh session.
bool outsideAuditSession()
{
    std::ofstream("/proc/self/loginuid") << "4294967295";
    std::ifstream in("/proc/self/sessionid");
    std::string session;
    in >> session;
    return session == "4294967295";
}

// Whether both starts run in a login session.
class ClientHandOverScreen : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_CLIENT_PROGRAM));
        if (GetParam())
            HX_UI_READY(client::test::inAuditSession() ? "" : "no login session to share");
        else
            HX_UI_READY(outsideAuditSession() ? "" : "the login session cannot be left");
    }
};

INSTANTIATE_TEST_SUITE_P(LoginSession, ClientHandOverScreen, ::testing::Bool(),
    [](auto const& info) { return info.param ? "InALoginSession" : "WithoutOne"; });

TEST_P(ClientHandOverScreen, ASecondStartHandsItsSessionIdToTheFirstAndEnds)
{
    std::vector<std::string> const before = desktop().windowTitles();
    std::unique_ptr<hx::test::UiProgram> const first = desktop().start({ HX_CLIENT_PROGRAM }, hx::test::Ending::OnTerm);
    ASSERT_NE(first, nullptr);
    std::string title;
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            for (std::string const& shown : desktop().windowTitles())
                if (std::find(before.begin(), before.end(), shown) == before.end())
                    title = shown;
            return !title.empty() || first->ended();
        },
        60000))
        << "no start screen";
    ASSERT_FALSE(first->ended());
    std::string const port = listeningPortOf(first->pid());
    ASSERT_FALSE(port.empty()) << "the first start offers no IPC";

    auto const began = std::chrono::steady_clock::now();
    hx::test::ToolResult const second = desktop().run({ HX_CLIENT_PROGRAM, "--SessionId", "12345678" },
        { .errorsToOut = true, .deadline = std::chrono::seconds(30) });
    auto const took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(second.status, 0) << second.out;
    // The hand-over waits at most about two seconds; the rest is the start of a sanitized program,
    // which takes several seconds more on a loaded machine. A wait that hangs takes the full 30.
    EXPECT_LT(took, std::chrono::seconds(15)) << "the hand-over waited far beyond its two seconds";
    EXPECT_EQ(second.out.find("Error: "), std::string::npos) << second.out;

    EXPECT_TRUE(hx::test::eventually(
        [&] {
            for (hx::test::AccessibleItem const& item : desktop().accessible())
                if (withoutBlanks(item.text).find("12345678") != std::string::npos)
                    return true;
            return false;
        },
        20000))
        << "the handed-over ID is not in the start screen";
    std::string const front = desktop().awaitWindowId(title);
    ASSERT_FALSE(front.empty());
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            std::string active
                = hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "xdotool", "getactivewindow" }).out;
            active.erase(std::remove(active.begin(), active.end(), '\n'), active.end());
            return !active.empty() && std::stoul(active) == std::stoul(front, nullptr, 16);
        },
        10000))
        << "the start screen is not in front";

    // A raw call as the test user: the empty message comes back. The connection is not half-closed
    // after the call (shut-none), or the server would end it before it answers.
    std::string const call = R"({"method":"SupportGuestUI::restoreUI","params":["12345678"],"id":["peer",1]})"
                             "\n";
    hx::test::ToolResult const own = desktop().run({ "socat", "-t", "3", "-", "TCP:127.0.0.1:" + port + ",shut-none" },
        { .input = call, .deadline = std::chrono::seconds(10) });
    hx::test::ToolResult const result
        = hx::test::runTool({ "jq", "-c", "select(.id == [\"peer\",1]) | .result" }, { .input = own.out });
    EXPECT_EQ(result.status, 0) << own.out;
    EXPECT_EQ(result.out, "[]\n") << own.out;
    // The same call from another user (this test's own, root) is not answered.
    hx::test::ToolResult const other
        = hx::test::runTool({ "socat", "-t", "3", "-", "TCP:127.0.0.1:" + port + ",shut-none" },
            { .input = call, .deadline = std::chrono::seconds(10) });
    EXPECT_EQ(other.out, "");
    EXPECT_FALSE(first->ended());
}

} // namespace
