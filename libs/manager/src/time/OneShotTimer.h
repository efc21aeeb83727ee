// hx::time::OneShotTimer: calls a function once, a number of milliseconds after start, on the
// thread object that started it. Starting again replaces the pending call; stop and destruction
// cancel it. A cancelled call never runs, not even one whose time had come and that already waits
// in the thread's queue: the queued task checks, on the owner thread, that it is still the one
// wanted. Never early: the call comes at the first layer-timer tick (16 ms) after its time.
//
// One owner thread, a thread object: the first start binds the timer to the calling thread, and
// start, stop, isPending and the destructor of a timer with a call planned run there (checked in
// debug builds). The process-wide time-out list only queues the call, from the layer-timer thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <pthread.h>
#include <string>

namespace hx::time {

class OneShotTimer {
public:
    OneShotTimer();
    OneShotTimer(OneShotTimer const&) = delete;
    OneShotTimer& operator=(OneShotTimer const&) = delete;
    // Cancels the pending call.
    ~OneShotTimer();

    // Calls `call` (not empty) on this thread after `delayMs`, in place of any pending call. On a
    // thread that is not a thread object nothing is planned (logged; a broken rule in debug builds).
    void start(uint32_t delayMs, std::function<void()> call, std::string const& name);
    // Cancels the pending call, if any.
    void stop();
    // Whether a call is planned and has not run.
    bool isPending() const;

private:
    struct Plan;
    void checkOwner(char const* entry) const;

    std::shared_ptr<Plan> mPlan; // what the queued task reads, on the owner thread only
    long mTimeOutId = 0; // the time-out list's id of the pending call, 0 when none
    pthread_t mOwner {};
    bool mBound = false;
};

} // namespace hx::time
