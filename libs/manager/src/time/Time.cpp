#include "time/Time.h"

#include <chrono>

namespace hx::time {

namespace {

int64_t gProcessStartTime = static_cast<int64_t>(::time(nullptr));

} // namespace

uint64_t time_qs()
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point now = Clock::now();
    // The first caller's reading is the origin, so the first result is 0.
    static Clock::time_point const origin = now;
    if (now <= origin) {
        return 0; // a concurrent first call that read the clock just before the origin
    }
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now - origin).count());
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
