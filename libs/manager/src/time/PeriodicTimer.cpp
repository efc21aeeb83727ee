/*
 * Turns layer-timer ticks into tasks posted for the owner: the timer callback runs no owner code
 * itself, it posts a wrapper around the owner's task. The wrapper carries a shared in-flight
 * counter, which lets a stop wait until postings already made have been dealt with. Stopping
 * therefore goes in two steps, first the kill, then the wait.
 */
#include "time/PeriodicTimer.h"

#include "threading/Post.h"
#include "threading/ThreadObj.h"

namespace hx::time {

namespace {

// Runs the owner's task and counts the posting in the timer's in-flight counter.
class CountedTask : public delegate::Foo_w_ArgsBase {
public:
    CountedTask(SmartPtr<delegate::Foo_w_ArgsBase> const& task, SmartPtr<threading::CountableEvent> const& inFlight)
        : Foo_w_ArgsBase(task->getThreadContext(), inFlight)
        , mTask(task)
    {
    }
    void deliver() const override { mTask->deliver(); }

private:
    SmartPtr<delegate::Foo_w_ArgsBase> mTask;
};

} // namespace

PeriodicTimer::PeriodicTimer()
    : mInFlight(new threading::CountableEvent(1))
{
}

PeriodicTimer::~PeriodicTimer()
{
    // After a plain stopTimer this is false and nothing is waited for; a posting still queued
    // keeps the task alive through its own reference.
    if (isRunning())
        awaitLastCallAndStop();
}

uint32_t PeriodicTimer::start(SmartPtr<delegate::Foo_w_ArgsBase> const& task, uint32_t periodMs,
    std::string const& name, LayerTimer::QUEUE_POSITION position)
{
    uint32_t const id = start_wo_initialCall(task, periodMs, name, position);
    post(mTask);
    return id;
}

uint32_t PeriodicTimer::start_wo_initialCall(SmartPtr<delegate::Foo_w_ArgsBase> const& task, uint32_t periodMs,
    std::string const& name, LayerTimer::QUEUE_POSITION position)
{
    mOwnerTask = task;
    mTask = new CountedTask(task, mInFlight);
    mPosition = position;
    mName = name;
    mPeriod = int(periodMs);
    // Set before SetTimer, because the callback may run on the timer thread before that call
    // returns.
    mIdleUntilQs.store(0);
    // With a 16 ms tick, 40 ms is 2.5 ticks and becomes 3, so calls come every 48 ms.
    mTimerId = LayerTimer::get().SetTimer(position, 0, &PeriodicTimer::onPeriodicTimer, this,
        int(LayerTimer::getTicksFromPeriodMs(periodMs)), nullptr, name);
    return mTimerId;
}

void PeriodicTimer::onPeriodicTimer(void* self, unsigned long const& currentTickQs)
{
    auto* timer = static_cast<PeriodicTimer*>(self);
    // Ticks the thread wakes for anyway still call in here, so the hint is checked again.
    if (currentTickQs < timer->mIdleUntilQs.load())
        return;
    post(timer->mTask);
}

void PeriodicTimer::onSingleTimer(void* self, unsigned long const&)
{
    auto* timer = static_cast<PeriodicTimer*>(self);
    // Must precede stopTimer, which drops mTask.
    post(timer->mTask);
    timer->stopTimer();
}

void PeriodicTimer::post(SmartPtr<delegate::Foo_w_ArgsBase> const& task)
{
    if (task)
        threading::post(task);
}

void PeriodicTimer::stopTimer()
{
    // Killing first means no callback on another thread still reads mTask when it is reset.
    LayerTimer::get().KillTimer(mTimerId);
    mPeriod = -1;
    mTask.reset();
    mOwnerTask.reset();
}

void PeriodicTimer::awaitLastCallAndStop()
{
    stopTimer();
    // The last posting's tick wakes the wait; one posted to this thread runs inside it.
    threading::CountableEvent* const inFlight = mInFlight.get();
    threading::runTasksUntil([inFlight] { return inFlight->ticks() == 0; }, threading::cInfinite, inFlight);
}

void PeriodicTimer::changePeriod(uint32_t periodMs)
{
    if (int(periodMs) == mPeriod)
        return;
    // Own reference, since stopTimer clears mOwnerTask.
    SmartPtr<delegate::Foo_w_ArgsBase> const task = mOwnerTask;
    stopTimer();
    // Posts one call at once and clears any idle hint.
    start(task, periodMs, mName, mPosition);
}

void PeriodicTimer::idleUntil(uint64_t dueQs)
{
    // Stored before wakeAt, so a call woken by a nearer time isn't skipped on the old value.
    mIdleUntilQs.store(dueQs);
    uint32_t const id = mTimerId;
    if (id != LayerTimer::INVALID_HANDLE)
        LayerTimer::get().wakeAt(id, dueQs);
}

bool PeriodicTimer::isRunning() const
{
    return mPeriod != -1 && mTimerId != LayerTimer::INVALID_HANDLE && mTask;
}

} // namespace hx::time
