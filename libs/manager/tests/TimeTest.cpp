#include "time/Time.h"
#include "time/DateTime.h"
#include "time/Statistic.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using hx::time::DateTime;

namespace {

// Runs date(1), the independent reference, once for a list of instants: one line per instant.
std::vector<std::string> runDate(std::string const& zone, std::vector<int64_t> const& seconds, char const* format)
{
    std::string instants;
    for (int64_t instant : seconds) {
        // Appended: GCC 12 at -O3 reports a false overlap (-Wrestrict) in "@" + text.
        instants.append(1, '@').append(std::to_string(instant)).append(1, '\n');
    }
    std::vector<std::string> command { "date", "-f", "-", std::string("+") + format };
    std::optional<hx::test::ScopedEnv> tz;
    if (zone.empty()) {
        command.push_back("-u");
    } else {
        tz.emplace("TZ", zone.c_str());
    }
    hx::test::ToolResult const date = hx::test::runTool(command, { .input = instants });
    EXPECT_EQ(date.status, 0);
    std::vector<std::string> lines;
    for (size_t start = 0; start < date.out.size();) {
        size_t const end = date.out.find('\n', start);
        lines.push_back(date.out.substr(start, end - start));
        start = end == std::string::npos ? date.out.size() : end + 1;
    }
    EXPECT_EQ(lines.size(), seconds.size());
    lines.resize(seconds.size());
    return lines;
}

// Sets the process time zone for one test and puts the old one back.
class ZoneTest : public ::testing::Test {
protected:
    void useZone(char const* zone)
    {
        char const* old = getenv("TZ");
        if (!mSaved) {
            mSaved = old ? std::optional<std::string>(old) : std::optional<std::string>(std::string());
            mHadZone = old != nullptr;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    void TearDown() override
    {
        if (mSaved) {
            if (mHadZone) {
                setenv("TZ", mSaved->c_str(), 1);
            } else {
                unsetenv("TZ");
            }
            tzset();
        }
    }

private:
    std::optional<std::string> mSaved;
    bool mHadZone = false;
};

std::vector<int64_t> const cInstants = {
    0,
    951782400, // 2000-02-29
    1394028429, // 2014-03-05T14:07:09Z
    1396141199, // one second before summer time starts in Europe/Berlin
    1396141200, // summer time starts
    1414285199, // one second before it ends
    1414285200, // winter time again
    1394348400, // 2014-03-09T07:00:00Z: summer time begins in America/New_York
    4102444799, // 2099-12-31T23:59:59Z
};

} // namespace

TEST(TimeQs, NeverDecreasesAcrossThreadsAndCountsThroughStalls)
{
    uint64_t before = hx::time::time_qs();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    uint64_t after = hx::time::time_qs();
    // A stall longer than a second still counts in full.
    EXPECT_GE(after - before, 1100000u);
    EXPECT_EQ(hx::time::time_ms() / 1000, hx::time::time_qs() / 1000000);

    std::vector<std::thread> threads;
    std::atomic<int> backwards { 0 };
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            uint64_t last = hx::time::time_qs();
            for (int i = 0; i < 10000; ++i) {
                uint64_t now = hx::time::time_qs();
                if (now < last) {
                    backwards.fetch_add(1);
                }
                last = now;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(backwards.load(), 0);
}

// The first readings of a fresh process (each death test re-runs the binary for this test only):
// the clock gives no 0, which the timers and watches keep for "not set".
TEST(TimeQs, FirstReadingOfAProcessIsNotZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(hx::time::time_qs() != 0 ? 0 : 1), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            // A watch started at the first reading counts its interval.
            hx::time::StopWatchCounter counter;
            {
                hx::time::StopWatch watch(counter, true);
            }
            std::_Exit(counter.count == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(DateTimeText, UtcWriterAgreesWithDate)
{
    std::vector<std::string> times = runDate("", cInstants, "%Y-%m-%dT%H:%M:%SZ");
    std::vector<std::string> dates = runDate("", cInstants, "%Y-%m-%d");
    for (size_t i = 0; i < cInstants.size(); ++i) {
        DateTime value(cInstants[i], 0);
        EXPECT_EQ(value.ToISO8601(true), times[i]) << cInstants[i];
        EXPECT_EQ(value.ToSimpleDateString(true), dates[i]) << cInstants[i];
        bool ok = false;
        EXPECT_EQ(DateTime::FromISO8601(times[i], ok, false), value);
        EXPECT_TRUE(ok);
    }
}

TEST_F(ZoneTest, LocalWriterFollowsDaylightSavingDateByDate)
{
    for (char const* zone : { "Europe/Berlin", "America/New_York" }) {
        useZone(zone);
        std::vector<std::string> references = runDate(zone, cInstants, "%Y-%m-%dT%H:%M:%S%:z");
        std::vector<std::string> offsets = runDate(zone, cInstants, "%z");
        for (size_t i = 0; i < cInstants.size(); ++i) {
            DateTime value(cInstants[i], 0);
            EXPECT_EQ(value.ToISO8601(false), references[i]) << zone << " " << cInstants[i];
            int64_t hhmm = std::stoll(offsets[i]);
            EXPECT_EQ(hx::time::gettimezoneoffset(cInstants[i]), hhmm / 100 * 3600 + hhmm % 100 * 60);
            bool ok = false;
            EXPECT_EQ(DateTime::FromISO8601(references[i], ok, false), value) << references[i];
            EXPECT_TRUE(ok);
        }
    }
}

TEST_F(ZoneTest, ZeroOffsetWritesZ)
{
    useZone("UTC");
    EXPECT_EQ(DateTime(1394028429, 0).ToISO8601(false), "2014-03-05T14:07:09Z");
    EXPECT_EQ(hx::time::gettimezoneoffset(), 0);
}

TEST(DateTimeText, MillisecondsFollowAColon)
{
    EXPECT_EQ(DateTime(1394028429, 5).ToISO8601_w_MS(true), "2014-03-05T14:07:09:005Z");
    EXPECT_EQ(DateTime(1394028429, 45).getISO8601_milliseconds(), ":045");
    EXPECT_EQ(DateTime(1394028429, 999).ToISO8601(true), "2014-03-05T14:07:09Z");
}

TEST(DateTimeText, ReaderTable)
{
    struct Case {
        char const* text;
        bool ok;
        int64_t seconds;
        uint32_t ms;
    };
    Case const cases[] = {
        { "2014-03-05T14:07:09:045+01:00", true, 1394024829, 45 },
        { "2014-03-05T14:07:09.5Z", true, 1394028429, 0 },
        { "2014-03-05T14:07", true, 1394028420, 0 },
        { "2014-03-05T14:07:09-03:30", true, 1394028429 + 3 * 3600 + 30 * 60, 0 },
        { "2014-03-05T14:07:09Z", true, 1394028429, 0 },
        { "2014-03-05T14:07:09", true, 1394028429, 0 },
        { "2014-03-05 14:07:09", false, 0, 0 },
        { "2014-03-05T14:07:09+0100", false, 0, 0 },
        { "2014-03T14:07:09Z", false, 0, 0 },
        { "2014-03-05T14Z", false, 0, 0 },
        { "2014-03-05T14:07:09:1500Z", false, 0, 0 },
        { "2014-03-05T14:07:1e30Z", false, 0, 0 },
        { "2014-03-05T14:07:nanZ", false, 0, 0 },
        { "2030777777-01-02T03:04:05Z", false, 0, 0 },
        { "-2030777777-01-02T03:04:05Z", false, 0, 0 },
        { "36000-01-01T00:00:00Z", true, 1073883052800, 0 },
        { "", false, 0, 0 },
    };
    for (Case const& c : cases) {
        bool ok = !c.ok;
        DateTime value = DateTime::FromISO8601(c.text, ok, true);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(value.seconds(), c.seconds) << c.text;
        EXPECT_EQ(value.milliseconds(), c.ms) << c.text;
    }
}

TEST(DateTimeValue, PosixMillisecondsAndEquality)
{
    DateTime value = DateTime::FromPosixValueMs(1234567);
    EXPECT_EQ(value.seconds(), 1234);
    EXPECT_EQ(value.milliseconds(), 567u);
    DateTime before1970 = DateTime::FromPosixValueMs(-1);
    EXPECT_EQ(before1970.seconds(), -1);
    EXPECT_EQ(before1970.milliseconds(), 999u);
    EXPECT_EQ(before1970.toPosixValueMs(), -1);
    EXPECT_TRUE(DateTime(1, 500) == DateTime::FromPosixValueMs(1500));
    EXPECT_FALSE(DateTime(1, 500) == DateTime(1, 501));

    DateTime now = DateTime::Current();
    EXPECT_LE(std::llabs(now.seconds() - static_cast<int64_t>(::time(nullptr))), 1);
    EXPECT_LT(now.milliseconds(), 1000u);
    EXPECT_LE(hx::time::getProcessStartTime(), now.seconds());
}

TEST(DateTimeValue, ValidTimeValues)
{
    tm base {};
    base.tm_mday = 1;
    EXPECT_TRUE(hx::time::IsValidTimeValue(base));
    struct Case {
        int tm::*field;
        int value;
        bool valid;
    };
    Case const cases[] = {
        { &tm::tm_mday, 0, false },
        { &tm::tm_mday, 31, true },
        { &tm::tm_mday, 32, false },
        { &tm::tm_sec, 59, true },
        { &tm::tm_sec, 60, false },
        { &tm::tm_min, -1, false },
        { &tm::tm_hour, 23, true },
        { &tm::tm_hour, 24, false },
        { &tm::tm_mon, 11, true },
        { &tm::tm_mon, 12, false },
        { &tm::tm_wday, 7, false },
        { &tm::tm_yday, 365, true },
        { &tm::tm_yday, 366, false },
    };
    for (Case const& c : cases) {
        tm value = base;
        value.*c.field = c.value;
        EXPECT_EQ(hx::time::IsValidTimeValue(value), c.valid) << c.value;
    }
}
