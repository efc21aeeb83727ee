#include "time/TimeOutTimer.h"

#include "basic_service.h"
#include "time/LayerTimer.h"
#include "time/Time.h"

#include <algorithm>
#include <cstdio>

namespace hx::time {

threading::CreateLockableType<std::multimap<unsigned long, TimeOutTimer::TimeOutInfo>> TimeOutTimer::gTimeOutList;
uint32_t TimeOutTimer::mHandle = LayerTimer::INVALID_HANDLE;
long TimeOutTimer::mNextId = 1;

namespace {
unsigned gRegistrations = 0; // under the list's lock
} // namespace

long TimeOutTimer::start(int delayMs, std::function<void()> const& function, std::string const& name)
{
    long id;
    {
        threading::ScopedLock guard(gTimeOutList);
        id = mNextId++;
        // A negative delay is due at once, not in the far future.
        unsigned long const due = static_cast<unsigned long>(std::max<int64_t>(int64_t(time_ms()) + delayMs, 0));
        auto const added = gTimeOutList.emplace(due, TimeOutInfo { id, name, function });
        // A registered entry sleeps until the earliest time-out: this one may come before it.
        if (added == gTimeOutList.begin())
            planWake();
    }
    tryAddTimer();
    return id;
}

bool TimeOutTimer::stop(long id)
{
    bool removed = false;
    {
        threading::ScopedLock guard(gTimeOutList);
        for (auto it = gTimeOutList.begin(); it != gTimeOutList.end(); ++it) {
            if (it->second.id == id) {
                gTimeOutList.erase(it);
                removed = true;
                break;
            }
        }
    }
    tryRemoveTimer();
    return removed;
}

void TimeOutTimer::tryAddTimer()
{
    threading::ScopedLock guard(gTimeOutList);
    if (gTimeOutList.empty() || mHandle != LayerTimer::INVALID_HANDLE)
        return;
    char name[512];
    std::snprintf(name, size_t(basic_service::set_final_char(name, sizeof name)),
        "TimeOutTimer, (see hx::time::TimeOutTimer::gTimeOutList in debugger), instance %i", int(++gRegistrations));
    // Registered with the earliest due time as its hint: nothing wakes the layer timer before it.
    mHandle = LayerTimer::get().SetTimer(LayerTimer::QP_NORMAL, 0, &TimeOutTimer::timeOutCallback, nullptr, 1, nullptr,
        name, std::max<uint64_t>(uint64_t(gTimeOutList.begin()->first) * 1000, 1));
}

void TimeOutTimer::tryRemoveTimer()
{
    uint32_t handle = LayerTimer::INVALID_HANDLE;
    {
        threading::ScopedLock guard(gTimeOutList);
        if (!gTimeOutList.empty() || mHandle == LayerTimer::INVALID_HANDLE)
            return;
        handle = mHandle;
        mHandle = LayerTimer::INVALID_HANDLE;
    }
    // Killed outside the list's lock: the callback may be waiting for that lock right now, and a
    // kill from another thread waits until a running call has ended.
    LayerTimer::get().KillTimer(handle);
}

void TimeOutTimer::timeOutCallback(void*, unsigned long const&)
{
    threading::ScopedLock guard(gTimeOutList);
    while (!gTimeOutList.empty() && gTimeOutList.begin()->first <= time_ms()) {
        TimeOutInfo const due = gTimeOutList.begin()->second;
        gTimeOutList.erase(gTimeOutList.begin());
        due.function();
    }
    planWake();
    tryRemoveTimer();
}

void TimeOutTimer::planWake()
{
    threading::ScopedLock guard(gTimeOutList);
    if (gTimeOutList.empty() || mHandle == LayerTimer::INVALID_HANDLE)
        return;
    // Its calls before the earliest due time would find nothing to do.
    if (LayerTimer* const timer = LayerTimer::instance())
        timer->wakeAt(mHandle, uint64_t(gTimeOutList.begin()->first) * 1000);
}

void TimeOutTimer::onLayerTimerGone()
{
    std::multimap<unsigned long, TimeOutInfo> dropped;
    {
        threading::ScopedLock guard(gTimeOutList);
        dropped.swap(gTimeOutList);
        mHandle = LayerTimer::INVALID_HANDLE;
    }
    // The functions go outside the lock: what they hold may stop time-outs as it goes.
}

bool TimeOutTimer::isRegistered()
{
    threading::ScopedLock guard(gTimeOutList);
    return mHandle != LayerTimer::INVALID_HANDLE;
}

} // namespace hx::time
