// Test helpers for timing-dependent checks: sleeping, waiting a bounded time for a condition,
// catching a call that hangs and bounding the CPU time of work. The bounds are generous: they only end a test that is
// failing anyway, so a busy machine never makes a passing test fail.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>
#include <time.h>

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

// The value `answer` takes, read through `onItsThread` (which runs a function on the thread that
// writes it) until it has one; empty when it still has none after `ms`.
template <class T, class OnThread>
std::optional<T> awaitAnswer(
    std::shared_ptr<std::optional<T>> const& answer, OnThread const& onItsThread, int ms = 60000)
{
    std::optional<T> result;
    eventually(
        [&] {
            onItsThread([&] { result = *answer; });
            return result.has_value();
        },
        ms);
    return result;
}

namespace detail {

// Runs `action` on the calling thread while a watchdog asks `overrun` every 50 ms; once it answers
// with a text, the test fails with it and the process ends at once: a hang cannot be undone, and
// the runner's own limit would only report a time-out minutes later.
inline void watched(std::function<void()> const& action, std::function<std::string()> const& overrun)
{
    std::mutex lock;
    std::condition_variable changed;
    bool returned = false;
    std::thread watchdog([&] {
        std::unique_lock guard(lock);
        while (!changed.wait_for(guard, std::chrono::milliseconds(50), [&] { return returned; })) {
            std::string const failure = overrun();
            if (!failure.empty()) {
                ADD_FAILURE() << failure;
                std::fflush(stdout);
                std::_Exit(1);
            }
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

} // namespace detail

// Runs `action` on the calling thread; when it has not returned after `ms`, the test fails and the
// process ends at once.
inline void returnsWithin(int ms, char const* what, std::function<void()> const& action)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    detail::watched(action, [&]() -> std::string {
        if (std::chrono::steady_clock::now() < deadline)
            return {};
        return std::string(what) + " did not return within " + std::to_string(ms) + " ms";
    });
}

// Runs `action` on the calling thread; when it has used more than `cpuMs` of that thread's CPU
// time, the test fails and the process ends at once. For work that must stay linear: a wall-clock
// bound would also count the time a busy machine gives to everything else. A call that blocks
// uses no CPU time and is not caught here.
inline void computesWithin(int cpuMs, char const* what, std::function<void()> const& action)
{
    clockid_t clock;
    pthread_getcpuclockid(pthread_self(), &clock);
    auto used = [clock] {
        timespec now {};
        clock_gettime(clock, &now);
        return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    };
    int64_t const start = used();
    detail::watched(action, [&]() -> std::string {
        if (used() - start <= cpuMs)
            return {};
        return std::string(what) + " used more than " + std::to_string(cpuMs) + " ms of CPU time";
    });
}

} // namespace hx::test
