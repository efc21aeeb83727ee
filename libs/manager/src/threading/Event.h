// hx::threading::EVENT: a 32-bit wait result and event value. The waits of thread objects answer
// one of the values below, or the value of the CountableEvent they watched when it fired.
#pragma once

#include <cstdint>

namespace hx::threading {

using EVENT = int32_t;

constexpr EVENT cEventReleased = 0; // queued by the plain Semaphore::Release()
constexpr EVENT cEventTimeout = 2; // the time-out passed
constexpr EVENT cEventTaskQueued = 3; // a task is queued and the caller asked not to run tasks
constexpr EVENT cEventFinished = 4; // the finish request came and the queue is empty

// Time-outs are unsigned 32-bit milliseconds; this one means no limit.
constexpr uint32_t cInfinite = 0xFFFFFFFF;

} // namespace hx::threading
