#include "time/LayerTimer.h"

#include "time/Time.h"

#include "hx_test/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <vector>

using hx::time::LayerTimer;

namespace {

using hx::test::eventually;

// A callback that runs a std::function given as user data.
void call(void* function, unsigned long const&)
{
    (*static_cast<std::function<void()>*>(function))();
}

TEST(LayerTimer, TicksFromPeriods)
{
    EXPECT_EQ(LayerTimer::get().tickLengthQs(), 16000u);
    EXPECT_EQ(LayerTimer::getTicksFromPeriodMs(1000), 63u);
    EXPECT_EQ(LayerTimer::getTicksFromPeriodMs(8), 1u);
    EXPECT_EQ(LayerTimer::getTicksFromPeriodMs(7), 0u);
    EXPECT_EQ(LayerTimer::getTicksFromPeriodMs(0), 0u);
    EXPECT_EQ(LayerTimer::getTicksFromPeriodMs(4294968), 268436u) << "past 2^32 microseconds";
    EXPECT_EQ(LayerTimer::getTicksFromPeriodMs(129600000), 8100000u) << "36 hours";
    LayerTimer fast(4);
    EXPECT_EQ(fast.tickLengthQs(), 4000u);
    LayerTimer five(5);
    EXPECT_EQ(five.tickLengthQs(), 5000u);
    EXPECT_EQ(LayerTimer::instance(), &LayerTimer::get());
    LayerTimer::releaseSingleton();
    EXPECT_EQ(LayerTimer::instance(), nullptr);
}

TEST(LayerTimer, IdsCarryPositionOrderAndARunningNumber)
{
    uint32_t const a = LayerTimer::GetNextIterator(LayerTimer::QP_NORMAL, 16);
    uint32_t const b = LayerTimer::GetNextIterator(LayerTimer::QP_LATE, 5);
    EXPECT_EQ(a >> 30, 1u);
    EXPECT_EQ((a >> 18) & 0xFFF, 16u);
    EXPECT_EQ(b >> 30, 2u);
    EXPECT_EQ((b >> 18) & 0xFFF, 4095u - 5);
    EXPECT_EQ(b & 0x3FFFF, ((a & 0x3FFFF) + 1) & 0x3FFFF);
}

// Records the order of calls within one tick: all timers are registered from one callback, so
// they become active together.
TEST(LayerTimer, CallsOfOneTickRunByPositionThenOrder)
{
    // Everything the callbacks use is declared before the timer, so it outlives the timer thread.
    std::mutex lock;
    std::vector<std::string> calls;
    struct Entry {
        LayerTimer::QUEUE_POSITION position;
        uint32_t order;
        std::string name;
        std::function<void()> body;
    };
    std::vector<Entry> entries
        = { { LayerTimer::QP_LATE, 1, "late 1", {} }, { LayerTimer::QP_NORMAL, 5, "normal 5", {} },
              { LayerTimer::QP_LATE, 5, "late 5", {} }, { LayerTimer::QP_NORMAL, 1, "normal 1", {} } };
    std::atomic<uint32_t> firstTick { 0 };
    uint32_t setupId = LayerTimer::INVALID_HANDLE;
    hx::threading::Lockable setupGate;
    std::function<void()> setup;
    LayerTimer timer(16);
    for (auto& e : entries) {
        e.body = [&, name = e.name] {
            std::lock_guard guard(lock);
            if (firstTick == 0)
                firstTick = timer.tickCount();
            if (firstTick == timer.tickCount())
                calls.push_back(name);
        };
    }
    setup = [&] {
        for (auto& e : entries)
            timer.SetTimer(e.position, e.order, &call, &e.body, 1, nullptr, e.name);
        timer.KillTimer(setupId);
    };
    {
        // The setup runs only once its id is stored.
        hx::threading::ScopedLock gate(setupGate);
        setupId = timer.SetTimer(LayerTimer::QP_NORMAL, 0, &call, &setup, 1, &setupGate, "setup");
    }
    ASSERT_TRUE(eventually([&] {
        std::lock_guard guard(lock);
        return firstTick != 0 && timer.tickCount() > firstTick + 1;
    }));
    std::lock_guard guard(lock);
    EXPECT_EQ(calls, (std::vector<std::string> { "normal 1", "normal 5", "late 5", "late 1" }));
}

TEST(LayerTimer, BusyLockDelaysTheCallWithoutPilingUp)
{
    hx::threading::Lockable busy;
    std::mutex lock;
    std::vector<uint32_t> ticks;
    std::function<void()> body;
    LayerTimer timer(16);
    body = [&] {
        std::lock_guard guard(lock);
        ticks.push_back(timer.tickCount());
    };
    busy.lock();
    uint32_t id = timer.SetTimer(LayerTimer::QP_NORMAL, 0, &call, &body, 3, &busy, "busy");
    uint32_t const heldFrom = timer.tickCount();
    ASSERT_TRUE(eventually([&] { return timer.tickCount() > heldFrom + 12; }));
    uint32_t const beforeRelease = timer.tickCount();
    busy.unlock();
    // The tick running now may have found the lock busy; the next one finds it free.
    uint32_t const released = timer.tickCount();
    ASSERT_TRUE(eventually([&] { return timer.tickCount() > released + 13; }));
    EXPECT_EQ(timer.KillTimer(id), hx::NoError);
    std::lock_guard guard(lock);
    ASSERT_FALSE(ticks.empty());
    EXPECT_GE(ticks.front(), beforeRelease);
    EXPECT_LE(ticks.front(), released + 1); // the first free tick
    // After the late call only the regular due points follow, three ticks apart.
    for (size_t i = 2; i < ticks.size(); ++i)
        EXPECT_EQ(ticks[i] - ticks[i - 1], 3u) << i;
    EXPECT_LE(ticks.size(), size_t((timer.tickCount() - released) / 3 + 2));
}

TEST(LayerTimer, PeriodBelowOneRunsEveryTick)
{
    struct Case {
        int period;
        std::mutex lock;
        std::vector<uint32_t> ticks; // the tick of each call
        std::function<void()> body;
        uint32_t id = LayerTimer::INVALID_HANDLE;
        size_t calls()
        {
            std::lock_guard guard(lock);
            return ticks.size();
        }
    } cases[2];
    cases[0].period = 0;
    cases[1].period = -4;
    LayerTimer timer(16);
    for (Case& c : cases) {
        c.body = [&timer, &c] {
            std::lock_guard guard(c.lock);
            c.ticks.push_back(timer.tickCount());
        };
        c.id = timer.SetTimer(LayerTimer::QP_NORMAL, 0, &call, &c.body, c.period, nullptr, "");
    }
    ASSERT_TRUE(eventually([&] { return cases[0].calls() > 10 && cases[1].calls() > 10; }));
    for (Case& c : cases) {
        EXPECT_EQ(timer.KillTimer(c.id), hx::NoError);
        std::lock_guard guard(c.lock);
        for (size_t i = 1; i < c.ticks.size(); ++i)
            ASSERT_EQ(c.ticks[i], c.ticks[i - 1] + 1) << "period " << c.period << ", call " << i;
    }
}

TEST(LayerTimer, TimerKilledByAnEarlierCallbackOfTheTickIsNotCalled)
{
    std::atomic<int> victimCalls { 0 };
    std::atomic<bool> killed { false };
    uint32_t victim = LayerTimer::INVALID_HANDLE;
    uint32_t killer = LayerTimer::INVALID_HANDLE;
    hx::ErrorID killResult = hx::sl_WrongState;
    uint32_t setupId = LayerTimer::INVALID_HANDLE;
    hx::threading::Lockable setupGate;
    std::function<void()> victimBody = [&] { ++victimCalls; };
    std::function<void()> killerBody;
    std::function<void()> setup;
    LayerTimer timer(16);
    uint32_t activeBeforeKill = 0;
    uint32_t activeAfterKill = 0;
    killerBody = [&] {
        if (!killed) {
            activeBeforeKill = timer.activeTimers();
            killResult = timer.KillTimer(victim);
            activeAfterKill = timer.activeTimers();
            killed = true;
        }
    };
    setup = [&] {
        killer = timer.SetTimer(LayerTimer::QP_NORMAL, 0, &call, &killerBody, 1, nullptr, "killer");
        victim = timer.SetTimer(LayerTimer::QP_NORMAL, 1, &call, &victimBody, 1, nullptr, "victim");
        timer.KillTimer(setupId);
    };
    {
        hx::threading::ScopedLock gate(setupGate);
        setupId = timer.SetTimer(LayerTimer::QP_FIRST, 0, &call, &setup, 1, &setupGate, "setup");
    }
    ASSERT_TRUE(eventually([&] { return killed.load(); }));
    uint32_t const after = timer.tickCount();
    ASSERT_TRUE(eventually([&] { return timer.tickCount() > after + 3; }));
    // On the timer thread the kill returns at once, without waiting for the removal, which comes
    // only with the next tick.
    EXPECT_EQ(killResult, hx::NoError);
    EXPECT_EQ(activeAfterKill, activeBeforeKill);
    EXPECT_EQ(victim, LayerTimer::INVALID_HANDLE);
    EXPECT_EQ(victimCalls.load(), 0);
    timer.KillTimer(killer);
}

TEST(LayerTimer, KillFromAnotherThreadEndsAllCalls)
{
    std::atomic<int> calls { 0 };
    std::function<void()> body = [&] { ++calls; };
    LayerTimer timer(16);
    uint32_t id = timer.SetTimer(LayerTimer::QP_NORMAL, 0, &call, &body, 1, nullptr, "counted");
    ASSERT_TRUE(eventually([&] { return calls.load() > 2; }));
    EXPECT_EQ(timer.KillTimer(id), hx::NoError);
    EXPECT_EQ(id, LayerTimer::INVALID_HANDLE);
    int const atKill = calls.load();
    uint32_t const killedAt = timer.tickCount();
    ASSERT_TRUE(eventually([&] { return timer.tickCount() > killedAt + 5; }));
    EXPECT_EQ(calls.load(), atKill);
    EXPECT_EQ(timer.KillTimer(id), hx::sl_GeneralException);

    uint32_t unknown = LayerTimer::GetNextIterator(LayerTimer::QP_NORMAL, 0);
    uint64_t const before = hx::time::time_ms();
    EXPECT_EQ(timer.KillTimer(unknown), hx::sl_TimeOut);
    EXPECT_GE(hx::time::time_ms() - before, 500u);
}

// A server made and destroyed at once sets its timer and kills it before the timer thread has taken
// the new timer over: the kill must hold whenever it comes, or the timer runs on with a dangling
// user pointer.
TEST(LayerTimer, TimersKilledRightAfterTheirSettingNeverRun)
{
    std::atomic<int> calls { 0 };
    std::function<void()> body = [&] { ++calls; };
    LayerTimer timer(4);
    int refused = 0;
    for (int i = 0; i < 20000; ++i) {
        uint32_t id = timer.SetTimer(LayerTimer::QP_NORMAL, 0, &call, &body, 1, nullptr, "short-lived");
        if (timer.KillTimer(id) != hx::NoError)
            ++refused;
    }
    EXPECT_EQ(refused, 0) << "kills not confirmed";
    int const afterKills = calls.load();
    uint32_t const killedAt = timer.tickCount();
    ASSERT_TRUE(eventually([&] { return timer.tickCount() > killedAt + 10; }));
    EXPECT_EQ(calls.load(), afterKills) << "a killed timer still runs";
}

// A call that outlasts the kill's 500 ms has ended before the kill returns, so the caller may
// destroy what the callback uses.
TEST(LayerTimer, KillReturnsOnlyAfterARunningCallHasEnded)
{
    std::atomic<bool> started { false };
    std::atomic<bool> ended { false };
    std::atomic<int> calls { 0 };
    std::atomic<uint64_t> killFromMs { 0 };
    std::function<void()> body = [&] {
        ++calls;
        started = true;
        // Runs on until the kill has been waiting three times its 500 ms.
        eventually([&] { return killFromMs != 0 && hx::time::time_ms() >= killFromMs + 1500; });
        ended = true;
    };
    LayerTimer timer(16);
    uint32_t id = timer.SetTimer(LayerTimer::QP_NORMAL, 0, &call, &body, 1, nullptr, "slow");
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    killFromMs = hx::time::time_ms();
    EXPECT_EQ(timer.KillTimer(id), hx::sl_TimeOut);
    EXPECT_TRUE(ended.load());
    uint32_t const killedAt = timer.tickCount();
    ASSERT_TRUE(eventually([&] { return timer.tickCount() > killedAt + 3; }));
    EXPECT_EQ(calls.load(), 1);
}

TEST(LayerTimer, WrappedRunningNumberSkipsIdsInUse)
{
    std::atomic<int> oldCalls { 0 };
    std::atomic<int> newCalls { 0 };
    std::function<void()> oldBody = [&] { ++oldCalls; };
    std::function<void()> newBody = [&] { ++newCalls; };
    LayerTimer timer(16);
    uint32_t oldId = timer.SetTimer(LayerTimer::QP_NORMAL, 7, &call, &oldBody, 1, nullptr, "old");
    // Run the counter once round, so the next number is the old timer's again.
    for (uint32_t i = 0; i < (1u << 18) - 1; ++i)
        LayerTimer::GetNextIterator(LayerTimer::QP_NORMAL, 7);
    uint32_t newId = timer.SetTimer(LayerTimer::QP_NORMAL, 7, &call, &newBody, 1, nullptr, "new");
    EXPECT_NE(newId, oldId);
    EXPECT_NE(newId, LayerTimer::INVALID_HANDLE);
    ASSERT_TRUE(eventually([&] { return oldCalls.load() > 2 && newCalls.load() > 2; }));
    timer.KillTimer(oldId);
    timer.KillTimer(newId);
}

TEST(LayerTimer, StatisticsText)
{
    LayerTimer timer(16);
    uint32_t const from = timer.tickCount();
    ASSERT_TRUE(eventually([&] { return timer.tickCount() > from + 3; }));
    std::ostringstream out;
    out << timer;
    std::regex const shape(R"(layer timer rised (\d+) events, herby a average variation of: (\d+)qs, )"
                           R"(max. variation: (\d+)qs, currently 1 active timer\(s\).)");
    std::smatch m;
    std::string const text = out.str();
    ASSERT_TRUE(std::regex_match(text, m, shape)) << text;
    EXPECT_GE(std::stoul(m[1]), from + 3);
    EXPECT_LE(std::stoul(m[2]), std::stoul(m[3]));
}

} // namespace
