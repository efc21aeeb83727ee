// The headless start templates on their own: the restarter's commands for the console user, run
// against a recording systemctl, and the run-as start of a program that exists or does not.
#include "startup/Templates/AsRunAs.h"
#include "startup/Templates/AsServiceRestarter.h"

#include "hx_test/Eventually.h"
#include "hx_test/FakeSessionProbe.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using application::controller::AsRunAs;
using application::controller::AsServiceRestarter;
using Commands = std::vector<std::vector<std::string>>;

std::vector<std::string> const cRestartService = { "systemctl", "restart", "rezevi-zara.service" };

std::vector<std::string> restartAgentOf(std::string const& user)
{
    return { "systemctl", "--user", "--machine=" + user + "@.host", "restart", "rezevi-zara-agent.service" };
}

// A machine without logind whose console user is the one HX_CONSOLE_UID names (null: none).
struct ConsoleOf {
    explicit ConsoleOf(char const* uid)
        : environment("HX_CONSOLE_UID", uid)
    {
    }
    hx::test::FakeSessionProbe probe;
    hx::test::ScopedSessionProbe scope { &probe };
    hx::test::ScopedEnv environment;
};

TEST(ServiceRestarter, CommandsRestartTheServiceThenTheConsoleUsersRemoteHost)
{
    EXPECT_EQ(AsServiceRestarter::restartCommands(std::nullopt), Commands { cRestartService });
    EXPECT_EQ(AsServiceRestarter::restartCommands("nobody"), (Commands { cRestartService, restartAgentOf("nobody") }));
}

TEST(ServiceRestarter, ConsoleUserIsNamedByItsLogin)
{
    struct Case {
        char const* uid;
        std::optional<std::string> expected;
    } const cases[] = {
        { "65534", "nobody" },
        { "0", "root" },
        // No entry in the user database: the number itself.
        { "3999999", "3999999" },
        { nullptr, std::nullopt },
    };
    for (Case const& c : cases) {
        ConsoleOf console(c.uid);
        EXPECT_EQ(AsServiceRestarter::consoleUserName(), c.expected) << (c.uid ? c.uid : "unset");
    }
}

TEST(ServiceRestarter, FirstCommandThatFailsStopsTheRestart)
{
    struct Case {
        char const* what;
        char const* uid;
        int status;
        hx::ErrorID expected;
        Commands calls;
    } const cases[] = {
        { "service and remote host", "65534", 0, hx::NoError, { cRestartService, restartAgentOf("nobody") } },
        { "no console user", nullptr, 0, hx::NoError, { cRestartService } },
        { "the service does not restart", "65534", 1, hx::hx_CouldNotStartService, { cRestartService } },
        { "another status", nullptr, 5, hx::hx_CouldNotStartService, { cRestartService } },
    };
    for (Case const& c : cases) {
        hx::test::RecordingSystemctl systemctl(c.status);
        ConsoleOf console(c.uid);
        EXPECT_EQ(AsServiceRestarter::startInstalledRemoteHost(), c.expected) << c.what;
        EXPECT_EQ(systemctl.calls(), c.calls) << c.what;
    }
}

TEST(ServiceRestarter, MissingSystemctlIsAFailure)
{
    hx::test::ScopedEnv path("PATH", "/nonexistent");
    ConsoleOf console(nullptr);
    EXPECT_EQ(AsServiceRestarter::startInstalledRemoteHost(), hx::hx_CouldNotStartService);
}

hx::threading::ProcessOptions runAsOptions(std::string const& executable, std::string const& commandLine)
{
    return hx::threading::ProcessOptions(executable, commandLine, hx::threading::CreationFlagsDefault,
        hx::threading::CurrentSessionId, "", "", "", "", "", hx::threading::ElevationTypeDefault, 0, 0, 0);
}

TEST(RunAs, StartsAnExistingProgramAndRefusesAMissingOne)
{
    hx::test::TempDir dir;
    std::filesystem::path const marker = dir.path() / "started";
    hx::test::writeFile(dir.path() / "plain", "not a program");
    struct Case {
        char const* what;
        std::string executable;
        std::string commandLine;
        hx::ErrorID expected;
    } const cases[] = {
        { "an absolute path", "/usr/bin/touch", marker.string(), hx::NoError },
        { "found on PATH", "touch", marker.string() + "2", hx::NoError },
        { "no such file", "/nonexistent/prog", "", hx::hx_FileDoesNotExists },
        { "not on PATH", "no-such-program-here", "", hx::hx_FileDoesNotExists },
        { "not executable", (dir.path() / "plain").string(), "", hx::hx_FileDoesNotExists },
        { "a folder", dir.path().string(), "", hx::hx_FileDoesNotExists },
    };
    for (Case const& c : cases)
        EXPECT_EQ(AsRunAs::startProcess(runAsOptions(c.executable, c.commandLine)), c.expected) << c.what;
    EXPECT_TRUE(hx::test::eventually(
        [&] { return std::filesystem::exists(marker) && std::filesystem::exists(marker.string() + "2"); }));
}

} // namespace
