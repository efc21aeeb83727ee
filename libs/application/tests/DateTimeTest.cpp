#include "ScopedZone.h"

#include "domainmodel/DateTime.h"
#include "hx_test/MessageForms.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>

using application::dm::DateTime;
using application::test::ScopedZone;

namespace {

// 2014-03-07T08:05:03Z
constexpr int64_t cMorning = 1394179503;

// Reads `text` the way a peer's value is read: one string through the message interface.
DateTime deserialized(bool xml, std::string const& text)
{
    std::string const written = hx::test::writtenText(xml, [&](sl::Message& message) { message.WriteString(text); });
    auto reader = hx::test::readerOf(xml, written);
    DateTime value(77, 7);
    value.deserialize(*reader);
    return value;
}

} // namespace

TEST(DmDateTime, WireTextIsUtcWithColonBeforeMilliseconds)
{
    struct Case {
        int64_t seconds;
        uint32_t ms;
        char const* text;
    };
    Case const cases[] = {
        { 0, 0, "1970-01-01T00:00:00:000Z" },
        { cMorning, 123, "2014-03-07T08:05:03:123Z" },
        { cMorning, 5, "2014-03-07T08:05:03:005Z" },
        { cMorning + 16 * 3600 - 1, 999, "2014-03-08T00:05:02:999Z" },
        { 253402300799, 0, "9999-12-31T23:59:59:000Z" },
    };
    // A zone far from UTC shows that the wire text never depends on the machine's zone.
    ScopedZone zone("Asia/Kolkata");
    for (Case const& c : cases) {
        DateTime const value(c.seconds, c.ms);
        EXPECT_EQ(value.toISO8601_w_MS(), c.text);
        for (bool xml : { false, true }) {
            std::string const written
                = hx::test::writtenText(xml, [&](sl::Message& message) { value.serialize(message); });
            auto reader = hx::test::readerOf(xml, written);
            std::string text;
            reader->ReadString(text);
            EXPECT_EQ(text, c.text) << (xml ? "XML" : "JSON");
            EXPECT_EQ(deserialized(xml, text), value) << text;
        }
    }
    EXPECT_TRUE(DateTime(0, 0).empty());
    EXPECT_FALSE(DateTime(0, 1).empty());
    EXPECT_FALSE(DateTime(-1, 0).empty());
}

TEST(DmDateTime, ReadingTable)
{
    struct Case {
        char const* text;
        int64_t seconds; // as deserialize stores it
        uint32_t ms;
        int64_t normalisedSeconds; // as fromISO8601 gives it
        uint32_t normalisedMs;
    };
    Case const cases[] = {
        { "2014-03-07T08:05:03:123Z", cMorning, 123, cMorning, 123 },
        { "2014-03-07T09:05:03:123+01:00", cMorning, 123, cMorning, 123 },
        { "2014-03-07T04:35:03:123-03:30", cMorning, 123, cMorning, 123 },
        { "2014-03-07T08:05:03.123Z", cMorning, 0, cMorning, 0 },
        { "2014-03-07T08:05Z", cMorning - 3, 0, cMorning - 3, 0 },
        { "2014-03-07T08:05:03", cMorning, 0, cMorning, 0 },
        { "2014-03-07T08:05:03:1500Z", cMorning, 1500, cMorning + 1, 500 },
        { "2014-03-07T09:05:03:1500+01:00", cMorning, 1500, cMorning + 1, 500 },
        { "2014-03-07T08:05:03:4294967295Z", cMorning, 4294967295u, cMorning + 4294967, 295 },
        { "1969-12-31T23:59:59:1500Z", -1, 1500, 0, 500 },
        // Refused: no "T", another date form, an offset without a colon, negative or unreadable
        // milliseconds, a year whose milliseconds would overflow.
        { "2014-03-07", 0, 0, 0, 0 },
        { "07.03.2014", 0, 0, 0, 0 },
        { "2014-03-07 08:05:03:123Z", 0, 0, 0, 0 },
        { "2014-03-07T09:05:03:123+0100", 0, 0, 0, 0 },
        { "2014-03-07T09:05:03:1500+0100", 0, 0, 0, 0 },
        { "2014-03-07T08:05:03:-5+01:00", 0, 0, 0, 0 },
        { "2014-03-07T08:05:03:15x0Z", 0, 0, 0, 0 },
        { "2014-03-07T08:05:x:1500Z", 0, 0, 0, 0 },
        { "2147483647-01-01T00:00:00Z", 0, 0, 0, 0 },
        { "", 0, 0, 0, 0 },
    };
    for (Case const& c : cases) {
        for (bool xml : { false, true }) {
            DateTime const read = deserialized(xml, c.text);
            EXPECT_EQ(read.seconds(), c.seconds) << c.text;
            EXPECT_EQ(read.milliseconds(), c.ms) << c.text;
        }
        DateTime const normalised = DateTime::fromISO8601(c.text);
        EXPECT_EQ(normalised.seconds(), c.normalisedSeconds) << c.text;
        EXPECT_EQ(normalised.milliseconds(), c.normalisedMs) << c.text;
    }
}

TEST(DmDateTime, ComparesTotalMilliseconds)
{
    DateTime const a(10, 200);
    DateTime const b(10, 201);
    DateTime const c(9, 1201); // the same instant as b, written with a carry
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(b <= c);
    EXPECT_FALSE(b <= a);
    EXPECT_TRUE(b == c);
    EXPECT_FALSE(b != c);
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(c < b);
    EXPECT_FALSE(c > b);
    EXPECT_TRUE(DateTime(0, 1000) == DateTime(1, 0));
    EXPECT_FALSE(DateTime(0, 1000).empty());
}

TEST(DmDateTime, MillisecondArithmetic)
{
    struct Case {
        int64_t seconds;
        uint32_t ms;
        long add; // negative: substractMs of its magnitude
        bool subtract;
        int64_t wantSeconds;
        uint32_t wantMs;
    };
    Case const cases[] = {
        { 10, 0, -1, false, 9, 999 },
        { 10, 200, 1500, true, 8, 700 },
        { 10, 200, 800, false, 11, 0 },
        { 10, 200, -1500, true, 11, 700 },
        { 0, 0, 0, false, 0, 0 },
        { 9, 1201, 0, false, 10, 201 },
        { 0, 500, 1000, true, -1, 500 },
    };
    for (Case const& c : cases) {
        DateTime value(c.seconds, c.ms);
        DateTime& returned = c.subtract ? value.substractMs(c.add) : value.addMs(c.add);
        EXPECT_EQ(&returned, &value);
        EXPECT_EQ(value.seconds(), c.wantSeconds) << c.seconds << "." << c.ms << " " << c.add;
        EXPECT_EQ(value.milliseconds(), c.wantMs) << c.seconds << "." << c.ms << " " << c.add;
    }
    EXPECT_EQ(DateTime(100, 999).differenceInSeconds(DateTime(40, 0)), 60);
    EXPECT_EQ(DateTime(40, 0).differenceInSeconds(DateTime(100, 999)), -60);
}

TEST(DmDateTime, ElapsedSeconds)
{
    struct Case {
        unsigned seconds;
        char const* text;
    };
    Case const cases[] = {
        { 0, "00:00:00" },
        { 59, "00:00:59" },
        { 60, "00:01:00" },
        { 3725, "01:02:05" },
        { 359999, "99:59:59" },
        { 360000, "100:00:00" },
        { 4294967295u, "1193046:28:15" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(DateTime::formatElapsedSeconds(c.seconds), c.text);
}

TEST(DmDateTime, DisplayTextsInUtc)
{
    struct Case {
        int64_t seconds;
        char const* simple;
        char const* withSeconds;
        char const* sessionLog;
        char const* compact;
    };
    Case const cases[] = {
        { cMorning, "8:05", "8:05:03", "2014-03-07T08:05:03", "080503" },
        { cMorning + 15 * 3600 + 54 * 60 + 56, "23:59", "23:59:59", "2014-03-07T23:59:59", "235959" },
        { 0, "0:00", "0:00:00", "1970-01-01T00:00:00", "000000" },
    };
    ScopedZone zone("Asia/Kolkata");
    for (Case const& c : cases) {
        DateTime const value(c.seconds, 999);
        EXPECT_EQ(value.ToSimpleTimeString(true), c.simple);
        EXPECT_EQ(value.ToSimpleTimeString_wSec(true), c.withSeconds);
        EXPECT_EQ(value.toSessionLogFormat(true), c.sessionLog);
        EXPECT_EQ(value.toCompactTimeFormat(true), c.compact);
    }
}

// The local texts must say what the system's own date program says for the same instant, in a zone
// whose offset has half an hour in it.
TEST(DmDateTime, LocalDisplayTextsMatchTheDateProgram)
{
    ScopedZone zone("Asia/Kolkata");
    for (int64_t seconds : { cMorning, int64_t { 0 }, cMorning + 15 * 3600 + 54 * 60 + 56, int64_t { 1781234567 } }) {
        DateTime const value(seconds, 456);
        auto date = [&](char const* form) {
            hx::test::ToolResult const result
                = hx::test::runTool({ "date", "-d", std::string(1, '@').append(std::to_string(seconds)), form });
            EXPECT_EQ(result.status, 0) << form;
            return result.out.substr(0, result.out.find('\n'));
        };
        EXPECT_EQ(value.ToSimpleTimeString(false), date("+%-H:%M")) << seconds;
        EXPECT_EQ(value.ToSimpleTimeString_wSec(false), date("+%-H:%M:%S")) << seconds;
        EXPECT_EQ(value.toSessionLogFormat(false), date("+%Y-%m-%dT%H:%M:%S")) << seconds;
        EXPECT_EQ(value.toCompactTimeFormat(false), date("+%H%M%S")) << seconds;
        EXPECT_EQ(std::to_string(value.h()), date("+%-H")) << seconds;
        EXPECT_EQ(std::to_string(value.m()), date("+%-M")) << seconds;
        EXPECT_NE(value.ToSimpleTimeString(false), value.ToSimpleTimeString(true)) << seconds;
    }
}

TEST(DmDateTime, CurrentIsTheWallClock)
{
    hx::time::DateTime const before = hx::time::DateTime::Current();
    DateTime const now = DateTime::Current();
    hx::time::DateTime const after = hx::time::DateTime::Current();
    EXPECT_LE(before.toPosixValueMs(), now.totalMs());
    EXPECT_LE(now.totalMs(), after.toPosixValueMs());
    EXPECT_LT(now.milliseconds(), 1000u);
}
