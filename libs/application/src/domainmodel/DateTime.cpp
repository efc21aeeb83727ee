#include "domainmodel/DateTime.h"

#include "presentation/Message.h"
#include "time/Time.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

namespace application::dm {

namespace {

// Seconds beyond this would overflow the total milliseconds that every comparison works on.
constexpr int64_t cMaxSeconds = (std::numeric_limits<int64_t>::max() - std::numeric_limits<uint32_t>::max()) / 1000;

// The foundation's reader refuses milliseconds above 999, but a peer's wire text keeps whatever
// it wrote there ("08:05:03:1500Z"). Such a text is read again with the milliseconds cut off, and
// they are taken as written; everything else about the text is the foundation's to judge.
hx::time::DateTime readWithLargeMilliseconds(std::string const& text)
{
    std::string const line = text.substr(0, text.find('\n'));
    size_t const t = line.find('T');
    if (t == std::string::npos)
        return {};
    std::string const timePart = line.substr(t + 1, 31);
    size_t zone = timePart.find('+');
    if (zone == std::string::npos)
        zone = timePart.find('-');
    if (zone == std::string::npos)
        zone = timePart.find('Z');
    std::string const clock = timePart.substr(0, zone);
    size_t const lastColon = clock.rfind(':');
    if (lastColon == std::string::npos || std::count(clock.begin(), clock.end(), ':') != 3)
        return {};

    uint32_t milliseconds = 0;
    char const* first = clock.data() + lastColon + 1;
    char const* last = clock.data() + clock.size();
    auto const [end, error] = std::from_chars(first, last, milliseconds);
    if (first == last || error != std::errc() || end != last)
        return {};

    std::string const shortened = line.substr(0, t + 1) + clock.substr(0, lastColon)
        + (zone == std::string::npos ? std::string() : timePart.substr(zone));
    bool ok = false;
    hx::time::DateTime const value = hx::time::DateTime::FromISO8601(shortened, ok, false);
    return ok ? hx::time::DateTime(value.seconds(), milliseconds) : hx::time::DateTime();
}

hx::time::DateTime readWireText(std::string const& text)
{
    bool ok = false;
    hx::time::DateTime value = hx::time::DateTime::FromISO8601(text, ok, false);
    if (!ok)
        value = readWithLargeMilliseconds(text);
    if (value.seconds() > cMaxSeconds || value.seconds() < -cMaxSeconds)
        return {};
    return value;
}

std::string dateTimeText(char const* pattern, auto... fields)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, fields...);
    return text;
}

} // namespace

DateTime DateTime::Current()
{
    return DateTime(hx::time::DateTime::Current());
}

void DateTime::serialize(sl::Message& message) const
{
    message.WriteString(toISO8601_w_MS());
}

void DateTime::deserialize(sl::Message& message)
{
    std::string text;
    message.ReadString(text);
    hx::time::DateTime::operator=(readWireText(text));
}

std::string DateTime::toISO8601_w_MS() const
{
    return ToISO8601_w_MS(true);
}

DateTime DateTime::fromISO8601(std::string const& text)
{
    return DateTime(FromPosixValueMs(readWireText(text).toPosixValueMs()));
}

int DateTime::h() const
{
    tm fields {};
    ToTMStruct(fields, false);
    return fields.tm_hour;
}

int DateTime::m() const
{
    tm fields {};
    ToTMStruct(fields, false);
    return fields.tm_min;
}

tm DateTime::displayFields(bool utc) const
{
    time_t const shifted = static_cast<time_t>(seconds() + (utc ? 0 : hx::time::gettimezoneoffset()));
    tm fields {};
    gmtime_r(&shifted, &fields);
    return fields;
}

std::string DateTime::ToSimpleTimeString(bool utc) const
{
    tm const t = displayFields(utc);
    return dateTimeText("%d:%02d", t.tm_hour, t.tm_min);
}

std::string DateTime::ToSimpleTimeString_wSec(bool utc) const
{
    tm const t = displayFields(utc);
    return dateTimeText("%d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
}

std::string DateTime::toSessionLogFormat(bool utc) const
{
    tm const t = displayFields(utc);
    return dateTimeText(
        "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

std::string DateTime::toCompactTimeFormat(bool utc) const
{
    tm const t = displayFields(utc);
    return dateTimeText("%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
}

int64_t DateTime::differenceInSeconds(DateTime const& other) const
{
    return seconds() - other.seconds();
}

DateTime& DateTime::addMs(long ms)
{
    hx::time::DateTime::operator=(FromPosixValueMs(totalMs() + ms));
    return *this;
}

DateTime& DateTime::substractMs(long ms)
{
    hx::time::DateTime::operator=(FromPosixValueMs(totalMs() - ms));
    return *this;
}

std::string DateTime::formatElapsedSeconds(unsigned seconds)
{
    return dateTimeText("%02u:%02u:%02u", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

} // namespace application::dm
