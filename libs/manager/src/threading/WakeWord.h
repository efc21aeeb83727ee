// WakeWord: wakes the threads that sleep on it without a mutex of its own. A waiter calls wait
// while it holds the lock that guards its condition, after finding the condition false; the word
// is read before that lock is released, and the waiter sleeps only while the word stays as read. A
// waker changes the condition under that lock and calls wakeAll after releasing it. So no wake-up
// is lost, and a woken thread never finds its waker still holding a lock the thread needs next:
// std::condition_variable_any notifies under a mutex of its own, which cost every wake-up of a
// thread object a second sleep and two more system calls.
// Returns may be spurious: waiters ask their condition again. Any thread. Linux (futex).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace hx::threading {

class WakeWord {
public:
    using Clock = std::chrono::steady_clock;

    // `lock` is held on entry and on return, released while asleep.
    template <class Lock> void wait(Lock& lock)
    {
        uint32_t const seen = mWord.load(std::memory_order_relaxed);
        lock.unlock();
        sleep(seen, nullptr);
        lock.lock();
    }

    // As wait, at most until `deadline`; false when the deadline has passed.
    template <class Lock> bool waitUntil(Lock& lock, Clock::time_point deadline)
    {
        uint32_t const seen = mWord.load(std::memory_order_relaxed);
        lock.unlock();
        bool const woken = sleep(seen, &deadline);
        lock.lock();
        return woken;
    }

    void wakeAll();

private:
    // Sleeps while the word equals `seen`; false only when `deadline` (if given) has passed.
    bool sleep(uint32_t seen, Clock::time_point const* deadline);

    std::atomic<uint32_t> mWord { 0 };
};

} // namespace hx::threading
