#include "time/LayerTimer.h"

#include "time/Time.h"
#include "time/TimeOutTimer.h"

#include "TicksRun.h"

#include "hx_test/Eventually.h"
#include "hx_test/WakeUps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The sanitizers' allocation hooks count what a timer leaves behind.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HX_LAYER_TIMER_TEST_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HX_LAYER_TIMER_TEST_HOOKS 1
#endif
#endif
#ifdef HX_LAYER_TIMER_TEST_HOOKS
// Declared here: GCC ships no header for it, its runtime has it as clang's has.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*onMalloc)(void const volatile*, size_t), void (*onFree)(void const volatile*));
#endif

using hx::time::LayerTimer;

namespace {

using hx::test::awaitTicksRun;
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
    uint32_t copy = id;
    EXPECT_EQ(timer.KillTimer(id), hx::NoError);
    EXPECT_EQ(id, LayerTimer::INVALID_HANDLE);
    int const atKill = calls.load();
    ASSERT_TRUE(awaitTicksRun(timer, 5));
    EXPECT_EQ(calls.load(), atKill);
    EXPECT_EQ(timer.KillTimer(id), hx::sl_GeneralException);
    EXPECT_EQ(timer.KillTimer(copy), hx::sl_GeneralException) << "killed already";
    uint32_t unknown = LayerTimer::GetNextIterator(LayerTimer::QP_NORMAL, 0);
    EXPECT_EQ(timer.KillTimer(unknown), hx::sl_GeneralException);
    EXPECT_EQ(unknown, LayerTimer::INVALID_HANDLE);
}

// Endpoints kill their timers as they close: a kill that waited for the next tick made a program
// closing many of them pay a tick at each. The tick here is long, so a kill that waits for it shows.
TEST(LayerTimer, KillsTakeEffectWithoutWaitingForATick)
{
    constexpr uint32_t cTickMs = 1000;
    constexpr uint64_t cBoundMs = cTickMs / 4;
    struct Case {
        Case(char const* name, int period, bool holdItsLock)
            : name(name)
            , period(period)
            , holdItsLock(holdItsLock)
        {
        }
        char const* name;
        int period;
        bool holdItsLock; // the killer holds the timer's own lock, so its due calls are missed
        hx::threading::Lockable lock;
        std::atomic<int> calls { 0 };
        std::function<void()> body;
        uint32_t id = LayerTimer::INVALID_HANDLE;
    } cases[] = { { "due at every tick", 1, false }, { "due after many ticks", 50, false },
        { "its lock held by the killer", 1, true } };
    LayerTimer timer(cTickMs);
    for (Case& c : cases) {
        c.body = [&c] { ++c.calls; };
        if (c.holdItsLock)
            c.lock.lock();
        c.id = timer.SetTimer(LayerTimer::QP_NORMAL, 0, &call, &c.body, c.period, &c.lock, c.name);
    }
    // Taken over by the timer thread, beside its own dump timer: each kill goes through the thread's set.
    ASSERT_TRUE(eventually([&] { return timer.activeTimers() == std::size(cases) + 1; }));
    for (Case& c : cases) {
        uint64_t const from = hx::time::time_ms();
        EXPECT_EQ(timer.KillTimer(c.id), hx::NoError) << c.name;
        EXPECT_LT(hx::time::time_ms() - from, cBoundMs) << c.name;
        if (c.holdItsLock)
            c.lock.unlock();
    }
    int callsAtKill[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i)
        callsAtKill[i] = cases[i].calls.load();
    // Removed at the next tick, before that tick's calls: none came between.
    ASSERT_TRUE(eventually([&] { return timer.activeTimers() == 1; }));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].calls.load(), callsAtKill[i]) << cases[i].name;
}

// Killers on several threads race the timer thread, and many kills land while the killed timer's
// call runs. Once its kill has returned a killer marks its target gone, as a caller destroying it
// would: a call that starts, or still runs, after that is a fault. The plain field is what
// ThreadSanitizer sees racing when a call outlives its kill.
TEST(LayerTimer, NoCallRunsAfterItsKillReturns)
{
    struct Target {
        std::atomic<bool> gone { false };
        std::atomic<bool> running { false };
        std::atomic<int> calls { 0 };
        int round = 0;
        std::function<void()> body;
    };
    constexpr int cKillers = 4;
    constexpr int cRounds = 250;
    std::atomic<int> faults { 0 };
    std::atomic<int> killsDuringACall { 0 };
    std::vector<std::unique_ptr<Target>> targets(cKillers * cRounds);
    for (size_t i = 0; i < targets.size(); ++i) {
        auto target = std::make_unique<Target>();
        Target* raw = target.get();
        raw->round = int(i);
        raw->body = [raw, &faults] {
            if (raw->gone.load())
                ++faults;
            raw->running = true;
            ++raw->calls;
            // Long enough that a kill often comes in the middle of it.
            uint64_t const until = hx::time::time_qs() + 300;
            while (hx::time::time_qs() < until) { }
            if (raw->round < 0 || raw->gone.load())
                ++faults;
            raw->running = false;
        };
        targets[i] = std::move(target);
    }
    LayerTimer timer(4);
    auto const kill = [&](int killer) {
        std::mt19937 random { unsigned(killer) };
        for (int round = killer * cRounds; round < (killer + 1) * cRounds; ++round) {
            Target& target = *targets[size_t(round)];
            uint32_t id = timer.SetTimer(LayerTimer::QP_NORMAL, 0, &call, &target.body, 1, nullptr, "raced");
            // Most kills come during the first call, some a little after it. Spun, not yielded:
            // beside a load a yield gives the core away for a whole time slice, long after the
            // call has ended, and no kill would meet one.
            uint64_t const deadline = hx::time::time_ms() + 30000;
            while (target.calls.load() == 0 && hx::time::time_ms() < deadline) { }
            uint64_t const until = hx::time::time_qs() + random() % 400;
            while (hx::time::time_qs() < until) { }
            if (target.running.load())
                ++killsDuringACall;
            EXPECT_EQ(timer.KillTimer(id), hx::NoError);
            target.round = -1;
            target.gone = true;
        }
    };
    std::vector<std::thread> killers;
    for (int killer = 0; killer < cKillers; ++killer)
        killers.emplace_back(kill, killer);
    for (std::thread& killer : killers)
        killer.join();
    // Beside the dump timer only the pacer is left.
    ASSERT_TRUE(awaitTicksRun(timer, 2, [&] { return timer.activeTimers() == 2; }));
    EXPECT_EQ(faults.load(), 0);
    EXPECT_GT(killsDuringACall.load(), 0) << "no kill met a running call";
}

// A callback that kills its own timer cannot wait for itself: the kill returns at once, the call
// runs to its end, and no call follows.
TEST(LayerTimer, ACallbackKillsItsOwnTimer)
{
    std::atomic<int> calls { 0 };
    std::atomic<bool> ranOn { false };
    hx::ErrorID result = hx::sl_WrongState;
    uint32_t id = LayerTimer::INVALID_HANDLE;
    hx::threading::Lockable gate;
    std::function<void()> body;
    LayerTimer timer(4);
    body = [&] {
        if (++calls < 3)
            return;
        result = timer.KillTimer(id);
        ranOn = true;
    };
    {
        // The body runs only once the id is stored.
        hx::threading::ScopedLock guard(gate);
        id = timer.SetTimer(LayerTimer::QP_NORMAL, 0, &call, &body, 1, &gate, "kills itself");
    }
    ASSERT_TRUE(eventually([&] { return ranOn.load(); }));
    ASSERT_TRUE(awaitTicksRun(timer, 5));
    EXPECT_EQ(result, hx::NoError);
    EXPECT_EQ(calls.load(), 3);
    // The pacer leaves at the next tick.
    EXPECT_TRUE(eventually([&] { return timer.activeTimers() == 1u; }));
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
    ASSERT_TRUE(awaitTicksRun(timer, 10));
    EXPECT_EQ(calls.load(), afterKills) << "a killed timer still runs";
}

// A call that is running when the kill comes has ended before the kill returns, however long it
// takes, so the caller may destroy what the callback uses.
TEST(LayerTimer, KillReturnsOnlyAfterARunningCallHasEnded)
{
    std::atomic<bool> started { false };
    std::atomic<bool> ended { false };
    std::atomic<int> calls { 0 };
    std::atomic<uint64_t> killFromMs { 0 };
    std::function<void()> body = [&] {
        ++calls;
        started = true;
        // Runs on until the kill has been waiting for many ticks.
        eventually([&] { return killFromMs != 0 && hx::time::time_ms() >= killFromMs + 300; });
        ended = true;
    };
    LayerTimer timer(16);
    uint32_t id = timer.SetTimer(LayerTimer::QP_NORMAL, 0, &call, &body, 1, nullptr, "slow");
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    killFromMs = hx::time::time_ms();
    EXPECT_EQ(timer.KillTimer(id), hx::NoError);
    EXPECT_TRUE(ended.load());
    ASSERT_TRUE(awaitTicksRun(timer, 3));
    EXPECT_EQ(calls.load(), 1);
}

std::atomic<bool> gCountTimerAllocations { false };
std::atomic<long> gTimerAllocationBalance { 0 };

[[maybe_unused]] void countTimerMalloc(void const volatile*, size_t)
{
    if (gCountTimerAllocations.load())
        ++gTimerAllocationBalance;
}

[[maybe_unused]] void countTimerFree(void const volatile* pointer)
{
    if (pointer && gCountTimerAllocations.load())
        --gTimerAllocationBalance;
}

// Once the timer's lists have room, a timer set, called and killed from another thread leaves no
// memory behind for the timer thread to free at a later tick: a fuzz target's leak check takes
// what is freed after an input as the input's own, and every input of one ends a timer.
TEST(LayerTimer, ATimerKilledFromAnotherThreadLeavesNoMemoryForALaterTick)
{
#ifndef HX_LAYER_TIMER_TEST_HOOKS
    GTEST_SKIP() << "counts allocations through the sanitizers' hooks";
#else
    static int const installed = __sanitizer_install_malloc_and_free_hooks(&countTimerMalloc, &countTimerFree);
    ASSERT_NE(installed, 0);
    {
        gTimerAllocationBalance = 0;
        gCountTimerAllocations = true;
        auto const held = std::make_unique<int>(1);
        gCountTimerAllocations = false;
        ASSERT_EQ(gTimerAllocationBalance.load(), 1) << "the hooks count no allocation";
    }
    std::atomic<int> calls { 0 };
    std::function<void()> body = [&] { ++calls; };
    LayerTimer timer(4);
    // Longer than the room a name has: no copy of it is kept on the heap either.
    std::string const name(200, 'n');
    auto const comeAndGo = [&] {
        int const before = calls.load();
        uint32_t id = timer.SetTimer(LayerTimer::QP_NORMAL, 0, &call, &body, 1, nullptr, name);
        uint64_t const deadline = hx::time::time_ms() + 30000;
        while (calls.load() == before && hx::time::time_ms() < deadline)
            std::this_thread::yield();
        EXPECT_GT(calls.load(), before) << "never called";
        EXPECT_EQ(timer.KillTimer(id), hx::NoError);
    };
    comeAndGo();
    // The timer thread's own statistics dump may allocate during a window, once a second: what a
    // kill leaves behind shows in every window, so one clean window of five is enough. Each window
    // opens after two ticks, once whatever the last one left has gone.
    bool clean = false;
    long left = 0;
    for (int window = 0; window < 5 && !clean; ++window) {
        ASSERT_TRUE(awaitTicksRun(timer, 2));
        // The pacer has left as well.
        ASSERT_TRUE(eventually([&] { return timer.activeTimers() == 1u; }));
        gTimerAllocationBalance = 0;
        gCountTimerAllocations = true;
        comeAndGo();
        gCountTimerAllocations = false;
        left = gTimerAllocationBalance.load();
        clean = left == 0;
    }
    EXPECT_TRUE(clean) << left << " allocations not yet freed when the kill returned";
#endif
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
    ASSERT_TRUE(awaitTicksRun(timer, 3));
    ASSERT_TRUE(eventually([&] { return timer.activeTimers() == 1u; }));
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

namespace {

void recordThreadId(void* tid, unsigned long const&)
{
    static_cast<std::atomic<long>*>(tid)->store(long(::syscall(SYS_gettid)));
}

// The kernel's id of the thread of `timer`, told by a timer that runs on it.
long timerThreadId(LayerTimer& timer)
{
    std::atomic<long> tid { 0 };
    uint32_t id = timer.SetTimer(LayerTimer::QP_FIRST, 0, &recordThreadId, &tid, 1, nullptr, "thread id");
    eventually([&] { return tid.load() != 0; });
    timer.KillTimer(id);
    return tid.load();
}

// How often the thread went to sleep or was put aside: every wake-up costs one.
uint64_t switchesOfThread(long tid)
{
    return hx::test::contextSwitchesIn(hx::test::procFile("/proc/self/task/" + std::to_string(tid) + "/status"));
}

} // namespace

// Between the calls of a timer with a long period the thread sleeps, and yet every call comes at
// its tick, a period after the one before, at the time of that tick.
TEST(LayerTimer, WakesOnlyForTicksWithADueCall)
{
    // About half a second: the dump timer's calls (every 63 ticks) fall between.
    constexpr int cPeriod = 31;
    constexpr size_t cPeriods = 4;
    constexpr int64_t cTickQs = 16000;
    std::mutex lock;
    std::vector<std::pair<uint32_t, uint64_t>> calls; // tick count and time of each call
    std::function<void()> body;
    auto const made = [&] {
        std::lock_guard guard(lock);
        return calls.size();
    };
    LayerTimer timer(16);
    body = [&] {
        std::lock_guard guard(lock);
        calls.emplace_back(timer.tickCount(), hx::time::time_qs());
    };
    long const tid = timerThreadId(timer);
    ASSERT_NE(tid, 0);
    uint32_t id = timer.SetTimer(LayerTimer::QP_NORMAL, 0, &call, &body, cPeriod, nullptr, "slow");
    ASSERT_TRUE(eventually([&] { return made() >= 1; }));
    uint64_t const from = switchesOfThread(tid);
    ASSERT_TRUE(eventually([&] { return made() >= cPeriods + 1; }));
    uint64_t const slept = switchesOfThread(tid) - from;
    timer.KillTimer(id);
    // Each period its own call and at most one of the dump timer, each a wake-up and perhaps a
    // preemption; a thread that wakes at every tick sleeps 31 times a period.
    EXPECT_LE(slept, cPeriods * 6) << "the timer's thread went to sleep " << slept << " times in " << cPeriods
                                   << " periods of " << cPeriod << " ticks";
    std::lock_guard guard(lock);
    for (size_t i = 1; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].first - calls[i - 1].first, uint32_t(cPeriod)) << "call " << i;
        // Against the grid of the first call: never early by more than the grid's own play, and
        // not late by a period even on a busy machine.
        int64_t const drift
            = int64_t(calls[i].second - calls[0].second) - int64_t(calls[i].first - calls[0].first) * cTickQs;
        EXPECT_GE(drift, -2 * cTickQs) << "call " << i;
        EXPECT_LT(drift, cPeriod * cTickQs) << "call " << i;
    }
}

// The time-out list's entry is due at every tick, but has nothing to do before its earliest
// time-out: the thread sleeps until then, also when a nearer time-out comes while it sleeps.
TEST(LayerTimer, SleepsUntilTheNextTimeOutIsDue)
{
    struct Case {
        char const* name;
        std::vector<int> delaysMs; // started in this order
    } const cases[] = {
        { "one time-out", { 600 } },
        { "a nearer one started while it sleeps for a later one", { 900, 300 } },
    };
    for (Case const& c : cases) {
        long const tid = timerThreadId(LayerTimer::get());
        ASSERT_NE(tid, 0) << c.name;
        std::mutex lock;
        std::vector<std::pair<uint64_t, uint64_t>> fired; // due and called, time_ms
        uint64_t const from = switchesOfThread(tid);
        uint64_t const startMs = hx::time::time_ms();
        for (int delay : c.delaysMs) {
            uint64_t const due = hx::time::time_ms() + uint64_t(delay);
            hx::time::TimeOutTimer::start(
                delay,
                [&lock, &fired, due] {
                    std::lock_guard guard(lock);
                    fired.emplace_back(due, hx::time::time_ms());
                },
                c.name);
        }
        ASSERT_TRUE(eventually([&] {
            std::lock_guard guard(lock);
            return fired.size() == c.delaysMs.size();
        })) << c.name;
        uint64_t const slept = switchesOfThread(tid) - from;
        uint64_t const spanS = (hx::time::time_ms() - startMs) / 1000 + 1;
        // A wake-up for each time-out, one for the entry's going, one a second for the dump timer,
        // each perhaps preempted; at every tick it would be 62 a second.
        EXPECT_LE(slept, (c.delaysMs.size() + 1 + spanS) * 3)
            << c.name << ": the timer's thread went to sleep " << slept << " times";
        std::lock_guard guard(lock);
        for (auto const& [due, called] : fired) {
            EXPECT_GE(called, due) << c.name << ": never early";
            EXPECT_LT(called, due + 500) << c.name;
        }
        for (size_t i = 1; i < fired.size(); ++i)
            EXPECT_LE(fired[i - 1].first, fired[i].first) << c.name << ": in due order";
    }
    LayerTimer::releaseSingleton();
}

// A look armed again from its owner's thread after each time-out, as a service's periodic check
// is: the list's entry goes with each time-out and comes anew with the next, and yet the thread
// wakes only to plan its sleep anew and at the due time, not at the entry's first tick nor at its
// going.
TEST(LayerTimer, TimeOutsArmedOneAfterAnotherWakeTheThreadTwiceEach)
{
    constexpr int cDelayMs = 150;
    constexpr int cRounds = 10;
    long const tid = timerThreadId(LayerTimer::get());
    ASSERT_NE(tid, 0);
    auto const wakeUps = [tid] {
        return hx::test::contextSwitchesIn(
            hx::test::procFile("/proc/self/task/" + std::to_string(tid) + "/status"), true);
    };
    uint64_t const from = wakeUps();
    uint64_t const startMs = hx::time::time_ms();
    for (int round = 0; round < cRounds; ++round) {
        std::atomic<uint64_t> calledMs { 0 };
        uint64_t const due = hx::time::time_ms() + cDelayMs;
        hx::time::TimeOutTimer::start(
            cDelayMs, [&calledMs] { calledMs = hx::time::time_ms(); }, "look");
        ASSERT_TRUE(eventually([&] { return calledMs.load() != 0; })) << round;
        EXPECT_GE(calledMs.load(), due) << round << ": never early";
        EXPECT_TRUE(eventually([] { return !hx::time::TimeOutTimer::isRegistered(); })) << round;
    }
    uint64_t const woke = wakeUps() - from;
    uint64_t const spanS = (hx::time::time_ms() - startMs) / 1000 + 1;
    // Two for each time-out and one a second for the dump timer; three for each before.
    EXPECT_LE(woke, 2 * cRounds + 2 * spanS) << "the timer's thread woke " << woke << " times";
    LayerTimer::releaseSingleton();
}

// Timers of one period share their ticks wherever they were set, and a period that divides
// another meets it at its ticks: the thread wakes once for all of them.
TEST(LayerTimer, TimersOfOnePeriodShareTheirTicks)
{
    struct Case {
        char const* name;
        int period;
        std::mutex lock;
        std::vector<uint32_t> ticks; // the tick count of each call
        std::function<void()> body;
        uint32_t id = LayerTimer::INVALID_HANDLE;
        size_t calls()
        {
            std::lock_guard guard(lock);
            return ticks.size();
        }
    } cases[] = { { "first of period 5", 5, {}, {}, {} }, { "second of period 5, set later", 5, {}, {}, {} },
        { "of period 10, set later still", 10, {}, {}, {} } };
    LayerTimer timer(16);
    for (Case& c : cases) {
        c.body = [&timer, &c] {
            std::lock_guard guard(c.lock);
            c.ticks.push_back(timer.tickCount());
        };
        // Set at different ticks: a timer's phase must not come from the tick of its setting.
        ASSERT_TRUE(awaitTicksRun(timer, 2)) << c.name;
        c.id = timer.SetTimer(LayerTimer::QP_NORMAL, 0, &call, &c.body, c.period, nullptr, c.name);
    }
    ASSERT_TRUE(eventually([&] { return cases[2].calls() >= 3; }));
    for (Case& c : cases) {
        timer.KillTimer(c.id);
        std::lock_guard guard(c.lock);
        for (uint32_t const tick : c.ticks)
            EXPECT_EQ(tick % uint32_t(c.period), 0u) << c.name << ": called at tick " << tick;
    }
    // Where both of period 5 ran, they ran at the same ticks.
    std::lock_guard first(cases[0].lock);
    std::lock_guard second(cases[1].lock);
    std::vector<uint32_t> shared;
    std::set_intersection(cases[0].ticks.begin(), cases[0].ticks.end(), cases[1].ticks.begin(), cases[1].ticks.end(),
        std::back_inserter(shared));
    EXPECT_GE(shared.size(), cases[1].ticks.size() - 1) << "the later one runs at the earlier one's ticks";
}
