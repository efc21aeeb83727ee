// Virtual displays of tests that run side by side, each in a network namespace of its own, get
// numbers of their own and can each load a keymap; a display goes with its object even when its
// server misses the first request to end.
#include "hx_test/VirtualDisplay.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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
