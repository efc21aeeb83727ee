#include "presentation/RemoteClock.h"

#include "time/Time.h"

#include <atomic>

namespace sl {

namespace {

std::atomic<RemoteClock> gClock { nullptr };

} // namespace

uint64_t remoteTimeMs()
{
    RemoteClock clock = gClock.load(std::memory_order_acquire);
    return clock ? clock() : hx::time::time_ms();
}

void setRemoteClock(RemoteClock clock)
{
    gClock.store(clock, std::memory_order_release);
}

} // namespace sl
