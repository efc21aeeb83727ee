// BriefMutex: a mutex for critical sections of a few dozen instructions that several threads
// enter very often (a thread object's queue). Taking and giving it back uncontended is one atomic
// instruction each; a thread that finds it taken tries for a moment before it sleeps in the
// kernel, and only a release that may have sleepers wakes one. Not recursive.
// Meets the standard's Lockable requirements (lock, try_lock, unlock): std::lock_guard,
// std::unique_lock and std::condition_variable_any work with it. Any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace hx::threading {

// Tells the processor that the caller is spinning on a value another core will change.
inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

class BriefMutex {
public:
    BriefMutex() = default;
    BriefMutex(BriefMutex const&) = delete;
    BriefMutex& operator=(BriefMutex const&) = delete;

    void lock()
    {
        if (!try_lock()) {
            lockContended();
        }
    }

    bool try_lock()
    {
        uint32_t expected = cFree;
        return mState.compare_exchange_strong(expected, cTaken, std::memory_order_acquire, std::memory_order_relaxed);
    }

    void unlock()
    {
        if (mState.exchange(cFree, std::memory_order_release) == cTakenWithSleepers) {
            mState.notify_one();
        }
    }

private:
    static constexpr uint32_t cFree = 0;
    static constexpr uint32_t cTaken = 1;
    static constexpr uint32_t cTakenWithSleepers = 2;
    static constexpr int cAttempts = 100;

    void lockContended()
    {
        for (int attempt = 0; attempt < cAttempts; ++attempt) {
            cpuRelax();
            if (mState.load(std::memory_order_relaxed) == cFree && try_lock()) {
                return;
            }
        }
        // Whoever takes it from here on marks it as having sleepers, so its release wakes one.
        while (mState.exchange(cTakenWithSleepers, std::memory_order_acquire) != cFree) {
            mState.wait(cTakenWithSleepers, std::memory_order_relaxed);
        }
    }

    std::atomic<uint32_t> mState { cFree };
};

} // namespace hx::threading
