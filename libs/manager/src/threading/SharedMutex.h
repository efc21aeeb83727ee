// SharedMutex: a shared/exclusive lock for data that is read on hot paths and changed rarely
// (slot lists, the thread registry). Taking and giving back either side uncontended is one atomic
// instruction; a thread that has to wait sleeps in the kernel. Readers are preferred, as with the
// system's default reader-writer lock: a waiting writer does not hold new readers back.
// Not recursive on either side. Meets the standard's SharedMutex requirements that the library
// uses (lock, unlock, lock_shared, unlock_shared), so std::shared_lock and std::unique_lock work.
// Any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace hx::threading {

class SharedMutex {
public:
    SharedMutex() = default;
    SharedMutex(SharedMutex const&) = delete;
    SharedMutex& operator=(SharedMutex const&) = delete;

    void lock_shared()
    {
        uint32_t state = mState.load(std::memory_order_relaxed);
        for (;;) {
            if ((state & cWriter) != 0) {
                mState.wait(state, std::memory_order_relaxed);
                state = mState.load(std::memory_order_relaxed);
            } else if (mState.compare_exchange_weak(
                           state, state + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
                return;
            }
        }
    }

    void unlock_shared()
    {
        // The last reader out wakes the writers that wait for it.
        if (mState.fetch_sub(1, std::memory_order_release) == (cWriterWaiting | 1)) {
            mState.notify_all();
        }
    }

    void lock()
    {
        uint32_t state = mState.load(std::memory_order_relaxed);
        for (;;) {
            if ((state & ~cWriterWaiting) == 0) {
                // Free: taking it clears the waiting mark; other waiting writers set it again.
                if (mState.compare_exchange_weak(
                        state, cWriter, std::memory_order_acquire, std::memory_order_relaxed)) {
                    return;
                }
            } else if ((state & cWriterWaiting) == 0) {
                if (mState.compare_exchange_weak(state, state | cWriterWaiting, std::memory_order_relaxed)) {
                    state |= cWriterWaiting;
                }
            } else {
                mState.wait(state, std::memory_order_relaxed);
                state = mState.load(std::memory_order_relaxed);
            }
        }
    }

    void unlock()
    {
        mState.store(0, std::memory_order_release);
        mState.notify_all();
    }

    // Threads that hold the shared side now.
    uint32_t readers() const { return mState.load(std::memory_order_relaxed) & cReaders; }

private:
    static constexpr uint32_t cWriter = 1u << 31;
    static constexpr uint32_t cWriterWaiting = 1u << 30;
    static constexpr uint32_t cReaders = cWriterWaiting - 1;

    std::atomic<uint32_t> mState { 0 };
};

} // namespace hx::threading
