// hx::MessageLoop: makes the main thread a thread object whose queue is served by the Qt event
// loop. Every accepted post schedules, while its task is queued, one queued call on a main-thread
// QObject, and each call runs the front task (WaitEx(0)), so tasks posted from any thread run on
// the main thread in order, between Qt events, each with the Qt events that follow its post.
// Stop(code) ends the event loop after the tasks queued before it, and Start returns that code.
//
// One per process (ISingleton<MessageLoop>); bound to the main thread by the foundation start,
// unbound and deleted by its release; its own thread is never started. post, Stop, SignalTask
// and WaitUntilStart run on any thread; Start, TriggerTasks and the tasks on the main thread (the
// one it is bound to; Start and TriggerTasks check that in debug builds).
// A wait on the main thread outside the Qt loop is woken by posts and events like any other.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "policies/Singleton.h"
#include "threading/CountableEvent.h"
#include "threading/Lockable.h"
#include "threading/Semaphore.h"
#include "threading/ThreadObj.h"

#include <atomic>

class QObject;

namespace hx {

class MessageLoop : public threading::ThreadObj,
                    public ISingleton<MessageLoop>,
                    public threading::Lockable,
                    public delegate::CallBack {
public:
    MessageLoop();
    ~MessageLoop() override;

    // Schedules one run of the front task on the main thread, and wakes a wait running there.
    void SignalTask() override;

protected:
    // The run of a post's task is scheduled while the task is queued, so the runs come in the
    // order of the tasks: a poster that loses its core right after queueing cannot hold back the
    // run of a task queued after its own.
    void onQueued_locked() override { scheduleRun(); }
    void onPosted(bool) override { ThreadObj::SignalTask(); }

public:
    // Runs the front task, if any, on the calling (main) thread.
    void TriggerTasks();
    // Runs the Qt event loop until it is stopped; answers the code given to the last Stop.
    ErrorID Start();
    void Stop(ErrorID exitCode);
    void endQtLoop();
    // Waits until Start has begun; 1 then (3 or 4 early on a thread object, as its waits do).
    threading::EVENT WaitUntilStart();
    bool isRunning() const { return mRunning.load(); }
    // Raised, on the thread that learns of it, when the user's login session ends.
    delegate::signal0<void>& sessionEndSignal() { return mSessionEnd; }

    static constexpr threading::EVENT cQuitEvent = 1;
    static constexpr threading::EVENT cStartedEvent = 1;

private:
    // One queued call on the main thread that runs the front task.
    void scheduleRun();

    threading::Semaphore mQuit;
    SmartPtr<threading::CountableEvent> mStartEvent;
    std::atomic<ErrorID> mExitCode { NoError };
    std::atomic<bool> mRunning { false };
    QObject* mExecutor;
    delegate::signal0<void> mSessionEnd;
};

} // namespace hx
