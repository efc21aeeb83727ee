#include "threading/WakeWord.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hx::threading {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the futex is the atomic's own word");

namespace {

long futex(std::atomic<uint32_t>* word, int op, uint32_t value, timespec const* deadline)
{
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
}

} // namespace

void WakeWord::wakeAll()
{
    mWord.fetch_add(1, std::memory_order_release);
    futex(&mWord, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr);
}

bool WakeWord::sleep(uint32_t seen, Clock::time_point const* deadline)
{
    if (!deadline) {
        futex(&mWord, FUTEX_WAIT_BITSET_PRIVATE, seen, nullptr);
        return true;
    }
    // FUTEX_WAIT_BITSET takes an absolute time on CLOCK_MONOTONIC, the steady clock's on Linux.
    auto const since = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch()).count();
    if (since <= 0) {
        return false;
    }
    timespec const until { static_cast<time_t>(since / 1000000000), static_cast<long>(since % 1000000000) };
    if (futex(&mWord, FUTEX_WAIT_BITSET_PRIVATE, seen, &until) == 0 || errno != ETIMEDOUT) {
        return true;
    }
    return false;
}

} // namespace hx::threading
