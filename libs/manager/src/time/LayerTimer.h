// hx::time::LayerTimer: the process-wide timer service. One thread, "LayerTimer", wakes once per
// tick (16 ms) and calls every registered callback whose period has run out, sorted by id, each
// under the lock its registrant named, taken by try-lock so a busy lock never blocks the tick (the
// call moves to the next tick). It keeps statistics on its punctuality and on every callback.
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
    // Registers a callback; it becomes active at the start of the next tick. A period below 1
    // counts as 1; no lock means the default callback lock; an empty name is "undefined".
    uint32_t SetTimer(QUEUE_POSITION position, uint32_t order, CallbackFunction callback, void* userData, int period,
        threading::Lockable const* lock, std::string const& name);
    // Stops a timer and sets `id` to INVALID_HANDLE. NoError, or sl_GeneralException for
    // INVALID_HANDLE (nothing changed) and for an id that is not registered or killed already.
    ErrorID KillTimer(uint32_t& id, threading::Lockable const* unused = nullptr);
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
};

} // namespace hx::time
