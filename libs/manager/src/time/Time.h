// The time base of the system.
// time_qs/time_ms: a monotonic clock in microseconds ("qs") or milliseconds since the system
// started; it never runs backwards, ignores changes of the wall clock, keeps counting through
// stalls and never reads 0 (0 is free to mean "not set").
// gettimezoneoffset: the local offset east of UTC, for now or for a given date (daylight saving
// is followed date by date). Every function may run on any thread.
#pragma once

#include <cstdint>
#include <ctime>

namespace hx::time {

uint64_t time_qs();
uint64_t time_ms();

// Local time minus UTC in seconds, now.
int64_t gettimezoneoffset();
// Local time minus UTC in seconds at the given POSIX time.
int64_t gettimezoneoffset(int64_t posixSeconds);

// Seconds 0-59, minutes 0-59, hours 0-23, day 1-31, month 0-11, weekday 0-6, day of year < 366.
bool IsValidTimeValue(tm const& value);

// POSIX seconds at process start.
int64_t& getProcessStartTime();

} // namespace hx::time
