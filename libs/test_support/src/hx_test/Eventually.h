// Test helpers for timing-dependent checks: sleeping, waiting a bounded time for a condition, and
// catching a call that hangs. The bounds are generous: they only end a test that is failing
// anyway, so a busy machine never makes a passing test fail.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace hx::test {

inline void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// True as soon as the condition holds; false when it still does not after `ms`.
inline bool eventually(std::function<bool()> const& condition, int ms = 30000)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        sleepMs(2);
    }
    return true;
}

// Runs `action` on the calling thread. When it has not returned after `ms`, the test fails and the
// process ends at once: a hang cannot be undone, and the runner's own limit would only report a
// time-out minutes later.
inline void returnsWithin(int ms, char const* what, std::function<void()> const& action)
{
    std::mutex lock;
    std::condition_variable changed;
    bool returned = false;
    std::thread watchdog([&] {
        std::unique_lock guard(lock);
        if (!changed.wait_for(guard, std::chrono::milliseconds(ms), [&] { return returned; })) {
            ADD_FAILURE() << what << " did not return within " << ms << " ms";
            std::fflush(stdout);
            std::_Exit(1);
        }
    });
    action();
    {
        std::lock_guard guard(lock);
        returned = true;
    }
    changed.notify_all();
    watchdog.join();
}

} // namespace hx::test
