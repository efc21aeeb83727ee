#include "time/OneShotTimer.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "threading/Post.h"
#include "threading/ThreadCheck.h"
#include "time/TimeOutTimer.h"

#include <utility>

namespace hx::time {

// The owner thread's view of the timer: which start is the wanted one. Shared with the queued
// tasks, so a task that runs after the timer has gone finds it cancelled.
struct OneShotTimer::Plan {
    uint64_t generation = 0; // counts starts and cancels; a task runs only for the current one
    bool pending = false;
};

OneShotTimer::OneShotTimer()
    : mPlan(std::make_shared<Plan>())
{
}

OneShotTimer::~OneShotTimer()
{
    // A timer with nothing planned may go on any thread: its owner may have ended already.
    if (mBound && mPlan->pending)
        stop();
}

void OneShotTimer::checkOwner(char const* entry) const
{
    HX_CHECK_THREAD(!mBound || pthread_equal(mOwner, pthread_self()), mOwner, entry);
    static_cast<void>(entry);
}

void OneShotTimer::start(uint32_t delayMs, std::function<void()> call, std::string const& name)
{
    checkOwner("hx::time::OneShotTimer::start");
    SmartPtr<threading::ThreadInfo> const thread = threading::currentThreadInfo();
    HX_CHECK_THREAD(bool(thread), pthread_self(), "hx::time::OneShotTimer::start outside a thread object");
    stop();
    if (!thread) {
        HX_LOG(LogError) << "OneShotTimer " << name << " started outside a thread object: not planned" << std::endl;
        return;
    }
    mOwner = pthread_self();
    mBound = true;
    uint64_t const generation = ++mPlan->generation;
    mPlan->pending = true;
    std::shared_ptr<Plan> const plan = mPlan;
    std::function<void()> const due = [plan, generation, call = std::move(call)] {
        if (plan->generation != generation || !plan->pending)
            return;
        plan->pending = false;
        call();
    };
    mTimeOutId = TimeOutTimer::start(
        int(std::min<uint32_t>(delayMs, INT32_MAX)),
        [thread, due] { threading::post2thread(thread, new delegate::FunctionTask(due)); }, name);
}

void OneShotTimer::stop()
{
    checkOwner("hx::time::OneShotTimer::stop");
    ++mPlan->generation;
    mPlan->pending = false;
    if (mTimeOutId != 0) {
        TimeOutTimer::stop(mTimeOutId);
        mTimeOutId = 0;
    }
}

bool OneShotTimer::isPending() const
{
    checkOwner("hx::time::OneShotTimer::isPending");
    return mPlan->pending;
}

} // namespace hx::time
