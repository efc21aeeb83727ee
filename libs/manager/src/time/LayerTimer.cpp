#include "time/LayerTimer.h"

#include "FullLog.h"
#include "LogTiming.h"
#include "basic_service.h"
#include "threading/InteractiveDesktop.h"
#include "time/Time.h"
#include "time/TimeOutTimer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace hx::time {

namespace {

constexpr uint32_t cRunningNumberBits = 18;
constexpr uint32_t cRunningNumberMask = (1u << cRunningNumberBits) - 1;

std::atomic<uint32_t> gRunningNumber { 0 };

// A sorted list of ids: whether it took `id` (false when it held it already).
bool insertTimerId(std::vector<uint32_t>& ids, uint32_t id)
{
    auto const at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at != ids.end() && *at == id)
        return false;
    ids.insert(at, id);
    return true;
}

void eraseTimerId(std::vector<uint32_t>& ids, uint32_t id)
{
    auto const at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at != ids.end() && *at == id)
        ids.erase(at);
}

bool holdsTimerId(std::vector<uint32_t> const& ids, uint32_t id)
{
    return std::binary_search(ids.begin(), ids.end(), id);
}

using TimerHint = std::pair<uint32_t, uint64_t>;

std::vector<TimerHint>::iterator timerHintOf(std::vector<TimerHint>& hints, uint32_t id)
{
    return std::lower_bound(
        hints.begin(), hints.end(), id, [](TimerHint const& hint, uint32_t wanted) { return hint.first < wanted; });
}

void eraseTimerHint(std::vector<TimerHint>& hints, uint32_t id)
{
    auto const at = timerHintOf(hints, id);
    if (at != hints.end() && at->first == id)
        hints.erase(at);
}

// The longest sleep planned at once, in ticks: the dump timer wakes the thread far earlier anyway.
constexpr uint32_t cMostIdleTicks = 1u << 20;

} // namespace

LayerTimer::LayerTimer(uint32_t periodMs)
    : threading::ThreadObj("LayerTimer", false, true)
    , mTickQs(periodMs > 4 ? periodMs * 1000 : 4000)
    , mLastTickQs(time_qs())
    , mCurrentTickQs(static_cast<unsigned long>(mLastTickQs))
{
    // Registering the first timer starts the thread.
    mDumpTimerId = SetTimer(QP_NORMAL, 0, &LayerTimer::DumpThreadTimings, this,
        int((threading::cProfileThreadPeriodMs * 1000 + mTickQs / 2) / mTickQs), nullptr,
        MakeMSVCLikeFuncAndLine("hx::time::LayerTimer::LayerTimer(ACE_UINT32)", 44));
}

LayerTimer::~LayerTimer()
{
    KillTimer(mDumpTimerId);
    State const state = getState();
    if (state == Starting || state == Running) {
        // The sleeping thread plans again on a signal, not on the finish request alone.
        FinishWithoutJoin();
        mReplan.store(true);
        SignalTask();
        FinishThread(threading::cInfinite);
    }
    ProcessPendingCallbacks();
    TimeOutTimer::onLayerTimerGone();
}

uint32_t LayerTimer::getTicksFromPeriodMs(uint32_t periodMs)
{
    uint64_t const tick = get().tickLengthQs();
    // In 64 bits: periods above 71 minutes (the 36-hour renewals) overflow 32-bit microseconds.
    return uint32_t((uint64_t(periodMs) * 1000 + tick / 2) / tick);
}

uint32_t LayerTimer::GetNextIterator(QUEUE_POSITION position, uint32_t order)
{
    uint32_t const slot = (position == QP_LATE ? 4095 - order : order) & 0xFFF;
    uint32_t const number = (gRunningNumber.fetch_add(1) + 1) & cRunningNumberMask;
    return (uint32_t(position & 3) << 30) | (slot << cRunningNumberBits) | number;
}

uint32_t LayerTimer::SetTimer(QUEUE_POSITION position, uint32_t order, CallbackFunction callback, void* userData,
    int period, threading::Lockable const* lock, std::string const& name, uint64_t idleUntilQs)
{
    CallBackInfo entry;
    entry.callback = callback;
    entry.userData = userData;
    entry.period = entry.remaining = std::max(period, 1);
    entry.lock = lock ? lock : &mDefaultCallbackLock;
    std::string_view const given = name.empty() ? std::string_view("undefined") : std::string_view(name);
    given.copy(entry.name.data(), std::min(given.size(), entry.name.size() - 1));
    {
        // Lock order: pending additions, then registration.
        threading::ScopedLock pendingGuard(mPending);
        threading::ScopedLock guard(mRegistrationLock);
        // After 2^18 registrations the running number wraps: skip ids still in use.
        for (uint32_t tries = 0; tries <= cRunningNumberMask; ++tries) {
            uint32_t const id = GetNextIterator(position, order);
            if (id != INVALID_HANDLE && insertTimerId(mIdsInUse, id)) {
                entry.id = id;
                break;
            }
        }
        if (entry.id == INVALID_HANDLE)
            return INVALID_HANDLE;
        if (idleUntilQs != 0) {
            std::lock_guard<std::mutex> hintGuard(mHintLock);
            mHints.insert(timerHintOf(mHints, entry.id), { entry.id, idleUntilQs });
        }
        mPending.push_back(entry);
    }
    State const state = getState();
    if (state != Starting && state != Running) {
        Start();
        increasePriority(1);
    }
    // A thread asleep through idle ticks takes the timer over at the next tick of the grid, or at
    // the tick it wakes for when that comes before the timer's hint.
    if (idleUntilQs == 0 || idleUntilQs < mPlannedWakeQs.load()) {
        mReplan.store(true);
        SignalTask();
    }
    return entry.id;
}

void LayerTimer::wakeAt(uint32_t id, uint64_t dueQs)
{
    {
        std::lock_guard<std::mutex> guard(mHintLock);
        auto const at = timerHintOf(mHints, id);
        if (at != mHints.end() && at->first == id)
            at->second = dueQs;
        else
            mHints.insert(at, { id, dueQs });
    }
    if (dueQs < mPlannedWakeQs.load()) {
        mReplan.store(true);
        SignalTask();
    }
}

ErrorID LayerTimer::KillTimer(uint32_t& id, threading::Lockable const*)
{
    if (id == INVALID_HANDLE)
        return sl_GeneralException;
    uint32_t const target = id;
    id = INVALID_HANDLE;
    {
        // A timer not yet taken over by the timer thread goes here and now.
        threading::ScopedLock pendingGuard(mPending);
        auto const pending = std::find_if(
            mPending.begin(), mPending.end(), [target](CallBackInfo const& entry) { return entry.id == target; });
        if (pending != mPending.end()) {
            mPending.erase(pending);
            threading::ScopedLock guard(mRegistrationLock);
            eraseTimerId(mIdsInUse, target);
            std::lock_guard<std::mutex> hintGuard(mHintLock);
            eraseTimerHint(mHints, target);
            return NoError;
        }
    }
    std::unique_lock<std::mutex> guard(mKillLock);
    bool registered;
    {
        threading::ScopedLock registration(mRegistrationLock);
        registered = holdsTimerId(mIdsInUse, target) && insertTimerId(mKills, target);
    }
    // The timer thread reads the kills under this lock before it begins a call, so only a call
    // that began before can still be running. On the timer thread that is the caller itself.
    // A thread asleep through idle ticks removes the entry at the next tick it wakes for: a kill
    // never makes it wake sooner.
    if (!onTimerThread())
        mCallEnded.wait(guard, [&] { return mRunningId != target; });
    return registered ? NoError : sl_GeneralException;
}

void LayerTimer::ProcessPendingCallbacks()
{
    {
        threading::ScopedLock pendingGuard(mPending);
        threading::ScopedLock guard(mRegistrationLock);
        uint32_t const ticks = mTickCount.load();
        for (CallBackInfo& entry : mPending) {
            // Due at the ticks whose count is a multiple of the period: timers of one period share
            // their ticks, and one wake-up serves them all.
            uint32_t const period = uint32_t(entry.period);
            entry.remaining = int((period - ticks % period) % period);
            auto const at = std::lower_bound(mTimers.begin(), mTimers.end(), entry.id,
                [](CallBackInfo const& timer, uint32_t id) { return timer.id < id; });
            mTimers.insert(at, std::move(entry));
            mActiveTimers.fetch_add(1);
        }
        mPending.clear();
    }
    std::lock_guard<std::mutex> killGuard(mKillLock);
    threading::ScopedLock guard(mRegistrationLock);
    if (mKills.empty())
        return;
    std::lock_guard<std::mutex> hintGuard(mHintLock);
    size_t kept = 0;
    for (size_t at = 0; at < mTimers.size(); ++at) {
        if (holdsTimerId(mKills, mTimers[at].id)) {
            eraseTimerId(mIdsInUse, mTimers[at].id);
            eraseTimerHint(mHints, mTimers[at].id);
            mActiveTimers.fetch_sub(1);
            continue;
        }
        if (kept != at)
            mTimers[kept] = std::move(mTimers[at]);
        ++kept;
    }
    mTimers.erase(mTimers.begin() + std::ptrdiff_t(kept), mTimers.end());
    mKills.clear();
}

void LayerTimer::runDueCallbacks()
{
    // Callbacks add and kill through the pending and kill lists only: the entries stay in place.
    for (CallBackInfo& entry : mTimers) {
        if (entry.remaining == 0 || entry.missed) {
            {
                std::lock_guard<std::mutex> guard(mKillLock);
                // Killed: not called again, and removed at the next tick.
                if (holdsTimerId(mKills, entry.id))
                    continue;
                mRunningId = entry.id;
            }
            if (entry.lock->try_lock()) {
                MonitorCallDuration monitor(entry.name.data(), threading::cLeastFooDurationQs);
                StopWatch watch(entry.statistics, true);
                entry.callback(entry.userData, mCurrentTickQs);
                entry.missed = false;
                watch.Stop();
                entry.lock->unlock();
            } else {
                entry.missed = true;
            }
            {
                std::lock_guard<std::mutex> guard(mKillLock);
                mRunningId = INVALID_HANDLE;
            }
            mCallEnded.notify_all();
            if (entry.remaining == 0)
                entry.remaining = entry.period;
        }
        --entry.remaining;
    }
}

unsigned LayerTimer::nextSleepMs(int64_t& mark, int32_t& carry) const
{
    int32_t const tick = int32_t(mTickQs);
    int64_t const now = int64_t(time_qs());
    int32_t const elapsed = int32_t(std::clamp<int64_t>(now - mark, 0, int64_t(tick) * 10));
    int32_t const late = std::max(carry + elapsed - tick, -(tick / 2));
    mark = now;
    if (late > tick) {
        // More than a tick behind: skip the sleep to catch up.
        carry = late - tick;
        return 0;
    }
    int32_t const rest = tick - late;
    carry = late;
    return rest >= 4096 ? unsigned(rest / 1024) : 4u;
}

ErrorID LayerTimer::OnBeginThread()
{
    mDesktop = threading::InteractiveDesktopLCI::gGetSingletonFoo(threading::GetCurrentThreadId());
    int64_t mark = int64_t(time_qs());
    int32_t carry = 0;
    for (;;) {
        mDesktop->switchToInputDesktop();
        uint64_t const now = time_qs();
        mCurrentTickQs = static_cast<unsigned long>(now);
        if (mLastTickQs != 0) {
            uint32_t const deviation = uint32_t(std::llabs(int64_t(mLastTickQs + mTickQs) - int64_t(now)));
            mDeviationSumQs.fetch_add(deviation);
            if (deviation > mMaxDeviationQs.load())
                mMaxDeviationQs.store(deviation);
            mTickCount.fetch_add(1);
        }
        mLastTickQs = now;
        resetStatisticsWhenAsked();
        ProcessPendingCallbacks();
        runDueCallbacks();
        uint32_t const idle = sleepThroughIdleTicks(nextSleepMs(mark, carry));
        mark += int64_t(idle) * mTickQs;
        passIdleTicks(idle);
        if (receivedFinishAndEmptyQueue())
            return NoError;
    }
}

uint32_t LayerTimer::sleepThroughIdleTicks(unsigned firstMs)
{
    uint64_t const tickQs = time_qs() + uint64_t(firstMs) * 1000;
    // While it plans, every hint asks it to plan again: the flag is cleared before the state is read.
    mPlannedWakeQs.store(UINT64_MAX);
    mReplan.store(false);
    uint32_t idle = idleTicksAfter(tickQs);
    for (;;) {
        uint64_t const wakeQs = tickQs + uint64_t(idle) * mTickQs;
        mPlannedWakeQs.store(wakeQs);
        uint64_t const now = time_qs();
        if (now >= wakeQs)
            break;
        unsigned const ms = unsigned((wakeQs - now + 999) / 1000);
        if (!threading::runTasksUntil([this] { return mReplan.load() || receivedFinish(); }, ms))
            continue;
        mReplan.store(false);
        // Ticks already slept through stay passed; the next one of the grid may come at once.
        uint64_t const at = time_qs();
        uint32_t const passed = at <= tickQs ? 0 : uint32_t(std::min<uint64_t>((at - tickQs) / mTickQs, idle));
        if (receivedFinish()) {
            // What was posted before the finish request still runs.
            threading::SleepEx(0);
            idle = passed;
            break;
        }
        mPlannedWakeQs.store(UINT64_MAX);
        uint32_t const next = passed + (at > tickQs + uint64_t(passed) * mTickQs ? 1u : 0u);
        idle = std::min(idle, std::max(next, idleTicksAfter(tickQs)));
    }
    mPlannedWakeQs.store(UINT64_MAX);
    return idle;
}

uint32_t LayerTimer::idleTicksAfter(uint64_t tickQs)
{
    // Lock order: pending additions, then kills, then hints.
    threading::ScopedLock pendingGuard(mPending);
    std::lock_guard<std::mutex> killGuard(mKillLock);
    std::lock_guard<std::mutex> hintGuard(mHintLock);
    // The first due tick of a timer `remaining` ticks from its next call, or of one taken over from
    // the pending list, at or after its hint, on its own period's grid.
    auto const dueTicks = [this, tickQs](uint32_t id, uint64_t remaining, uint64_t period) -> uint64_t {
        auto const hint = timerHintOf(mHints, id);
        if (hint == mHints.end() || hint->first != id || hint->second <= tickQs)
            return remaining;
        uint64_t const quiet = (hint->second - tickQs + mTickQs - 1) / mTickQs;
        return quiet > remaining ? remaining + (quiet - remaining + period - 1) / period * period : remaining;
    };
    uint32_t idle = cMostIdleTicks;
    uint32_t const ticks = mTickCount.load();
    for (CallBackInfo const& entry : mPending) {
        // A hinted one is taken over at the tick it is due first, as if it had been taken over at
        // once; any other at the next tick.
        auto const hint = timerHintOf(mHints, entry.id);
        if (hint == mHints.end() || hint->first != entry.id || hint->second <= tickQs)
            return 0;
        uint64_t const period = uint64_t(entry.period);
        uint64_t const remaining = (period - (ticks + 1) % period) % period;
        idle = uint32_t(std::min<uint64_t>(idle, dueTicks(entry.id, remaining, period)));
    }
    for (CallBackInfo const& entry : mTimers) {
        // Killed entries are never called again; they leave at the next tick the thread wakes for.
        if (idle == 0 || holdsTimerId(mKills, entry.id))
            continue;
        if (entry.missed)
            return 0;
        idle = uint32_t(std::min<uint64_t>(
            idle, dueTicks(entry.id, uint64_t(std::max(entry.remaining, 0)), uint64_t(entry.period))));
    }
    return idle;
}

void LayerTimer::passIdleTicks(uint32_t ticks)
{
    if (ticks == 0)
        return;
    for (CallBackInfo& entry : mTimers) {
        // A hinted timer's calls slept through keep its phase: it stays on its period's grid.
        int64_t const left = int64_t(entry.remaining) - int64_t(ticks);
        entry.remaining = int(left >= 0 ? left : (left % entry.period + entry.period) % entry.period);
    }
    mTickCount.fetch_add(ticks);
    // The ticks slept through came on time: the next one is measured against the grid.
    mLastTickQs += uint64_t(ticks) * mTickQs;
}

bool LayerTimer::onTimerThread() const
{
    return pthread_equal(threading::GetCurrentThreadId(), getSystemId());
}

void LayerTimer::restartTimingPeriod()
{
    Thread::restartTimingPeriod();
    // The registry's dump calls this on every thread; only the timer thread touches its timers.
    mResetStatistics.store(true);
    if (onTimerThread())
        resetStatisticsWhenAsked();
}

void LayerTimer::resetStatisticsWhenAsked()
{
    if (!mResetStatistics.exchange(false))
        return;
    for (CallBackInfo& entry : mTimers)
        entry.statistics.reset();
}

void LayerTimer::dumpTiming(std::ostream& out)
{
    struct Listed {
        float usage;
        uint64_t total;
        std::string text;
    };
    std::vector<Listed> listed;
    // Other threads leave the timers to the timer thread and list none.
    static std::vector<CallBackInfo> const cNoTimers;
    std::vector<CallBackInfo> const& timers = onTimerThread() ? mTimers : cNoTimers;
    for (CallBackInfo const& entry : timers) {
        float const usage = cpuUsageInPercent(static_cast<long>(entry.statistics.total));
        if (usage * 6 < float(threading::cLeastUsagePercentage)
            && entry.statistics.longest < threading::cLeastFooDurationQs)
            continue;
        char text[500];
        std::snprintf(text, size_t(basic_service::set_final_char(text, sizeof text)),
            "'%s' (calls: %u, max. duration: %uqs)", entry.name.data(), entry.statistics.count,
            unsigned(entry.statistics.longest));
        listed.push_back({ usage, entry.statistics.total, text });
    }
    std::stable_sort(listed.begin(), listed.end(), [](Listed const& a, Listed const& b) { return a.total > b.total; });
    Thread::dumpTiming(out);
    FullLog::incTab(1);
    for (auto const& item : listed)
        out << std::endl << tab << item.usage << "% (" << item.total << "qs) within " << item.text;
    FullLog::incTab(-1);
}

void LayerTimer::DumpThreadTimings(void*, unsigned long const&)
{
    threading::Thread::dumpAllThreadTimings();
}

std::ostream& operator<<(std::ostream& out, LayerTimer const& timer)
{
    uint32_t const ticks = std::max(timer.mTickCount.load(), 1u);
    return out << "layer timer rised " << ticks
               << " events, herby a average variation of: " << timer.mDeviationSumQs.load() / ticks
               << "qs, max. variation: " << timer.mMaxDeviationQs.load() << "qs, currently "
               << timer.mActiveTimers.load() << " active timer(s).";
}

} // namespace hx::time
