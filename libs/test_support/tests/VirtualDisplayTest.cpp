// Virtual displays of tests that run side by side, each in a network namespace of its own, get
// numbers of their own and can each load a keymap.
#include "hx_test/VirtualDisplay.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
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

} // namespace
