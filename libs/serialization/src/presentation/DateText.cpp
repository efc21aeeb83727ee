#include "presentation/DateText.h"

#include "time/Time.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sl {

std::string dateTimeText(tm const& value)
{
    tm fields = value;
    fields.tm_isdst = -1;
    time_t seconds = mktime(&fields);
    if (seconds < 0)
        seconds = 0;
    tm local {};
    localtime_r(&seconds, &local);
    char text[80];
    int length = std::snprintf(text, sizeof text, "%d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // The offset in force at that instant, so texts on either side of a daylight-saving change agree.
    long offset = static_cast<long>(hx::time::gettimezoneoffset(seconds));
    if (offset == 0) {
        std::snprintf(text + length, sizeof text - length, "Z");
    } else {
        long magnitude = offset < 0 ? -offset : offset;
        std::snprintf(text + length, sizeof text - length, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600,
            magnitude % 3600 / 60);
    }
    return text;
}

namespace {

// Reads like a stream of numbers: once a read fails, every later read fails too.
class Scanner {
public:
    explicit Scanner(char const* text)
        : mAt(text)
    {
    }

    void number(int& out)
    {
        if (mFailed)
            return;
        while (std::isspace(static_cast<unsigned char>(*mAt)))
            ++mAt;
        char* end = nullptr;
        long value = std::strtol(mAt, &end, 10);
        if (end == mAt) {
            mFailed = true;
            return;
        }
        out = static_cast<int>(value);
        mAt = end;
    }

    // Passes the next `c` within 30 characters, else stops after them.
    void skipPast(char c)
    {
        if (mFailed)
            return;
        for (int i = 0; i < 30 && *mAt; ++i)
            if (*mAt++ == c)
                return;
    }

    bool character(char& out)
    {
        if (mFailed)
            return false;
        while (std::isspace(static_cast<unsigned char>(*mAt)))
            ++mAt;
        if (!*mAt) {
            mFailed = true;
            return false;
        }
        out = *mAt++;
        return true;
    }

private:
    char const* mAt;
    bool mFailed = false;
};

} // namespace

void dateTimeFromText(char const* text, tm& value)
{
    value = tm {};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, zoneHours = 0, zoneMinutes = 0;
    Scanner scan(text);
    scan.number(year);
    scan.skipPast('-');
    scan.number(month);
    scan.skipPast('-');
    scan.number(day);
    scan.skipPast('T');
    scan.number(hour);
    scan.skipPast(':');
    scan.number(minute);
    scan.skipPast(':');
    scan.number(second);
    char designator = 0;
    if (scan.character(designator)) {
        scan.number(zoneHours);
        scan.skipPast(':');
        scan.number(zoneMinutes);
    }
    value.tm_year = year - 1900;
    value.tm_mon = month - 1;
    value.tm_mday = day;
    value.tm_hour = hour;
    value.tm_min = minute;
    value.tm_sec = second;
    value.tm_isdst = -1;
    long zone = long(zoneHours) * 3600 + long(zoneMinutes) * 60;
    if (designator == '-')
        zone = -zone;
    time_t local = mktime(&value);
    time_t seconds = local - zone + static_cast<time_t>(hx::time::gettimezoneoffset(local));
    if (seconds < 0)
        seconds = 0;
    localtime_r(&seconds, &value);
}

} // namespace sl
