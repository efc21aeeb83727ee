#include "domainmodel/online/impl/ConnectionReconnectService.h"

#include "LogTiming.h"
#include "delegate/Signal.h"
#include "threading/ThreadObj.h"
#include "time/Time.h"
#include "time/TimeOutTimer.h"

namespace application::dm {

ConnectionReconnectService::Clock ConnectionReconnectService::processClock()
{
    return { &hx::time::time_ms, &hx::time::TimeOutTimer::start, &hx::time::TimeOutTimer::stop };
}

ConnectionReconnectService::ConnectionReconnectService(Clock clock)
    : mClock(std::move(clock))
    , mClearDeadline(mClock.now() + cClearConnectionCacheAfterReconnectMsPassed)
{
}

ConnectionReconnectService::~ConnectionReconnectService()
{
    disconnect_all();
    stopTimer();
    mCallback = nullptr;
}

void ConnectionReconnectService::start(Callback const& callback)
{
    checkThread("ConnectionReconnectService::start");
    if (isPending())
        return;
    mCallback = callback;
    createAndStartTimer();
}

void ConnectionReconnectService::createAndStartTimer()
{
    // The expiry comes on the timer's thread; the connection names this object's thread and is
    // owned by it, so it runs onTimer here or, once cut, nothing.
    auto expired = hx::delegate::bind(this, &ConnectionReconnectService::onExpiry, getThreadObj()->getInfo());
    uint64_t const start = ++mStarts;
    mTimerId = mClock.start(
        cReconnectTimeoutMs, [expired, start] { expired(start); },
        MakeMSVCLikeFuncAndLine("void application::dm::ConnectionReconnectService::createAndStartTimer()", 48));
}

void ConnectionReconnectService::onExpiry(uint64_t start)
{
    if (start == mStarts && isPending())
        onTimer();
}

void ConnectionReconnectService::onTimer()
{
    checkThread("ConnectionReconnectService::onTimer");
    stopTimer();
    RECONNECT_ADVICE advice = RECONNECT;
    if (mClock.now() > mClearDeadline) {
        resetClearConnectionCache();
        advice = CLEAR_CACHE_AND_RECONNECT;
    }
    if (mCallback)
        mCallback(advice);
}

void ConnectionReconnectService::stopTimer()
{
    if (!isPending())
        return;
    mClock.stop(mTimerId);
    mTimerId = -1;
}

bool ConnectionReconnectService::shouldClearConnectionCacheBeforeReconnect() const
{
    return mClearDeadline < mClock.now();
}

void ConnectionReconnectService::resetClearConnectionCache()
{
    mClearDeadline = mClock.now() + cClearConnectionCacheAfterReconnectMsPassed;
}

} // namespace application::dm
