// Virtual displays of tests that run side by side, each in a network namespace of its own, get
// numbers of their own and can each load a keymap; a display goes with its object even when its
// server misses the first request to end; only the holders of a display's cookie reach it.
#include "hx_test/VirtualDisplay.h"
#include "hx_test/MustRun.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <pwd.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A display made in a fresh network namespace: its name, or why there is none. It lives until the
// returned pipe end is closed.
struct OtherNamespaceDisplay {
    pid_t pid = -1;
    int hold = -1;
    std::string name;
};

OtherNamespaceDisplay displayInOtherNamespace()
{
    int told[2];
    int hold[2];
    OtherNamespaceDisplay other;
    if (pipe2(told, O_CLOEXEC) != 0 || pipe2(hold, O_CLOEXEC) != 0)
        return other;
    other.pid = fork();
    if (other.pid == 0) {
        close(told[0]);
        close(hold[1]);
        if (unshare(CLONE_NEWNET) != 0) {
            std::string const why = "unshare failed";
            _exit(write(told[1], why.data(), why.size()) > 0 ? 1 : 2);
        }
        {
            hx::test::VirtualDisplay display;
            ssize_t const written = write(told[1], display.name().data(), display.name().size());
            close(told[1]);
            char c;
            while (written >= 0 && read(hold[0], &c, 1) > 0) { }
        }
        _exit(0);
    }
    close(told[1]);
    close(hold[0]);
    other.hold = hold[1];
    char buffer[64];
    ssize_t got;
    while ((got = read(told[0], buffer, sizeof buffer)) > 0)
        other.name.append(buffer, size_t(got));
    close(told[0]);
    return other;
}

TEST(VirtualDisplay, DisplaysInOtherNetworkNamespacesGetNumbersOfTheirOwn)
{
    ASSERT_EQ(geteuid(), 0u) << "a network namespace of its own needs root, as CI runs the tests";
    hx::test::VirtualDisplay mine;
    ASSERT_FALSE(mine.name().empty()) << "Xvfb did not start";
    OtherNamespaceDisplay other = displayInOtherNamespace();
    ASSERT_GT(other.pid, 0);
    EXPECT_TRUE(other.name.rfind(':', 0) == 0) << other.name;
    EXPECT_NE(other.name, mine.name());
    // Both compile their keymaps into files named by their numbers.
    EXPECT_EQ(hx::test::runTool({ "setxkbmap", "-display", mine.name(), "-layout", "de" }).status, 0);
    close(other.hold);
    int status = 0;
    waitpid(other.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// xdpyinfo on `display` with the cookies of `authority` (XAUTHORITY), or in the test's own
// environment where that is empty; 0 when the server let it in.
int xdpyinfoWith(std::string const& display, std::string const& authority = {})
{
    std::vector<std::string> command { "env", "xdpyinfo", "-display", display };
    if (!authority.empty())
        command.insert(command.begin() + 1, "XAUTHORITY=" + authority);
    return hx::test::runTool(command, { .errorsToOut = true, .deadline = std::chrono::seconds(20) }).status;
}

// Any local user could connect to a test's screen, read it and type into the program under test.
// Both kinds of server let in the test's own clients, which find the cookie through XAUTHORITY,
// and refuse one without a cookie and one with a cookie of its own making.
TEST(VirtualDisplay, OnlyTheHolderOfItsCookieReachesTheScreen)
{
    for (auto const size : { hx::test::VirtualDisplay::Size::Fixed, hx::test::VirtualDisplay::Size::Resizable }) {
        SCOPED_TRACE(size == hx::test::VirtualDisplay::Size::Fixed ? "Xvfb" : "Xtigervnc");
        hx::test::VirtualDisplay display("64x64x24", size);
        ASSERT_FALSE(display.name().empty()) << "the server did not start";
        EXPECT_EQ(xdpyinfoWith(display.name()), 0);
        EXPECT_NE(xdpyinfoWith(display.name(), "/dev/null"), 0);
        hx::test::TempFile guessed;
        ASSERT_EQ(hx::test::runTool({ "xauth", "-q", "-f", guessed.path().string(), "source", "-" },
                      { .input = "add " + display.name() + " . " + hx::test::runTool({ "mcookie" }).out })
                      .status,
            0);
        EXPECT_NE(xdpyinfoWith(display.name(), guessed.path().string()), 0);
    }
}

// xauth's lines for `display` in `file`.
std::string entriesFor(std::filesystem::path const& file, std::string const& display)
{
    std::string lines;
    std::istringstream listed(hx::test::runTool({ "xauth", "-f", file.string(), "list" }).out);
    for (std::string line; std::getline(listed, line);)
        if (line.find("/unix" + display + " ") != std::string::npos)
            lines += line + "\n";
    return lines;
}

// The child of the next test: this binary run again on the test's display, with a display of its
// own beside it.
TEST(VirtualDisplay, DISABLED_AProcessRunAgainReachesBothDisplays)
{
    char const* const given = std::getenv("DISPLAY");
    ASSERT_NE(given, nullptr);
    hx::test::VirtualDisplay own;
    ASSERT_FALSE(own.name().empty()) << "Xvfb did not start";
    EXPECT_EQ(xdpyinfoWith(given), 0);
    EXPECT_EQ(xdpyinfoWith(own.name()), 0);
    std::cout << "authority: " << hx::test::displayAuthority().string() << std::endl;
}

// The cookies stand in a file of the process's own, 0600 in a 0700 folder, which XAUTHORITY names;
// a display's entry goes with the display, the folder with the process. This binary run again on
// the test's display reaches it beside a display of its own, through a file of its own.
TEST(VirtualDisplay, TheCookiesStandInAFileOfTheProcesssOwn)
{
    namespace fs = std::filesystem;
    hx::test::VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    fs::path const file = hx::test::displayAuthority();
    ASSERT_NE(std::getenv("XAUTHORITY"), nullptr);
    EXPECT_EQ(fs::path(std::getenv("XAUTHORITY")), file);
    struct stat fileState { };
    struct stat folderState { };
    ASSERT_EQ(stat(file.c_str(), &fileState), 0);
    ASSERT_EQ(stat(file.parent_path().c_str(), &folderState), 0);
    EXPECT_EQ(fileState.st_mode & 07777, 0600u);
    EXPECT_EQ(folderState.st_mode & 07777, 0700u);
    EXPECT_EQ(fileState.st_uid, geteuid());
    EXPECT_NE(entriesFor(file, display.name()), "");
    std::string second;
    {
        hx::test::VirtualDisplay other;
        ASSERT_FALSE(other.name().empty()) << "Xvfb did not start";
        second = other.name();
        EXPECT_NE(entriesFor(file, second), "");
    }
    EXPECT_EQ(entriesFor(file, second), "");
    EXPECT_NE(entriesFor(file, display.name()), "");

    hx::test::ToolResult const child
        = hx::test::runTool(hx::test::disabledTestCommand("VirtualDisplay", "AProcessRunAgainReachesBothDisplays",
                                { "DISPLAY=" + display.name() }),
            { .errorsToOut = true });
    EXPECT_EQ(child.status, 0) << child.out;
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
    size_t const at = child.out.find("authority: ");
    ASSERT_NE(at, std::string::npos) << child.out;
    fs::path const childs = child.out.substr(at + 11, child.out.find('\n', at) - at - 11);
    EXPECT_NE(childs, file);
    EXPECT_FALSE(fs::exists(childs.parent_path())) << childs;
}

// A client that runs as another user reads a copy of the cookie of its own, 0600; the test's file
// is out of its reach.
TEST(VirtualDisplay, AnotherUsersClientGetsACopyOfItsOwn)
{
    HX_CASE_NEEDS(geteuid() == 0, "needs root to run a client as nobody");
    passwd const* const nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    hx::test::VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    hx::test::TempDir home;
    ASSERT_EQ(chown(home.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    std::filesystem::path const copy = home.path() / ".Xauthority";
    ASSERT_TRUE(display.copyCookie(copy, nobody->pw_uid, nobody->pw_gid));
    struct stat state { };
    ASSERT_EQ(stat(copy.c_str(), &state), 0);
    EXPECT_EQ(state.st_mode & 07777, 0600u);
    EXPECT_EQ(state.st_uid, nobody->pw_uid);
    auto const asNobody = [&](std::filesystem::path const& authority) {
        return hx::test::runTool({ "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "env",
                                     "XAUTHORITY=" + authority.string(), "xdpyinfo", "-display", display.name() },
            { .errorsToOut = true, .deadline = std::chrono::seconds(20) });
    };
    hx::test::ToolResult const withCopy = asNobody(copy);
    EXPECT_EQ(withCopy.status, 0) << withCopy.out;
    EXPECT_NE(asNobody(hx::test::displayAuthority()).status, 0);
}

// Xvfb can take a SIGTERM that comes while it starts and not end, sleeping in its poll for
// minutes. A server that misses the first SIGTERM so, and would end by itself only after 20 s,
// still goes with its display within seconds.
TEST(VirtualDisplay, AServerThatMissesTheFirstTermStillEndsWithItsDisplay)
{
    hx::test::TempDir folder;
    std::filesystem::path const server = folder.path() / "Xvfb";
    // Called as Xvfb :N -displayfd FD ...: tells N on FD as Xvfb does.
    hx::test::writeFile(server,
        "#!/bin/sh\n"
        "trap 'trap - TERM' TERM\n"
        "echo \"${1#:}\" >&\"$3\"\n"
        "i=0\n"
        "while [ $i -lt 400 ]; do sleep 0.05; i=$((i + 1)); done\n");
    std::filesystem::permissions(server, std::filesystem::perms::owner_all);
    char const* const path = std::getenv("PATH");
    hx::test::ScopedEnv first("PATH", (folder.path().string() + ":" + (path ? path : "")).c_str());
    auto const start = std::chrono::steady_clock::now();
    {
        hx::test::VirtualDisplay display;
        ASSERT_FALSE(display.name().empty()) << "the stand-in server did not tell its number";
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

} // namespace
