#include "time/Statistic.h"
#include "time/Time.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

using namespace hx::time;

namespace {

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST(Statistic, StopWatchAccumulatesIntervals)
{
    StopWatchCounter counter;
    {
        StopWatch idle(counter, false);
    }
    EXPECT_EQ(counter.count, 0u);

    uint64_t const before = time_qs();
    {
        StopWatch watch(counter, true);
        sleepMs(20);
        watch.Stop();
        watch.Stop(); // not running: nothing
        watch.Start();
        sleepMs(1);
    } // the destructor records the running interval
    uint64_t const spent = time_qs() - before;

    EXPECT_EQ(counter.count, 2u);
    EXPECT_GE(counter.longest, 20000u);
    EXPECT_GE(counter.shortest, 1000u);
    EXPECT_LT(counter.shortest, counter.longest);
    EXPECT_EQ(counter.total, counter.longest + counter.shortest);
    EXPECT_LE(counter.total, spent);
}

TEST(Statistic, CopiedWatchContinuesTheIntervalIntoItsOwnCounter)
{
    StopWatchCounter first;
    StopWatchCounter second;
    StopWatch watch(first, true);
    sleepMs(5);
    {
        StopWatch copy(second, watch);
        EXPECT_GE(copy.intermediateMs(), 5u);
    }
    EXPECT_EQ(second.count, 1u);
    EXPECT_GE(second.total, 5000u);
    EXPECT_EQ(first.count, 0u);
}

TEST(Statistic, MonitorReportsOnlyTheExcess)
{
    std::string const name = "strict"; // the guard keeps only a pointer to it
    MonitorCallDuration generous("generous", 10'000'000);
    MonitorCallDuration strict(name, 1000);
    sleepMs(5);
    EXPECT_EQ(generous.isOverdueQs(), 0u);
    EXPECT_GE(strict.isOverdueQs(), 4000u);
}

UniformDistribution latency(char const* key, float lower, float width, int segments)
{
    UniformDistribution d;
    d.mLowerBound = lower;
    d.mWidth = width;
    d.mSegmentCount = segments;
    d.mUpperBound = lower + width * float(segments);
    d.mDescription = "latency";
    d.mKey = key;
    d.reset();
    return d;
}

TEST(Statistic, ProbesLandInTheirSegment)
{
    UniformDistribution d = latency("k", 0, 5000, 10);
    struct Probe {
        float x;
        int segment; // -1 below, 10 above
    };
    Probe const probes[] = { { 4999, 0 }, { 5000, 1 }, { 0, 0 }, { -4999, 0 }, { -5000, -1 }, { -6000, -1 },
        { 49999, 9 }, { 50000, 10 }, { 1e30f, 10 }, { -1e30f, -1 } };
    std::vector<uint32_t> segments(10, 0);
    uint32_t below = 0, above = 0;
    for (auto const& p : probes) {
        d.addprobe(p.x);
        if (p.segment < 0)
            ++below;
        else if (p.segment >= 10)
            ++above;
        else
            ++segments[size_t(p.segment)];
        EXPECT_EQ(d.range(), segments) << p.x;
        EXPECT_EQ(d.lower_range(), below) << p.x;
        EXPECT_EQ(d.upper_range(), above) << p.x;
    }
    std::ostringstream out;
    UniformDistribution small = latency("k", 0, 5, 2);
    small.addprobe(-6);
    small.addprobe(6);
    small.addprobe(11);
    out << small;
    EXPECT_EQ(out.str(), "latency, exeeds lower bound (<0),2 probe segments, exeeds upper bound (>= 10)\n1, 0, 1, 1");
}

TEST(Statistic, SumUpAddsCountsAndKeepsTheFirstShape)
{
    UniformDistribution a = latency("a", 0, 10, 2);
    a.mBelow = 1;
    a.mSegments = { 2, 3 };
    UniformDistribution b = latency("b", 5, 1, 3);
    b.mSegments = { 1, 1, 7 };
    b.mAbove = 4;
    UniformDistribution const sum = UniformDistribution::sum_up({ a, b });
    EXPECT_EQ(sum.lower_range(), 1u);
    EXPECT_EQ(sum.range(), (std::vector<uint32_t> { 3, 4, 7 }));
    EXPECT_EQ(sum.upper_range(), 4u);
    EXPECT_EQ(sum.mSegmentCount, 2);
    EXPECT_STREQ(sum.mKey, "a");

    UniformDistribution const none = UniformDistribution::sum_up({});
    EXPECT_TRUE(none.range().empty());
    EXPECT_EQ(none.mDescription, nullptr);
}

TEST(Statistic, FindMatchesRegisteredKeysByWildcard)
{
    UniformDistribution one = latency("desktopsharing_50000ms", 0, 5000, 10);
    UniformDistribution two = latency("desktopsharing_100ms", 0, 10, 10);
    UniformDistribution other = latency("recording_50000ms", 0, 5000, 10);
    one.registerSelf();
    one.registerSelf();
    two.registerSelf();
    other.registerSelf();
    one.addprobe(1);

    std::vector<UniformDistribution> found;
    UniformDistribution::find(&found, "desktopsharing_*");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(UniformDistribution::sum_up(found).range()[0], 1u);

    UniformDistribution::find(nullptr, "*");
    two.unregisterSelf();
    found.clear();
    UniformDistribution::find(&found, "*_50000ms");
    EXPECT_EQ(found.size(), 2u);
    {
        UniformDistribution temporary = latency("desktopsharing_1ms", 0, 1, 1);
        temporary.registerSelf();
    } // its destructor unregisters
    found.clear();
    UniformDistribution::find(&found, "desktopsharing_*");
    EXPECT_EQ(found.size(), 1u);
}

} // namespace
