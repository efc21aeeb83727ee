#include "time/DateTime.h"

#include "FullLog.h"
#include "time/Time.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/time.h>

namespace hx::time {

namespace {

// sscanf with a pattern that must consume the whole text; answers the number of fields read.
template <class... Fields> bool scanWhole(std::string const& text, char const* pattern, int expected, Fields*... fields)
{
    std::string withEnd = std::string(pattern) + "%n";
    int consumed = -1;
    int read = std::sscanf(text.c_str(), withEnd.c_str(), fields..., &consumed);
    return read == expected && consumed == static_cast<int>(text.size());
}

// About 34,800 years either side of 1970: every date a text names, far from where milliseconds and
// their sums overflow.
constexpr int64_t cMaxTextSeconds = int64_t(1) << 40;

DateTime refuse(bool& ok, bool report, std::string const& text)
{
    ok = false;
    if (report) {
        HX_LOG(LogWarning) << "not an ISO 8601 date-time: \"" << text << "\"" << std::endl;
    }
    return DateTime();
}

} // namespace

DateTime DateTime::Current()
{
    timeval now {};
    gettimeofday(&now, nullptr);
    return DateTime(now.tv_sec, static_cast<uint32_t>(now.tv_usec / 1000));
}

DateTime DateTime::FromPosixValueMs(int64_t ms)
{
    int64_t seconds = ms / 1000;
    int64_t rest = ms % 1000;
    if (rest < 0) {
        seconds -= 1;
        rest += 1000;
    }
    return DateTime(seconds, static_cast<uint32_t>(rest));
}

int64_t DateTime::offset(bool utc) const
{
    return utc ? 0 : gettimezoneoffset(mSeconds);
}

tm DateTime::brokenDown(bool utc) const
{
    time_t shifted = static_cast<time_t>(mSeconds + offset(utc));
    tm out {};
    gmtime_r(&shifted, &out);
    return out;
}

void DateTime::ToTMStruct(tm& out, bool utc) const
{
    time_t t = static_cast<time_t>(mSeconds);
    if (utc) {
        gmtime_r(&t, &out);
    } else {
        localtime_r(&t, &out);
    }
}

std::string DateTime::ToSimpleDateString(bool utc) const
{
    tm t = brokenDown(utc);
    char text[48];
    std::snprintf(text, sizeof text, "%d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return text;
}

std::string DateTime::getISO8601_time(bool utc) const
{
    tm t = brokenDown(utc);
    char text[64];
    std::snprintf(text, sizeof text, "%d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
        t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string DateTime::getISO8601_milliseconds() const
{
    char text[16];
    std::snprintf(text, sizeof text, ":%03u", mMilliseconds);
    return text;
}

std::string DateTime::getISO8601_timezone(bool utc) const
{
    int64_t zone = offset(utc);
    if (zone == 0) {
        return "Z";
    }
    char sign = zone < 0 ? '-' : '+';
    if (zone < 0) {
        zone = -zone;
    }
    char text[16];
    std::snprintf(
        text, sizeof text, "%c%02d:%02d", sign, static_cast<int>(zone / 3600), static_cast<int>((zone % 3600) / 60));
    return text;
}

std::string DateTime::ToISO8601(bool utc) const
{
    return getISO8601_time(utc) + getISO8601_timezone(utc);
}

std::string DateTime::ToISO8601_w_MS(bool utc) const
{
    return getISO8601_time(utc) + getISO8601_milliseconds() + getISO8601_timezone(utc);
}

DateTime DateTime::FromISO8601(std::string const& text, bool& ok, bool report)
{
    ok = true;
    std::string line = text.substr(0, text.find('\n'));
    size_t t = line.find('T');
    if (t == std::string::npos) {
        return refuse(ok, report, text);
    }
    std::string datePart = line.substr(0, std::min<size_t>(t, 31));
    std::string timePart = line.substr(t + 1, 31);

    tm fields {};
    if (std::sscanf(datePart.c_str(), "%d-%d-%d", &fields.tm_year, &fields.tm_mon, &fields.tm_mday) != 3) {
        return refuse(ok, report, text);
    }
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;

    size_t sign = timePart.find('+');
    if (sign == std::string::npos) {
        sign = timePart.find('-');
    }
    if (sign == std::string::npos) {
        sign = timePart.find('Z');
    }
    std::string clock = timePart.substr(0, sign);

    // A fraction after a point is read and dropped; milliseconds come from the fourth number only.
    float seconds = 0;
    int milliseconds = 0;
    bool read = scanWhole(clock, "%d:%d:%f:%d", 4, &fields.tm_hour, &fields.tm_min, &seconds, &milliseconds);
    if (!read) {
        seconds = 0;
        milliseconds = 0;
        read = scanWhole(clock, "%d:%d:%f", 3, &fields.tm_hour, &fields.tm_min, &seconds);
    }
    if (!read) {
        seconds = 0;
        read = scanWhole(clock, "%d:%d", 2, &fields.tm_hour, &fields.tm_min);
    }
    // Seconds beyond what an int holds (or not a number at all) have no conversion: refused.
    bool const secondsFit = seconds > -2147483648.0f && seconds < 2147483648.0f;
    if (!read || !secondsFit || milliseconds < 0 || milliseconds > 999) {
        return refuse(ok, report, text);
    }
    fields.tm_sec = static_cast<int>(seconds);

    int zoneHours = 0;
    int zoneMinutes = 0;
    if (sign != std::string::npos && timePart[sign] != 'Z') {
        // A zone is hours and minutes of a clock; larger numbers would overflow the offset.
        if (!scanWhole(timePart.substr(sign + 1), "%d:%d", 2, &zoneHours, &zoneMinutes) || zoneHours < 0
            || zoneHours > 99 || zoneMinutes < 0 || zoneMinutes > 59) {
            return refuse(ok, report, text);
        }
        if (timePart[sign] == '-') {
            zoneHours = -zoneHours;
            zoneMinutes = -zoneMinutes;
        }
    }
    int64_t posix = static_cast<int64_t>(timegm(&fields)) - (zoneHours * 3600 + zoneMinutes * 60);
    // A year of ten digits reads, but its milliseconds would not fit the value's arithmetic.
    if (posix < -cMaxTextSeconds || posix > cMaxTextSeconds) {
        return refuse(ok, report, text);
    }
    return DateTime(posix, static_cast<uint32_t>(milliseconds));
}

} // namespace hx::time
