#include "time/Time.h"

#include <chrono>

namespace hx::time {

namespace {

int64_t gProcessStartTime = static_cast<int64_t>(::time(nullptr));

} // namespace

uint64_t time_qs()
{
    // The monotonic clock counts from the system's start, long before any reading we take, so a
    // reading is never 0: the timers and watches keep 0 for "not set".
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

uint64_t time_ms()
{
    return time_qs() / 1000;
}

int64_t gettimezoneoffset(int64_t posixSeconds)
{
    time_t t = static_cast<time_t>(posixSeconds);
    tm local {};
    localtime_r(&t, &local);
    return static_cast<int64_t>(local.tm_gmtoff);
}

int64_t gettimezoneoffset()
{
    return gettimezoneoffset(static_cast<int64_t>(::time(nullptr)));
}

bool IsValidTimeValue(tm const& value)
{
    return static_cast<unsigned>(value.tm_sec) <= 59 && static_cast<unsigned>(value.tm_min) <= 59
        && static_cast<unsigned>(value.tm_hour) <= 23 && value.tm_mday >= 1 && value.tm_mday <= 31
        && static_cast<unsigned>(value.tm_mon) <= 11 && static_cast<unsigned>(value.tm_wday) <= 6
        && static_cast<unsigned>(value.tm_yday) < 366;
}

int64_t& getProcessStartTime()
{
    return gProcessStartTime;
}

} // namespace hx::time
