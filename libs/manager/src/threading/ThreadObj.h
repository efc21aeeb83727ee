// hx::threading::ThreadObj: a thread with a first-in first-out queue of tasks. Its body waits on
// the queue and runs the tasks one after the other until it is told to finish, then runs what is
// still queued and ends. Code running on a thread object waits through its queue (WaitEx,
// WaitForObjectEx, SleepEx), so tasks posted to the waiting thread keep running.
//
// Any thread may post, finish or query; only the object's own thread runs its tasks and waits on
// it. Task bodies run with the thread mutex released. Deadlines run on the monotonic clock.
//
// Classes deriving from ThreadObj construct it unstarted and call Start() as the last step of
// their own constructor.
#pragma once

#include "delegate/Task.h"
#include "threading/CountableEvent.h"
#include "threading/Event.h"
#include "threading/Thread.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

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
    // existing thread; a refused task's confirmation event ends where it began.
    std::pair<uint64_t, bool> post(Task const& task);
    // Posts to the thread named by the task's thread context, else to the calling thread.
    static std::pair<uint64_t, bool> post2thread(Task const& task);
    // Posts to the registered thread object that `thread` names (else to the calling thread).
    static std::pair<uint64_t, bool> postByInfo(SmartPtr<ThreadInfo> const& thread, Task const& task);
    // Called on the posting thread after every accepted post; install before the first post.
    void installPostEvent(std::function<void()> const& hook);
    // Wakes the thread.
    virtual void SignalTask();

    // Sets the finish request and joins; the thread's exit code.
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

    // Runs a task on the calling thread without the queue.
    void exec(Task const& task);
    Task popNextFunc();
    // Keeps the object alive at least until this thread has run every task posted before.
    void KeepAlive(smart_ptr::Obj* object);

    static ThreadObj* currentThreadObj();
    static ThreadObj* getThreadObjByInternalId(long internalId);

protected:
    ErrorID OnBeginThread() override;
    void onEnded() override;
    // Wakes the thread after an accepted post. The queue changed under the thread mutex, so a
    // broadcast suffices here; SignalTask also serves wake-ups by events, which need the mutex.
    virtual void onPosted();

private:
    // Runs the front task; `lock` holds the thread mutex on entry and on return.
    void execFirst_locked(std::unique_lock<std::mutex>& lock);
    bool acceptsPosts_locked() const;

    bool mFinish = false;
    int32_t mExecuting = 0;
    std::deque<Task> mQueue;
    uint64_t mExecuted = 0;
    std::function<void()> mPostHook;
};

// On a thread object as its member Sleep; elsewhere sleeps and returns 2.
EVENT Sleep(unsigned ms);
// On a thread object WaitExImpl(ms, true, null); elsewhere sleeps and returns 2.
EVENT SleepEx(unsigned ms);
// On a thread object as its member; elsewhere the calling thread is bound to a temporary
// thread object named "waitForObject" for the length of the wait.
EVENT WaitForObject(SmartPtr<CountableEvent>& event, unsigned ms);
EVENT WaitForObjectEx(SmartPtr<CountableEvent>& event, unsigned ms);

} // namespace hx::threading
