// The debug checks of thread and lock rules: an entry whose header names the thread it runs on calls
// HX_CHECK_THREAD at its start, one whose header names a lock its caller holds HX_CHECK_LOCK. A call from any other
// thread is logged, written to standard error with both threads named, and ends the process at once, so a race shows up
// as a readable failure where it begins instead of as corrupt state later. Builds with NDEBUG (Release) compile the
// check out entirely: neither argument is evaluated there. Any thread; keeps no state.
#pragma once

#include <pthread.h>

namespace hx::threading {

// Logs "Thread rule broken: <unit> called on thread ... but it belongs to thread ..." and aborts.
[[noreturn]] void threadRuleBroken(char const* unit, pthread_t bound);
// Logs "Lock rule broken: <unit> called on thread ... without holding <lock>" and aborts.
[[noreturn]] void lockRuleBroken(char const* unit, char const* lock);

} // namespace hx::threading

// `onThread`: whether the calling thread is the one the rule names; `bound`: that thread's id.
#ifdef NDEBUG
#define HX_CHECK_THREAD(onThread, bound, unit) static_cast<void>(0)
#else
#define HX_CHECK_THREAD(onThread, bound, unit)                                                                         \
    ((onThread) ? static_cast<void>(0) : ::hx::threading::threadRuleBroken(unit, bound))
#endif

// `held`: whether the calling thread holds what the rule names; `lock`: its name in the message.
#ifdef NDEBUG
#define HX_CHECK_LOCK(held, unit, lock) static_cast<void>(0)
#else
#define HX_CHECK_LOCK(held, unit, lock) ((held) ? static_cast<void>(0) : ::hx::threading::lockRuleBroken(unit, lock))
#endif
