// hx::time::TimeOutTimer: the process-wide list of one-shot time-outs (call a function after a
// number of milliseconds), each cancellable by its id. The whole list costs one layer-timer entry,
// registered only while the list holds time-outs. Time-out functions run on the layer-timer
// thread while the list's recursive lock is held: they may start and stop time-outs themselves.
// A time-out is called at the first tick at which its due time has come: never early. Between due
// times the list's entry tells the layer timer when it has something to do, so the timer's thread
// sleeps until then.
#pragma once

#include "threading/Lockable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace hx::time {

class TimeOutTimer {
public:
    struct TimeOutInfo {
        long id = 0;
        std::string name;
        std::function<void()> function;
    };

    // Calls `function` (not empty) after `delayMs`; returns its id (1, 2, 3, ...).
    static long start(int delayMs, std::function<void()> const& function, std::string const& name);
    // Removes a pending time-out; false when it is not pending.
    static bool stop(long id);
    static void tryAddTimer();
    static void tryRemoveTimer();
    static void timeOutCallback(void* unused, unsigned long const& currentTickQs);
    // Tells the layer timer that the list's entry has nothing to do before the earliest due time.
    static void planWake();
    // The layer timer is going: its entry goes with it, and so do the time-outs still pending,
    // which no timer would call any more; the next start registers with the next layer timer.
    static void onLayerTimerGone();
    // Whether the list's layer-timer entry is registered.
    static bool isRegistered();

    static threading::CreateLockableType<std::multimap<unsigned long, TimeOutInfo>> gTimeOutList;
    static uint32_t mHandle;
    static long mNextId;
};

} // namespace hx::time
