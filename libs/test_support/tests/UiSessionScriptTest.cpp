// scripts/ui-session.sh as a person runs it: its screen lets in the desktop's own programs, which
// hold its cookie, and refuses a client without it, as another local user would be.
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UiSessionScript, OnlyTheHolderOfItsCookieReachesTheScreen)
{
    // Inside the session: a client with the session's own settings, then one without a cookie and
    // one with a cookie of its own making, as another user on this machine could have.
    char const* const probe = R"script(
xdpyinfo >/dev/null 2>&1 && echo "own: in" || echo "own: out"
XAUTHORITY=/dev/null xdpyinfo >/dev/null 2>&1 && echo "none: in" || echo "none: out"
other=$(mktemp)
echo "add $DISPLAY . $(mcookie)" | xauth -q -f "$other" source - 2>/dev/null
XAUTHORITY=$other xdpyinfo >/dev/null 2>&1 && echo "guessed: in" || echo "guessed: out"
rm -f "$other"
)script";
    hx::test::ToolResult const run
        = hx::test::runTool({ "bash", HX_SOURCE_TOP "/scripts/ui-session.sh", "--tray", "none", "sh", "-c", probe },
            { .errorsToOut = true });
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("own: in\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("none: out\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("guessed: out\n"), std::string::npos) << run.out;
}

} // namespace
