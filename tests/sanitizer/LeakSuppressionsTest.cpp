// The leak check's suppressions (scripts/lsan.supp) against a program whose ending thread leaves
// glibc's resolver state behind (probe/ResolverStateProbe.cpp): without them the check reports
// those bytes, with them it passes, and a block the same thread drops itself is still reported.
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SuppressionCase {
    char const* what;
    bool suppressed; // the suppressions scripts/lsan.supp gives every run, or none
    bool dropOwn; // the thread drops a block of its own too
    bool passes; // the program's exit code is 0
    std::vector<std::string> reported; // in the check's report
    std::vector<std::string> unreported; // not in it
};

TEST(LeakSuppressions, TheResolverStateOfAnEndingThreadAndNothingElse)
{
    SuppressionCase const cases[] = {
        { "no suppressions: the thread's copy of a name server's address", false, false, false,
            { "Direct leak of 28 byte(s)", "__res_context_send" }, {} },
        { "the suppressions: nothing reported", true, false, true, {}, { "Direct leak" } },
        { "the suppressions: the thread's own block still reported", true, true, false,
            { "Direct leak of 40 byte(s)", "askNameServer" }, { "Direct leak of 28 byte(s)" } },
    };
    for (SuppressionCase const& c : cases) {
        std::string const suppressions = c.suppressed ? "suppressions=\"" HX_LSAN_SUPPRESSIONS "\"" : "";
        std::vector<std::string> command { "env", "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0",
            "LSAN_OPTIONS=" + suppressions, HX_LSAN_PROBE };
        if (c.dropOwn)
            command.push_back("own");
        hx::test::ToolResult const ran = hx::test::runTool(command, { .errorsToOut = true });
        ASSERT_FALSE(ran.timedOut) << c.what;
        EXPECT_EQ(ran.status == 0, c.passes) << c.what << ": exit code " << ran.status << "\n" << ran.out;
        for (std::string const& text : c.reported)
            EXPECT_NE(ran.out.find(text), std::string::npos) << c.what << ": " << text << "\n" << ran.out;
        for (std::string const& text : c.unreported)
            EXPECT_EQ(ran.out.find(text), std::string::npos) << c.what << ": " << text << "\n" << ran.out;
    }
}

} // namespace
