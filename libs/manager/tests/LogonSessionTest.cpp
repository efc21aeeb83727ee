#include "threading/LogonSession.h"

#include "hx_test/FakeSessionProbe.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

using namespace hx::threading;

namespace {

TEST(LogonSession, NamesAreWrittenAndRead)
{
    std::ostringstream out;
    out << CurrentSessionId << " " << static_cast<LOGON_SESSION_ID>(7) << " " << ActiveConsoleSessionId;
    EXPECT_EQ(out.str(), "CurrentSessionId unknown LOGON_SESSION_ID id (7) ActiveConsoleSessionId");

    std::istringstream in("SessionId3 SessionId5");
    LOGON_SESSION_ID id = InvalidSessionId;
    in >> id;
    EXPECT_EQ(id, SessionId3);
    in >> id;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(id, SessionId3);
}

using hx::test::FakeSessionProbe;
using hx::test::ScopedSessionProbe;

TEST(LogonSession, SessionAndLoginWindowFollowTheMachine)
{
    struct Case {
        char const* what;
        FakeSessionProbe probe;
        bool onLoginWindow;
        int32_t session;
    };
    auto machine = [](bool logind, bool display, std::string caller, std::string active, std::string activeClass,
                       std::optional<uint32_t> audit) {
        FakeSessionProbe p;
        p.logind = logind;
        p.display = display;
        p.caller = std::move(caller);
        p.active = std::move(active);
        p.activeClass = std::move(activeClass);
        p.audit = audit;
        return p;
    };
    Case cases[] = {
        { "container with a display", machine(false, true, "", "", "user", 5u), false, 5 },
        { "container, audit session unset", machine(false, false, "", "", "user", std::nullopt), false, -1 },
        { "container, audit session too large", machine(false, true, "", "", "user", 0x80000000u), false, -1 },
        { "logind, no display", machine(true, false, "3", "3", "user", 3u), false, 3 },
        { "user session has the screen", machine(true, true, "3", "3", "user", 3u), false, 3 },
        { "another user has the screen", machine(true, true, "3", "7", "user", 3u), false, 3 },
        { "greeter has the screen", machine(true, true, "3", "c1", "greeter", 3u), true, 0 },
        { "nobody has the screen", machine(true, true, "3", "", "user", 3u), true, 0 },
        { "service outside sessions, display", machine(true, true, "", "3", "user", std::nullopt), false, 0 },
        { "service outside sessions, no display", machine(true, false, "", "", "user", std::nullopt), false, -1 },
        { "session without audit id", machine(true, true, "c2", "c2", "user", std::nullopt), false, 0x40000002 },
        { "unreadable session name", machine(true, false, "x9", "", "user", std::nullopt), false, -1 },
    };
    for (auto& c : cases) {
        ScopedSessionProbe scope(&c.probe);
        EXPECT_EQ(isOnLoginWindow(), c.onLoginWindow) << c.what;
        EXPECT_EQ(getCurrentSessionId(), c.session) << c.what;
        EXPECT_EQ(translateSession(CurrentSessionId), c.session) << c.what;
        EXPECT_EQ(translateSession(ActiveConsoleSessionId), 0) << c.what;
        EXPECT_EQ(isWindowServerRunning(), c.probe.display) << c.what;
    }
}

TEST(LogonSession, ConsoleUserFromLogindElseFromTheEnvironment)
{
    struct Case {
        char const* what;
        bool logind;
        std::string active;
        std::string activeClass;
        std::optional<uint32_t> activeUser;
        char const* environment; // HX_CONSOLE_UID, null: unset
        std::optional<uint32_t> expected;
    };
    Case const cases[] = {
        { "logind: the active session's user", true, "3", "user", 1000u, nullptr, 1000u },
        { "logind: the environment is not asked", true, "3", "user", 1000u, "65534", 1000u },
        { "logind: a greeter has the screen", true, "c1", "greeter", 110u, "65534", std::nullopt },
        { "logind: nobody has the screen", true, "", "user", std::nullopt, "65534", std::nullopt },
        { "logind: the session has no user", true, "3", "user", std::nullopt, nullptr, std::nullopt },
        { "container: the environment's uid", false, "", "user", std::nullopt, "65534", 65534u },
        { "container: root", false, "", "user", std::nullopt, "0", 0u },
        { "container: unset", false, "3", "user", 1000u, nullptr, std::nullopt },
        { "container: empty", false, "", "user", std::nullopt, "", std::nullopt },
        { "container: not a number", false, "", "user", std::nullopt, "12a", std::nullopt },
        { "container: signed", false, "", "user", std::nullopt, "-1", std::nullopt },
        { "container: blank", false, "", "user", std::nullopt, " 5", std::nullopt },
        { "container: the invalid uid", false, "", "user", std::nullopt, "4294967295", std::nullopt },
        { "container: too long", false, "", "user", std::nullopt, "00000000065534", std::nullopt },
        { "container: too large", false, "", "user", std::nullopt, "9999999999", std::nullopt },
    };
    for (Case const& c : cases) {
        FakeSessionProbe probe;
        probe.logind = c.logind;
        probe.active = c.active;
        probe.activeClass = c.activeClass;
        probe.activeUser = c.activeUser;
        ScopedSessionProbe scope(&probe);
        hx::test::ScopedEnv environment("HX_CONSOLE_UID", c.environment);
        EXPECT_EQ(consoleUser(), c.expected) << c.what;
    }
}

TEST(LogonSession, UserNameLeavesTheDomainAlone)
{
    std::string user;
    std::string domain = "kept";
    ASSERT_EQ(getUserAndDomainFromSession(CurrentSessionId, user, domain), hx::NoError);
    EXPECT_EQ(domain, "kept");
    std::string expected;
    if (char const* login = getlogin()) {
        expected = login;
    } else {
        std::string const id = hx::test::runTool({ "id", "-un" }).out;
        expected = id.substr(0, id.find('\n'));
    }
    EXPECT_EQ(user, expected);
    std::string again;
    EXPECT_EQ(getUserAndDomainFromProcess(getpid(), again, domain), hx::NoError);
    EXPECT_EQ(again, user);
    EXPECT_EQ(isElevated(), geteuid() == 0);
}

TEST(LogonSession, WindowServerRunsWhenTheDisplayOpens)
{
    {
        hx::test::ScopedEnv none("DISPLAY", nullptr);
        EXPECT_FALSE(isWindowServerRunning());
    }
    {
        hx::test::ScopedEnv absent("DISPLAY", ":4711");
        EXPECT_FALSE(isWindowServerRunning());
    }
    hx::test::VirtualDisplay server;
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    hx::test::ScopedEnv present("DISPLAY", server.name().c_str());
    EXPECT_TRUE(isWindowServerRunning());
}

// The marker the next test's child touches before it asks again and again.
char const* const cAskedAgainMarker = "/hx-logon-session-asked-again";

// Run by the next test under strace, in a process of its own.
TEST(LogonSession, DISABLED_AsksTheSystemAgainAndAgain)
{
    // An audit session of its own, as a login gives one; a root process may be given one.
    uint64_t session = 0;
    std::ifstream("/proc/self/sessionid") >> session;
    if (session == 0xFFFFFFFFu)
        std::ofstream("/proc/self/loginuid") << ::getuid();
    getCurrentSessionId();
    consoleUser();
    ::access(cAskedAgainMarker, F_OK);
    for (int i = 0; i < 20; ++i) {
        getCurrentSessionId();
        translateSession(CurrentSessionId);
        consoleUser();
        isOnLoginWindow();
    }
}

// What does not change in a process's life is read once: whether logind runs (a boot fact) and
// the process's own session; the answers for the active seat are asked each time.
TEST(LogonSession, FactsOfTheBootAndOfTheOwnSessionAreReadOnce)
{
    hx::test::TempDir folder;
    std::filesystem::path const trace = folder.path() / "calls.trace";
    std::vector<std::string> command { "strace", "-f", "-qq", "-e", "trace=openat,access,faccessat,faccessat2", "-o",
        trace.string() };
    // The leak checker does not run under a tracer.
    char const* const asan = std::getenv("ASAN_OPTIONS");
    std::string const noLeakCheck = "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0";
    for (auto const& word :
        hx::test::disabledTestCommand("LogonSession", "AsksTheSystemAgainAndAgain", { noLeakCheck }))
        command.push_back(word);
    hx::test::ToolRun how;
    how.errorsToOut = true;
    auto const result = hx::test::runTool(command, how);
    ASSERT_EQ(result.status, 0) << result.out;
    ASSERT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
    std::string const calls = hx::test::readFile(trace);
    size_t const marker = calls.find(cAskedAgainMarker);
    ASSERT_NE(marker, std::string::npos) << calls;
    std::string const again = calls.substr(marker);
    for (char const* fact : { "/proc/self/sessionid", "/run/systemd/system", "/run/systemd/seats" })
        EXPECT_EQ(again.find(fact), std::string::npos) << fact << " was read again:\n" << again;
}

} // namespace
