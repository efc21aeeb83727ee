// application::dm::DateTime: the point in time that domain objects, the settings store and the
// server's key-value store pass around, with milliseconds. Its wire text is always UTC with a colon
// before the milliseconds (2014-03-07T08:05:03:123Z); a text that does not read gives the empty
// value (0 s, 0 ms), never an error. The display texts show UTC or the machine's local time.
// Every comparison and every sum works on the total milliseconds (seconds x 1000 + milliseconds).
// A plain value without a lock; one thread at a time.
#pragma once

#include "time/DateTime.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace sl {
class Message;
} // namespace sl

namespace application::dm {

class DateTime : public hx::time::DateTime {
public:
    DateTime() = default;
    DateTime(int64_t seconds, uint32_t milliseconds)
        : hx::time::DateTime(seconds, milliseconds)
    {
    }
    explicit DateTime(hx::time::DateTime const& value)
        : hx::time::DateTime(value)
    {
    }

    static DateTime Current();

    // One string, the wire text.
    virtual void serialize(sl::Message& message) const;
    // One string, read as the parser gives it: milliseconds above 999 stay as written.
    virtual void deserialize(sl::Message& message);

    std::string toISO8601_w_MS() const;
    // As deserialize, then milliseconds above 999 carried into the seconds.
    static DateTime fromISO8601(std::string const& text);

    int64_t totalMs() const { return toPosixValueMs(); }
    bool operator<(DateTime const& other) const { return totalMs() < other.totalMs(); }
    bool operator>(DateTime const& other) const { return totalMs() > other.totalMs(); }
    bool operator<=(DateTime const& other) const { return totalMs() <= other.totalMs(); }
    bool operator==(DateTime const& other) const { return totalMs() == other.totalMs(); }
    bool operator!=(DateTime const& other) const { return totalMs() != other.totalMs(); }

    // Hour and minute in the machine's local time.
    int h() const;
    int m() const;

    // Display texts; `utc` false shows local time (UTC plus the machine's offset), milliseconds
    // are dropped: "8:05", "8:05:03", "2014-03-07T08:05:03", "080503".
    std::string ToSimpleTimeString(bool utc) const;
    std::string ToSimpleTimeString_wSec(bool utc) const;
    std::string toSessionLogFormat(bool utc) const;
    std::string toCompactTimeFormat(bool utc) const;

    // This value's seconds minus the other's; milliseconds are ignored.
    int64_t differenceInSeconds(DateTime const& other) const;
    // Moves the value by a signed number of milliseconds; a total below 0 keeps the milliseconds
    // within 0-999 (the seconds go below 0 instead).
    DateTime& addMs(long ms);
    DateTime& substractMs(long ms);

    bool empty() const { return totalMs() == 0; }

    // Hours, minutes and seconds, each at least two digits: 3725 is "01:02:05".
    static std::string formatElapsedSeconds(unsigned seconds);

private:
    tm displayFields(bool utc) const;
};

} // namespace application::dm
