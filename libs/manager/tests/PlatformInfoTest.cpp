/*
 * Checks the platform queries (user, host, name lookup, system name, version, elevation) and the
 * handler that writes a crash report. Where possible the answers are compared with those of system
 * tools or with a prepared release file. The crash tests let the handler end a child process, then
 * read in the parent what it left in the temporary HOME folder or on standard error.
 */
#include "PlatformInfo.h"
#include "hx_test/TestSupport.h"
#include "threading/Thread.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using hx::test::readFile;
using hx::test::ScopedEnv;
using hx::test::TempDir;

namespace {

// Tools end their output with a line break, which the functions under test do not return, so it is
// cut off here.
std::string run(std::vector<std::string> const& command)
{
    std::string out = hx::test::runTool(command).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST(PlatformInfo, NamesAgreeWithTheSystemTools)
{
    // The options ask for the real user's name, not the effective one or a number.
    EXPECT_EQ(hx::basic_service::GetUserName(), run({ "id", "-run" }));
    std::string const host = run({ "cat", "/proc/sys/kernel/hostname" });
    // Only the part before the first dot is expected. Without a dot find returns npos and substr
    // keeps the whole name.
    EXPECT_EQ(hx::basic_service::GetHostName(), host.substr(0, host.find('.')));
    EXPECT_EQ(hx::basic_service::GetHostName().find('.'), std::string::npos);
}

TEST(PlatformInfo, ResolveDNSNameGivesNumericTextOrLeavesTheOutputAlone)
{
    std::string address = "unchanged";
    ASSERT_TRUE(hx::basic_service::ResolveDNSName("localhost", address));
    // Whether localhost gives the IPv4 or the IPv6 loopback address depends on the system's setup,
    // so both pass.
    EXPECT_TRUE(address == "127.0.0.1" || address == "::1") << address;

    address = "unchanged";
    // The top-level name invalid is reserved and never resolves.
    EXPECT_FALSE(hx::basic_service::ResolveDNSName("no-such-host.invalid", address));
    EXPECT_EQ(address, "unchanged");
}

TEST(PlatformInfo, OsTextComesFromTheReleaseFile)
{
    TempDir dir;
    struct Case {
        std::string content;
        std::string expected;
    };
    // PRETTY_NAME wins, then NAME with VERSION_ID if there is one, then the word Linux. Texts are
    // cut at 255 bytes: after 254 letters the two-byte character would end at 256, so it is
    // dropped whole.
    std::vector<Case> const cases = {
        { "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n",
            "Debian GNU/Linux 12 (bookworm)" },
        { "# comment=ignored\nNAME='Some \\\"OS\\\"'\nVERSION_ID=3.1\n", "Some \"OS\" 3.1" },
        { "NAME=Plain\n", "Plain" }, { "ID=x\n", "Linux" },
        { "PRETTY_NAME=" + std::string(400, 'y') + "\n", std::string(255, 'y') },
        { "PRETTY_NAME=" + std::string(254, 'y') + "\xC3\xA9\n", std::string(254, 'y') }, // no half character
    };
    for (auto const& c : cases) {
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before it is read. Opening it again replaces the previous case.
        std::ofstream(dir.path() / "os-release") << c.content;
        EXPECT_EQ(hx::basic_service::getOSDisplayStringFrom(dir.path() / "os-release"), c.expected) << c.content;
    }
    EXPECT_EQ(hx::basic_service::getOSDisplayStringFrom(dir.path() / "missing"), "Linux");
}

TEST(PlatformInfo, VersionInformationCarriesTheBuildNumber)
{
    std::string name;
    // Starting at -1 shows that all four numbers are written, including those that come back as 0.
    int major = -1, minor = -1, build = -1, revision = -1;
    EXPECT_TRUE(hx::basic_service::LoadVersionInformation(name, major, minor, build, revision, 0));
    EXPECT_EQ(name, "macOsX");
    EXPECT_EQ((std::vector<int> { major, minor, build, revision }), (std::vector<int> { 0, 0, 0, 4623 }));
}

TEST(PlatformInfo, AnswersCallersBranchOn)
{
    EXPECT_TRUE(hx::basic_service::IsUnix());
    EXPECT_TRUE(hx::basic_service::IsLinux());
    EXPECT_FALSE(hx::basic_service::IsMacOsX());
    EXPECT_FALSE(hx::basic_service::IsAtLeastWinNT_Vista());
    // Elevated means here that the effective user is root, so the test holds for both kinds of
    // user.
    EXPECT_EQ(hx::basic_service::IsVistaElevated(), geteuid() == 0);
    EXPECT_EQ(hx::basic_service::LogOffUser(), hx::sl_GeneralException);
}

using PlatformInfoDeathTest = ::testing::Test;

TEST_F(PlatformInfoDeathTest, CrashReportGoesToHomeAndEndsTheProcess)
{
    TempDir home;
    // Set before the death test so that the child process inherits it; the handler then writes
    // into this folder.
    ScopedEnv scope("HOME", home.path().c_str());
    // The statement runs in a child process and the text is matched against its standard error.
    // Files it writes remain for the checks below.
    EXPECT_DEATH(signal_handler_callback(SIGSEGV), "Killed by signal SIGSEGV");
    std::string const report = readFile(home.path() / "tvx_crash_info.txt");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(report.rfind("Crash log, PID: ", 0), 0u) << report;
    EXPECT_NE(report.find(", CAUSE: SIGSEGV\nReadable stack size: "), std::string::npos) << report;
    EXPECT_NE(report.find(" (max=1024)\nBacktrace:\n  "), std::string::npos) << report;
    std::ostringstream thread;
    thread << hx::threading::ThreadInfo();
    EXPECT_NE(report.find("\nCurrent thread: " + thread.str() + "\n\n"), std::string::npos) << report;
    // Only the owner may read or write the report: mode 0600.
    EXPECT_EQ(fs::status(home.path() / "tvx_crash_info.txt").permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PlatformInfoDeathTest, CrashReportNeverFollowsALink)
{
    TempDir home;
    std::ofstream(home.path() / "victim") << "keep";
    // The report's name is already taken by a link. The handler must not write through it, and the
    // trace has to appear on standard error instead.
    fs::create_symlink(home.path() / "victim", home.path() / "tvx_crash_info.txt");
    ScopedEnv scope("HOME", home.path().c_str());
    EXPECT_DEATH(signal_handler_callback(SIGBUS), "Killed by signal SIGBUS(.|\n)*Backtrace:");
    EXPECT_EQ(readFile(home.path() / "victim"), "keep");
}

TEST_F(PlatformInfoDeathTest, WithoutHomeTheTraceGoesToStandardError)
{
    // HOME is removed inside the statement, so only the child process loses it and later tests
    // keep theirs.
    EXPECT_DEATH(
        {
            unsetenv("HOME");
            hx::basic_service::SignalHandler("SIGBUS");
        },
        "Killed by signal SIGBUS(.|\n)*Readable stack size(.|\n)*Backtrace:");
}

TEST(PlatformInfo, OtherSignalsAreIgnored)
{
    TempDir home;
    ScopedEnv scope("HOME", home.path().c_str());
    // Called directly in the test process: the handler has to return for this signal and leave no
    // report behind.
    signal_handler_callback(SIGUSR1);
    EXPECT_TRUE(fs::is_empty(home.path()));
}

} // namespace
