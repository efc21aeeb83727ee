// hx::time::PeriodicTimer runs a task every N milliseconds on the task's own target thread: the
// layer timer only posts it, so a slow task never holds up the timer thread. Each posting is
// counted until it has run, so stopping can wait for the last call.
// A task that knows it has nothing to do before some time says so with idleUntil: the timer then
// posts nothing, and the layer timer need not wake for it, until the first period from then, so a
// sweep with nothing to sweep wakes no thread while its period and phase stay.
// One owner starts, changes and stops a timer; the layer-timer thread only reads the task.
// States: stopped (period -1, no id, no task) -> running (start) -> stopped (stopTimer,
// awaitLastCallAndStop, destructor); changePeriod goes from running to running.
#pragma once

#include "delegate/Task.h"
#include "threading/CountableEvent.h"
#include "time/LayerTimer.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace hx::time {

class PeriodicTimer {
public:
    PeriodicTimer();
    PeriodicTimer(PeriodicTimer const&) = delete;
    PeriodicTimer& operator=(PeriodicTimer const&) = delete;
    // Stops a running timer and waits for its postings to finish.
    virtual ~PeriodicTimer();

    // Posts the task at once and then every period. Returns the layer-timer id.
    uint32_t start(SmartPtr<delegate::Foo_w_ArgsBase> const& task, uint32_t periodMs, std::string const& name,
        LayerTimer::QUEUE_POSITION position);
    // The same without the first posting. The task must not be empty.
    uint32_t start_wo_initialCall(SmartPtr<delegate::Foo_w_ArgsBase> const& task, uint32_t periodMs,
        std::string const& name, LayerTimer::QUEUE_POSITION position);
    void stopTimer();
    // Stops and waits, running the caller's own queue, until no posting is left.
    void awaitLastCallAndStop();
    // Restarts with another period and posts at once; the same period changes nothing.
    void changePeriod(uint32_t periodMs);
    bool isRunning() const;
    // Nothing to do before `dueQs` (time_qs); replaces an earlier hint, and start clears it. The
    // owner's call, as start and stop are.
    void idleUntil(uint64_t dueQs);

    // Layer-timer callbacks; user data is the PeriodicTimer.
    static void onPeriodicTimer(void* self, unsigned long const& currentTickQs);
    static void onSingleTimer(void* self, unsigned long const& currentTickQs);
    // To the task's thread, or to the calling thread when it names none.
    static void post(SmartPtr<delegate::Foo_w_ArgsBase> const& task);

    // Postings that have not run yet.
    int32_t inFlight() const { return mInFlight->ticks(); }

private:
    // The task as posted: the owner's task, counted by the in-flight counter.
    SmartPtr<delegate::Foo_w_ArgsBase> mTask;
    SmartPtr<threading::CountableEvent> mInFlight;
    int mPeriod = -1;
    LayerTimer::QUEUE_POSITION mPosition = LayerTimer::QP_NORMAL;
    std::string mName;
    uint32_t mTimerId = LayerTimer::INVALID_HANDLE;
    // Before this time_qs the periods post nothing.
    std::atomic<uint64_t> mIdleUntilQs { 0 };
    // The owner's task, kept for changePeriod.
    SmartPtr<delegate::Foo_w_ArgsBase> mOwnerTask;
};

} // namespace hx::time
