#include "hx_test/Eventually.h"

#include "threading/BriefMutex.h"
#include "threading/WakeWord.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using hx::threading::BriefMutex;
using hx::threading::WakeWord;
using WakeClock = std::chrono::steady_clock;

namespace {

// A lock whose release lets a waker run: the wake lands after the waiter read the word and
// before it sleeps, the window a lost wake-up would fall into.
struct WakeOnUnlock {
    void lock() { mutex.lock(); }
    void unlock()
    {
        mutex.unlock();
        word.wakeAll();
    }
    BriefMutex mutex;
    WakeWord& word;
};

} // namespace

TEST(WakeWord, AWakeBetweenTheConditionAndTheSleepIsNotLost)
{
    WakeWord word;
    WakeOnUnlock lock { {}, word };
    hx::test::returnsWithin(20000, "wait after a wake in its window", [&] {
        std::unique_lock guard(lock);
        word.wait(guard);
        EXPECT_TRUE(guard.owns_lock());
    });
    hx::test::returnsWithin(20000, "timed wait after a wake in its window", [&] {
        std::unique_lock guard(lock);
        EXPECT_TRUE(word.waitUntil(guard, WakeClock::now() + std::chrono::hours(1)));
    });
}

TEST(WakeWord, AWaiterWakesWhenTheConditionIsSetUnderTheLock)
{
    WakeWord word;
    BriefMutex mutex;
    bool ready = false;
    std::thread waker([&] {
        hx::test::sleepMs(50);
        {
            std::lock_guard guard(mutex);
            ready = true;
        }
        word.wakeAll();
    });
    hx::test::returnsWithin(20000, "a woken wait", [&] {
        std::unique_lock guard(mutex);
        while (!ready) {
            EXPECT_TRUE(word.waitUntil(guard, WakeClock::now() + std::chrono::hours(1)));
        }
    });
    waker.join();
}

TEST(WakeWord, ATimedWaitNobodyWakesEndsAtItsDeadlineNotBefore)
{
    WakeWord word;
    BriefMutex mutex;
    std::unique_lock guard(mutex);
    EXPECT_FALSE(word.waitUntil(guard, WakeClock::now() - std::chrono::milliseconds(1)));
    EXPECT_TRUE(guard.owns_lock());

    auto const deadline = WakeClock::now() + std::chrono::milliseconds(80);
    bool woken = true;
    // Spurious returns are allowed; a wait that nobody wakes ends only at the deadline.
    while (woken && WakeClock::now() < deadline + std::chrono::seconds(20))
        woken = word.waitUntil(guard, deadline);
    EXPECT_FALSE(woken);
    EXPECT_GE(WakeClock::now(), deadline);
    EXPECT_TRUE(guard.owns_lock());
}
