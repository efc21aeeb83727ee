#include "LogTiming.h"

#include "threading/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <regex>
#include <sstream>
#include <thread>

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

std::string threadTag()
{
    std::ostringstream tag;
    tag << " (tid: $" << std::hex << static_cast<unsigned>(hx::threading::GetCurrentThreadId()) << ")";
    return tag.str();
}

TEST(LogTiming, PointsDumpAsDeltasAndOffsets)
{
    hx::ResetTiming("test-dump", "");
    hx::addLogTiming("test-dump", "", 0, "first");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    hx::addLogTiming("test-dump", "", 2, std::string("second"));
    hx::addLogTiming("test-dump", "other", 0, "elsewhere");

    std::ostringstream out;
    hx::DumpTiming(out, "test-dump", "");
    std::string const tag = threadTag();
    std::smatch m;
    std::string const text = out.str();
    std::regex const shape("\n"
                           "dump delta timing for \"test-dump\", \\(offset: (\\d+)qs, delta \\+ absolute values:\n"
                           "dump delta timing for \"test-dump\", delta \\+ absolute values \\(base time: (\\d+)qs\\):\n"
                           "           0 qs,            0qs at \"first \\(tid: \\$[0-9a-f]+\\)\"\n"
                           "( {0,11}[0-9.]+) qs, ( {0,11}[0-9.]+)qs at \"  second \\(tid: \\$[0-9a-f]+\\)\"\n");
    ASSERT_TRUE(std::regex_match(text, m, shape)) << text;
    EXPECT_EQ(m[1], m[2]);
    EXPECT_EQ(m[3].length(), 12);
    EXPECT_EQ(m[3], m[4]);
    EXPECT_NE(text.find("first" + tag), std::string::npos);

    auto const points = hx::DumpTimingAsKeyValue("test-dump", "");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], std::make_pair("first" + tag, 0u));
    EXPECT_EQ(points[1].first, "  second" + tag);
    EXPECT_GE(points[1].second, 20000u);
    std::string delta = m[3];
    delta.erase(std::remove_if(delta.begin(), delta.end(), [](char c) { return c == ' ' || c == '.'; }), delta.end());
    EXPECT_EQ(std::stoul(delta), points[1].second);
    EXPECT_EQ(hx::DumpTimingAsKeyValue("test-dump", "other").size(), 1u);
}

TEST(LogTiming, PointTextsAreIndentedAndBounded)
{
    hx::ResetTiming("test-text", "");
    hx::addLogTiming("test-text", "", 60, "deep");
    hx::addLogTiming("test-text", "", 0, std::string(400, 'x'));
    auto const points = hx::DumpTimingAsKeyValue("test-text", "");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].first, std::string(49, ' ') + "deep" + threadTag());
    EXPECT_EQ(points[1].first, std::string(254, 'x'));
}

TEST(LogTiming, UnknownOrResetKeysHaveNoDump)
{
    std::ostringstream out;
    hx::DumpTiming(out, "test-never", "sub");
    EXPECT_EQ(out.str(), "no timing dump for \"test-never\" available yet!\n");
    EXPECT_TRUE(hx::DumpTimingAsKeyValue("test-never", "sub").empty());

    hx::addLogTiming("test-reset", "", 0, "x");
    hx::ResetTiming("test-reset", "");
    std::ostringstream again;
    hx::DumpTiming(again, "test-reset", "");
    EXPECT_EQ(again.str(), "no timing dump for \"test-reset\" available yet!\n");
}

} // namespace
