// Waiting for a layer timer's ticks to run. The timer's thread sleeps through the ticks at which no
// call is due, and counts them only when it wakes; a test that waits for ticks so that whatever
// they would call has had its chance keeps the thread ticking meanwhile, with a timer that does
// nothing, due at every tick and called after every other one.
#pragma once

#include "time/LayerTimer.h"

#include "hx_test/Eventually.h"

#include <cstdint>
#include <functional>

namespace hx::test {

inline void layerTimerPace(void*, unsigned long const&)
{
}

// Whether `ticks` more ticks of `timer` ran (and `also`, when given, holds) within the usual wait.
// While it waits the pacer is one more active timer.
inline bool awaitTicksRun(hx::time::LayerTimer& timer, uint32_t ticks, std::function<bool()> const& also = {})
{
    uint32_t const from = timer.tickCount();
    uint32_t pacer
        = timer.SetTimer(hx::time::LayerTimer::QP_LAST, 4095, &layerTimerPace, nullptr, 1, nullptr, "the test's pacer");
    bool const ran = eventually([&] { return timer.tickCount() > from + ticks && (!also || also()); });
    timer.KillTimer(pacer);
    return ran;
}

} // namespace hx::test
