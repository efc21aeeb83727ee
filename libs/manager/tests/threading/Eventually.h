// Test helpers for timing-dependent checks: sleeping, and waiting a bounded time for a condition.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace hx::test {

inline void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// True as soon as the condition holds; false when it still does not after `ms`.
inline bool eventually(std::function<bool()> const& condition, int ms = 3000)
{
    for (int waited = 0; waited < ms; waited += 2) {
        if (condition())
            return true;
        sleepMs(2);
    }
    return condition();
}

} // namespace hx::test
