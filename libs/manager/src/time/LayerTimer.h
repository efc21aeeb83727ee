// hx::time::LayerTimer: the process-wide timer service. One thread, "LayerTimer", keeps a grid of
// ticks (16 ms) and at each tick calls every registered callback whose period has run out, sorted
// by id, each under the lock its registrant named, taken by try-lock so a busy lock never blocks
// the tick (the call moves to the next tick). It keeps statistics on its punctuality and on every
// callback.
//
// A timer is due at the ticks whose count is a multiple of its period, so timers of one period
// (and of periods that divide each other) share their ticks wherever they were set. The thread
// wakes only for a tick at which a call is due: ticks without one pass while it sleeps and are
// counted as if they had come, so every timer keeps its period and phase. A timer whose
// calls have nothing to do before some time (the time-out list between its due times) says so with
// wakeAt, and the thread sleeps through its calls until then; at ticks it wakes for anyway such a
// timer is still called. A timer set (unless its first hint lies beyond the planned wake), a
// nearer wakeAt, a task posted to the thread and the finish request wake it at once; a
// new timer becomes active at the next tick of the grid (a hinted one at the first tick the thread
// wakes for, at the latest its first due tick), and a killed one leaves at the next tick the
// thread wakes for.
//
// SetTimer and KillTimer run on any thread; the registered set is touched only by the timer
// thread. A kill takes effect at once: no call of that timer begins after it. From another thread
// it returns as soon as no call of that timer is running, waiting only for one that had already
// begun, so the caller may then destroy what the callback uses; it never waits for a tick. A kill
// from inside a callback returns at once: its own call, if it is the one killed, runs to its end.
// The killed entry leaves the registered set at the next tick. The entries and the id lists keep
// their room once they have grown and an entry holds no memory of its own, so a timer's coming and
// going allocates nothing and leaves nothing to be freed at that tick (a fuzz target's leak check
// takes memory freed after an input as the input's).
// Lock order: pending-addition lock or kill lock before the registration lock.
#pragma once

#include "ErrorID.h"
#include "policies/Singleton.h"
#include "threading/Lockable.h"
#include "threading/ThreadObj.h"
#include "time/Statistic.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace hx::threading {
class InteractiveDesktopLCI;
// Period of the thread-timing dump, the call duration that is logged, and the usage threshold.
constexpr uint32_t cProfileThreadPeriodMs = 1000;
constexpr uint32_t cLeastFooDurationQs = 50000;
constexpr uint32_t cLeastUsagePercentage = 3;
} // namespace hx::threading

namespace hx::time {

class LayerTimer : public threading::ThreadObj, public ISingleton<LayerTimer> {
public:
    static constexpr uint32_t cDefaultTickMs = 16;
    // Calls of one tick run by position, then order (descending at QP_LATE), then registration.
    enum QUEUE_POSITION : uint32_t {
        QP_FIRST = 0,
        QP_NORMAL = 1,
        QP_LATE = 2,
        QP_LAST = 3,
    };
    using CallbackFunction = void (*)(void* userData, unsigned long const& currentTickQs);
    static constexpr uint32_t INVALID_HANDLE = 0xFFFFFFFF;

    struct CallBackInfo {
        CallbackFunction callback = nullptr;
        void* userData = nullptr;
        int period = 1; // ticks between calls
        int remaining = 1; // ticks until the next call
        bool missed = false; // the last due call found its lock busy
        threading::Lockable const* lock = nullptr;
        uint32_t id = INVALID_HANDLE;
        StopWatchCounter statistics;
        // For the statistics: the name given, cut to the room there is.
        std::array<char, 128> name {};
    };

    // The tick in milliseconds; 4 ms or less gives 4 ms.
    explicit LayerTimer(uint32_t periodMs);
    // Ends the thread; entries still registered are dropped without a call.
    ~LayerTimer() override;

    // The process's layer timer, created with a 16 ms tick when there is none.
    static LayerTimer& get() { return *getSingleton(cDefaultTickMs); }
    // The nearest whole number of ticks of the singleton's tick, a half going up.
    static uint32_t getTicksFromPeriodMs(uint32_t periodMs);
    // Registers a callback; it becomes active at the start of the next tick and is first called at
    // the first tick from then whose count is a multiple of its period. A period below 1 counts as
    // 1; no lock means the default callback lock; an empty name is "undefined". `idleUntilQs` is
    // its first wakeAt hint, given before it is registered: a thread asleep until before then is
    // not woken for the new timer, which it takes over at its next tick.
    uint32_t SetTimer(QUEUE_POSITION position, uint32_t order, CallbackFunction callback, void* userData, int period,
        threading::Lockable const* lock, std::string const& name, uint64_t idleUntilQs = 0);
    // Stops a timer and sets `id` to INVALID_HANDLE. NoError, or sl_GeneralException for
    // INVALID_HANDLE (nothing changed) and for an id that is not registered or killed already.
    ErrorID KillTimer(uint32_t& id, threading::Lockable const* unused = nullptr);
    // Timer `id` has nothing to do before `dueQs` (time_qs): the thread need not wake for its calls
    // until the first tick from then. Replaces the timer's earlier hint; a kill drops it. Any thread.
    void wakeAt(uint32_t id, uint64_t dueQs);
    // Carries out pending additions, then kill requests.
    void ProcessPendingCallbacks();
    // position (2 bits), order (12 bits; mirrored at QP_LATE), running number (18 bits).
    static uint32_t GetNextIterator(QUEUE_POSITION position, uint32_t order);

    // Both may be called on any thread; the timers' statistics are reset, and listed, by the
    // timer thread only.
    void restartTimingPeriod() override;
    void dumpTiming(std::ostream& out) override;
    static void DumpThreadTimings(void* self, unsigned long const& currentTickQs);

    uint32_t tickLengthQs() const { return mTickQs; }
    uint32_t tickCount() const { return mTickCount.load(); }
    uint32_t activeTimers() const { return mActiveTimers.load(); }
    friend std::ostream& operator<<(std::ostream& out, LayerTimer const& timer);

protected:
    ErrorID OnBeginThread() override;

private:
    bool onTimerThread() const;
    void resetStatisticsWhenAsked();
    void runDueCallbacks();
    // Milliseconds to sleep after this tick's work; keeps the ticks on their grid.
    unsigned nextSleepMs(int64_t& mark, int32_t& carry) const;
    // Sleeps until the next tick, `firstMs` from now, and on through the ticks after it at which no
    // call is due, running the tasks posted to the thread; wakes early to plan again when a timer is
    // set, a nearer wakeAt comes or the thread is told to finish. The ticks slept through.
    uint32_t sleepThroughIdleTicks(unsigned firstMs);
    // How many ticks after the one at `tickQs` may pass without a call: 0 when a call is due at it.
    uint32_t idleTicksAfter(uint64_t tickQs);
    // Counts `ticks` that passed without a call: the tick count rises and every timer comes nearer.
    void passIdleTicks(uint32_t ticks);

    std::vector<CallBackInfo> mTimers; // timer thread only; by id
    threading::CreateLockableType<std::vector<CallBackInfo>> mPending;
    uint32_t const mTickQs;
    threading::Lockable mRegistrationLock;
    threading::Lockable mDefaultCallbackLock;
    // Ids handed out and not yet removed, so a wrapped running number never reuses one; sorted.
    std::vector<uint32_t> mIdsInUse; // under mRegistrationLock
    uint64_t mLastTickQs;
    std::atomic<uint32_t> mTickCount { 1 };
    std::atomic<uint32_t> mDeviationSumQs { 0 };
    std::atomic<uint32_t> mMaxDeviationQs { 0 };
    std::atomic<uint32_t> mActiveTimers { 0 };
    std::atomic<bool> mResetStatistics { false };
    threading::InteractiveDesktopLCI* mDesktop = nullptr;
    uint32_t mDumpTimerId = INVALID_HANDLE;
    unsigned long mCurrentTickQs;
    // The kill lock: killed ids not yet removed, and the id whose call is running, which a killer
    // from another thread waits to end.
    std::mutex mKillLock;
    std::condition_variable mCallEnded;
    std::vector<uint32_t> mKills; // under mKillLock; sorted
    uint32_t mRunningId = INVALID_HANDLE; // under mKillLock
    // wakeAt's hints by id, sorted; their room is kept once grown.
    std::mutex mHintLock;
    std::vector<std::pair<uint32_t, uint64_t>> mHints; // under mHintLock
    // When the sleeping thread means to wake (time_qs; all bits while it is awake or planning), and
    // whether it has to plan that again.
    std::atomic<uint64_t> mPlannedWakeQs { UINT64_MAX };
    std::atomic<bool> mReplan { false };
};

} // namespace hx::time
