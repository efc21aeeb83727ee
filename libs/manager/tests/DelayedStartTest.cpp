#include "command_line/DelayedStart.h"
#include "command_line/commandLineInterface.h"
#include "time/Time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace {

uint64_t waitedMs(hx::commandLineInterface& cli, int64_t index, bool waitWhenAbsent)
{
    uint64_t const start = hx::time::time_ms();
    hx::DelayedStart::wait4Index(cli, index, waitWhenAbsent);
    return hx::time::time_ms() - start;
}

// Ends the process after `ms` from another thread: a wait that is still running then shows as
// that exit code.
[[noreturn]] void waitThenExitAfter(hx::commandLineInterface& cli, int64_t index, bool waitWhenAbsent)
{
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::_Exit(3);
    }).detach();
    hx::DelayedStart::wait4Index(cli, index, waitWhenAbsent);
    std::_Exit(0);
}

TEST(DelayedStart, WaitPointsFromTheCommandLine)
{
    // The waits are far apart, so a busy machine cannot blur "at once", 1 s and 5 s.
    hx::commandLineInterface cli(
        R"(--delayedStart 1 1000 --delayedStart 0 --delayedStart 1 5000 --delayedStart 3 "-7")");
    EXPECT_LT(waitedMs(cli, 2, false), 500u); // no occurrence: at once
    uint64_t const one = waitedMs(cli, 1, false); // the first occurrence naming 1 decides
    EXPECT_GE(one, 1000u);
    EXPECT_LT(one, 4000u);
    EXPECT_LT(waitedMs(cli, 3, false), 500u); // a negative time-out other than -1: one step
    EXPECT_EXIT(waitThenExitAfter(cli, 0, false), testing::ExitedWithCode(3), ""); // -1: for ever
    EXPECT_EXIT(waitThenExitAfter(cli, 2, true), testing::ExitedWithCode(3), ""); // absent, asked to wait
}

TEST(DelayedStart, DeclaresItsOptionOnceAndKeepsAnEarlierDeclaration)
{
    hx::commandLineInterface cli("--delayedStart 4");
    hx::DelayedStart::setupCommandLine(cli);
    hx::DelayedStart::setupCommandLine(cli);
    EXPECT_TRUE(cli.hasArgument("delayedStart"));
    std::stringstream help;
    cli.printHelp(help, "delayedStart");
    EXPECT_EQ(help.str(),
        "\n--delayedStart <int>[<int> = \"-1\"]\n"
        "    Specifies wait-points during application start. The first\n"
        "    parameter specifys the index , the second, optional, an time-out in ms.\n"
        "    The default value of the second argument is UNDEFINED, means waiting forever.\n");
    ASSERT_NE(cli.getArgumentList("delayedStart", 0), nullptr);
    EXPECT_EQ(cli.getArgumentList("delayedStart", 0)->mArgs[1]->intValue(), -1);

    // Declared before with a single slot: that declaration stays and names no time-out.
    hx::commandLineInterface other("--delayedStart 4");
    other.addArgument("delayedStart", nullptr, 0, hx::cLArgInteger());
    EXPECT_LT(waitedMs(other, 4, false), 500u); // at once, not for ever
    for (bool flag : { true, false })
        EXPECT_EQ(hx::DelayedStart::passWait4Ever(flag), flag);
}

} // namespace
