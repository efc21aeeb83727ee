// hx::time::DateTime: a wall-clock point in time (POSIX seconds and milliseconds) with the
// system's ISO 8601 text forms, e.g. 2014-03-05T14:07:09+01:00, 2014-03-05T13:07:09Z and, with
// milliseconds after a colon, 2014-03-05T14:07:09:045+01:00. Local forms use the offset that
// holds at the date itself. A plain value; any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace hx::time {

class DateTime {
public:
    DateTime() = default;
    DateTime(int64_t seconds, uint32_t milliseconds)
        : mSeconds(seconds)
        , mMilliseconds(milliseconds)
    {
    }

    static DateTime Current();
    // Milliseconds since 1970; the milliseconds field stays within 0-999 for dates before 1970 too.
    static DateTime FromPosixValueMs(int64_t ms);
    // Accepts what the writers produce, a time without seconds and a fraction after a point
    // (dropped); `ok` tells whether the text was read. A refused text gives 0 s and 0 ms.
    static DateTime FromISO8601(std::string const& text, bool& ok, bool report);

    void ToTMStruct(tm& out, bool utc) const;
    std::string ToSimpleDateString(bool utc) const;
    std::string getISO8601_time(bool utc) const;
    std::string getISO8601_milliseconds() const;
    std::string getISO8601_timezone(bool utc) const;
    std::string ToISO8601(bool utc) const;
    std::string ToISO8601_w_MS(bool utc) const;

    int64_t seconds() const { return mSeconds; }
    uint32_t milliseconds() const { return mMilliseconds; }
    int64_t toPosixValueMs() const { return mSeconds * 1000 + mMilliseconds; }

    bool operator==(DateTime const& other) const { return toPosixValueMs() == other.toPosixValueMs(); }

private:
    // Offset used by the text forms: 0 in UTC, else the local offset at this date.
    int64_t offset(bool utc) const;
    tm brokenDown(bool utc) const;

    int64_t mSeconds = 0;
    uint32_t mMilliseconds = 0;
};

} // namespace hx::time
