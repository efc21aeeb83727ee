// application::dm::ConnectionReconnectService: the one-shot delay before each new connection
// attempt after a failure. start() waits cReconnectTimeoutMs and then calls its callback with an
// advice: reconnect, or clear the routing cache first. Clearing is advised when the clear deadline
// (60000 ms after construction or after the last advice to clear) has passed, so while attempts
// keep failing the routes found by route detection are dropped at most once a minute.
//
// States: idle (no time-out) --start--> pending --expiry / stopTimer / destruction--> idle.
// A start while pending keeps the first callback. The clear deadline lives through any number of
// cycles; only an advice to clear and resetClearConnectionCache move it.
//
// Owned by the desired connection. Bound to the thread that makes it; the time-out expires on the
// timer's thread and reaches onTimer as a task on the owner thread, through a connection that the
// destructor cuts. An expiry whose task arrives after stopTimer, or after a newer start, is
// dropped: it may have fired just before the stop took it out. The clock and the time-outs are a
// seam: tests put their own in place of the process's.
#pragma once

#include "delegate/CallBack.h"
#include "policies/CallPolicy.h"

#include <cstdint>
#include <functional>
#include <string>

namespace application::dm {

class ConnectionReconnectService : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    enum RECONNECT_ADVICE : int32_t {
        RECONNECT = 0,
        CLEAR_CACHE_AND_RECONNECT = 1,
    };
    using Callback = std::function<void(RECONNECT_ADVICE)>;

    static constexpr int32_t cReconnectTimeoutMs = 500;
    static constexpr int32_t cClearConnectionCacheAfterReconnectMsPassed = 60000;

    // The millisecond clock and the time-out service; by default hx::time::time_ms and
    // hx::time::TimeOutTimer.
    struct Clock {
        std::function<uint64_t()> now;
        std::function<long(int delayMs, std::function<void()> const& expiry, std::string const& name)> start;
        std::function<bool(long id)> stop;
    };
    static Clock processClock();

    explicit ConnectionReconnectService(Clock clock = processClock());
    // Cuts the expiry's connection, stops a pending time-out and drops the callback.
    virtual ~ConnectionReconnectService();

    // Ignored, callback and all, while a time-out is pending.
    void start(Callback const& callback);
    void createAndStartTimer();
    void onTimer();
    // Nothing when idle.
    void stopTimer();

    int32_t getCurrentTimeOutDuration() const { return cReconnectTimeoutMs; }
    // Whether the clear deadline lies before now.
    bool shouldClearConnectionCacheBeforeReconnect() const;
    void resetClearConnectionCache();
    bool isPending() const { return mTimerId != -1; }

private:
    // The expiry of the start numbered `start`; only the latest pending one goes on to onTimer.
    void onExpiry(uint64_t start);

    Clock mClock;
    Callback mCallback;
    int64_t mTimerId = -1;
    uint64_t mClearDeadline = 0;
    uint64_t mStarts = 0;
};

} // namespace application::dm
