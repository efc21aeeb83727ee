// hx::threading::ThreadObj: a thread with a first-in first-out queue of tasks. Its body waits on
// the queue and runs the tasks one after the other until it is told to finish, then runs what is
// still queued and ends. Code running on a thread object waits through its queue (WaitEx,
// WaitForObjectEx, SleepEx, runTasksUntil), so tasks posted to the waiting thread keep running.
//
// Any thread may post, finish or query; only the object's own thread runs its tasks, takes them
// (popNextFunc, exec) and waits on it (checked in debug builds). Task bodies run with the thread mutex released. The
// running thread takes everything queued at once into a batch of its own and runs the batch in order without the mutex,
// so posters and the running thread meet on the mutex once per batch rather than once per task. Deadlines run on the
// monotonic clock.
//
// Classes deriving from ThreadObj construct it unstarted and call Start() as the last step of
// their own constructor.
#pragma once

#include "delegate/Task.h"
#include "threading/BriefMutex.h"
#include "threading/CountableEvent.h"
#include "threading/Event.h"
#include "threading/Thread.h"
#include "threading/WakeWord.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hx::threading {

class ThreadObj : public Thread {
public:
    using Task = SmartPtr<delegate::Foo_w_ArgsBase>;

    ThreadObj(std::string const& name, bool start, bool registration);
    // Starts at once and runs `startTask` first (nothing for null).
    ThreadObj(std::string const& name, delegate::Foo_w_ArgsBase* startTask, bool registration);
    ThreadObj(std::string const& name, std::function<void()> const& startFunction, bool registration);
    // Tasks still queued are released without running. The thread must have ended.
    ~ThreadObj() override;

    // (sequence number, accepted). Accepted while the thread starts or runs, or is bound to an
    // existing thread; a refused task's confirmation event ends where it began. The rvalue form
    // hands the caller's reference to the queue when the task is accepted.
    std::pair<uint64_t, bool> post(Task const& task);
    std::pair<uint64_t, bool> post(Task&& task);
    // Posts to the thread named by the task's thread context, else to the calling thread.
    static std::pair<uint64_t, bool> post2thread(Task const& task);
    // Posts to the registered thread object that `thread` names (else to the calling thread).
    static std::pair<uint64_t, bool> postByInfo(SmartPtr<ThreadInfo> const& thread, Task const& task);
    static std::pair<uint64_t, bool> postByInfo(SmartPtr<ThreadInfo> const& thread, Task&& task);
    // Called on the posting thread after every accepted post; install before the first post.
    void installPostEvent(std::function<void()> const& hook);
    // Wakes the thread.
    virtual void SignalTask();

    // Sets the finish request and joins, then leaves the registry and waits for posts under way
    // (awaitHolders), so a derived destructor may call it first; the thread's exit code.
    ErrorID FinishThread(unsigned ignored = 0);
    // NoError for the first finish request, sl_GeneralException after that.
    ErrorID FinishWithoutJoin();

    bool receivedFinish() const;
    bool hasEmptyQueue() const;
    bool receivedFinishAndEmptyQueue() const;
    uint64_t getExecutedCommands() const;
    size_t GetFuncQueueSize() const;

    // On this object's own thread. WaitEx runs queued tasks, Wait returns 3 when one is queued.
    EVENT WaitEx(unsigned ms);
    EVENT Wait(unsigned ms);
    EVENT WaitForObject(SmartPtr<CountableEvent>& event, unsigned ms);
    EVENT WaitForObjectEx(SmartPtr<CountableEvent>& event, unsigned ms);
    EVENT WaitExImpl(unsigned ms, bool execute, CountableEvent* event);
    // Without limit: until the finish request. Else sleeps ms without serving the queue.
    // 4 when the finish request has come, else 2.
    EVENT Sleep(unsigned ms);
    // Runs the queued tasks until `done` answers true or `ms` have passed (cInfinite: no limit);
    // answers done()'s last answer. On this object's own thread; a task may call it again (the
    // inner wait runs the later tasks). `done` is asked at once, after every task and after every
    // wake-up, without the thread mutex, so it may lock what it reads. It blocks on the queue's
    // wake-up, never polls: a post to this thread wakes it and the task runs inside the wait. A
    // condition that another thread changes without posting here must be followed by a wake, or the
    // wait lasts to its limit: SignalTask() on this object, or the zero of `watched`, which is
    // connected for the length of the wait (the last decrement, or CountableEvent::wake). Neither
    // the finish request nor a refused post ends it.
    bool runTasksUntil(std::function<bool()> const& done, unsigned ms, CountableEvent* watched = nullptr);

    // Runs a task on the calling (own) thread without the queue.
    void exec(Task const& task);
    // Takes the front task out without running it; on the own thread.
    Task popNextFunc();
    // Keeps the object alive at least until this thread has run every task posted before.
    void KeepAlive(smart_ptr::Obj* object);

    static ThreadObj* currentThreadObj();
    static ThreadObj* getThreadObjByInternalId(long internalId);

protected:
    // Ends the process (debug builds) when called off the object's own thread.
    void checkThread(char const* entry) const;
    ErrorID OnBeginThread() override;
    void onEnded() override;
    // Wakes the thread after an accepted post; `waiterAsleep` tells whether a wait of this thread
    // object was blocked, and not yet woken by an earlier post, when the task was queued. The
    // queue changed under the thread mutex, so a broadcast suffices here, and none is needed when
    // nobody sleeps; SignalTask also serves wake-ups by events, which need the mutex.
    virtual void onPosted(bool waiterAsleep);
    // Called under the thread mutex right after an accepted post queued its task, so what it
    // schedules comes in the order of the tasks. Brief: it holds up every poster of this object.
    virtual void onQueued_locked() { }

private:
    // Runs tasks from the front until none is queued, `stop()` holds or the deadline (when timed)
    // has passed; at least one, which must be queued. `lock` holds the thread mutex on entry and
    // on return; it is released while tasks run, and `stop` is asked without it.
    template <class Stop>
    void execFirst_locked(std::unique_lock<BriefMutex>& lock, bool timed,
        std::chrono::steady_clock::time_point deadline, Stop const& stop);
    // Runs one task that this thread has taken out of the queue.
    void run(Task task);
    // Whether a task waits in the batch or the queue; on the own thread, under the mutex.
    bool hasQueued_locked() const { return mBatchNext < mBatch.size() || !mQueue.empty(); }
    // Moves the front task of the batch out; on the own thread, the batch not exhausted.
    Task takeFromBatch();
    bool acceptsPosts_locked() const;
    // Blocks on the condition variable until `ready` holds (or the deadline passes, when timed).
    template <class Ready>
    void block_locked(
        std::unique_lock<BriefMutex>& lock, bool timed, std::chrono::steady_clock::time_point deadline, Ready ready);

    // Members are grouped by the threads that write them, each group on cache lines of its own:
    // posters and the running thread would otherwise steal each other's lines on every task.

    // Everything a post changes, on one line. The queue mutex guards the finish flag, the queue
    // and the counters of this class; the Thread's own mutex guards only the Thread's state.
    alignas(64) mutable BriefMutex mQueueMutex;
    bool mFinish = false;
    // A wait of the own thread blocks on mWake and no post has woken it yet.
    bool mAsleep = false;
    // SignalTask calls so far: runTasksUntil asks its condition again after one.
    uint64_t mSignals = 0;
    // The thread has ended and taken the last posts to run them: later posts are refused.
    bool mEnded = false;
    // Posted tasks not yet taken. The queue and the batch trade their storage at every take, so
    // a steady flow of posts allocates nothing.
    std::vector<Task> mQueue;
    // Tasks ever taken from the queue (into the batch) or run by exec: with the queue length,
    // the sequence number of the next post.
    uint64_t mTaken = 0;

    alignas(64) WakeWord mWake;
    std::function<void()> mPostHook;

    // The own thread, once per task.
    alignas(64) int32_t mExecuting = 0; // task bodies in progress
    // Taken from the queue in one go and run from mBatchNext on; the own thread's alone, the
    // number not yet run for the others.
    std::vector<Task> mBatch;
    size_t mBatchNext = 0;
    std::atomic<size_t> mBatchSize { 0 };
    // Tasks taken from the batch to run, or run by exec.
    std::atomic<uint64_t> mExecuted { 0 };
};

// On a thread object as its member Sleep; elsewhere sleeps and returns 2.
EVENT Sleep(unsigned ms);
// On a thread object WaitExImpl(ms, true, null); elsewhere sleeps and returns 2.
EVENT SleepEx(unsigned ms);
// On a thread object as its member; elsewhere the calling thread is bound to a temporary thread
// object for the length of the wait, which nobody can post to: only `watched` wakes it early.
bool runTasksUntil(std::function<bool()> const& done, unsigned ms, CountableEvent* watched = nullptr);
// On a thread object as its member; elsewhere the calling thread is bound to a temporary
// thread object named "waitForObject" for the length of the wait.
EVENT WaitForObject(SmartPtr<CountableEvent>& event, unsigned ms);
EVENT WaitForObjectEx(SmartPtr<CountableEvent>& event, unsigned ms);

} // namespace hx::threading
