#include "LogTiming.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

namespace {

TEST(LogTiming, FormattedIntegersFillTwelveColumnsWithDottedGroups)
{
    struct Case {
        unsigned value;
        char const* text;
    };
    Case const cases[] = {
        { 0, "           0" },
        { 5, "           5" },
        { 999, "         999" },
        { 1000, "       1.000" },
        { 12345, "      12.345" },
        { 1234567, "   1.234.567" },
        { 1000005, "   1.0000005" },
        { 1500000, "   1.500.000" },
        { 4294967295u, "4294.967.295" },
    };
    for (auto const& c : cases) {
        std::ostringstream out;
        hx::dumpFormatedInt(out, c.value);
        EXPECT_EQ(out.str(), c.text) << c.value;
        EXPECT_EQ(out.fill(), ' ');
    }
}

TEST(LogTiming, FirstFieldUsesTheFillLeftFromBefore)
{
    std::ostringstream out;
    out.fill('*');
    out << std::setw(0);
    hx::dumpFormatedInt(out, 2000001);
    EXPECT_EQ(out.str(), "***2.0000001");
}

TEST(LogTiming, CallSiteLabels)
{
    struct Case {
        char const* signature;
        int line;
        char const* label;
    };
    Case const cases[] = {
        { "hx::ErrorID hx::InitializeManager(bool, int, char **)", 176, "hx::InitializeManager (Line 176)" },
        { "main(int, char **)", 7, "main (Line 7)" },
        { "(int)", 3, " (Line 3)" },
        { "static void hx::time::LayerTimer::DumpThreadTimings(void*, const long unsigned int&)", 12,
            "hx::time::LayerTimer::DumpThreadTimings (Line 12)" },
        { "no parenthesis here", 1, "here (Line 1)" },
        { "", 0, " (Line 0)" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(MakeMSVCLikeFuncAndLine(c.signature, c.line), c.label) << c.signature;
}

} // namespace
