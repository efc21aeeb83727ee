// SaveCounter: an unsigned 32-bit counter that several threads change by atomic additions,
// without a lock. Its shared form is hx::smart_ptr::CreatePtrType<SaveCounter>.
#pragma once

#include <atomic>
#include <cstdint>

namespace hx::threading {

class SaveCounter {
public:
    explicit SaveCounter(uint32_t initial = 0)
        : mCounter(initial)
    {
    }
    SaveCounter(SaveCounter const& other)
        : mCounter(other.get())
    {
    }
    SaveCounter& operator=(SaveCounter const& other)
    {
        set(other.get());
        return *this;
    }

    // Each answers the new value.
    uint32_t add(int32_t delta)
    {
        return mCounter.fetch_add(static_cast<uint32_t>(delta)) + static_cast<uint32_t>(delta);
    }
    uint32_t increment() { return add(1); }
    uint32_t decrement() { return add(-1); }

    uint32_t get() const { return mCounter.load(); }
    void set(uint32_t value) { mCounter.store(value); }

private:
    std::atomic<uint32_t> mCounter;
};

} // namespace hx::threading
