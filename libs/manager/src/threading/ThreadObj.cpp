/*
 * Gives a thread a queue of tasks and runs them on that thread while it waits. Posting appends to
 * mQueue under the queue mutex; the owning thread swaps the whole queue into mBatch, which it
 * alone works through, and runs the tasks with the mutex released. WaitExImpl is the centre: the
 * thread body, the sleeps and the event waits go through it, while runTasksUntil waits for a
 * caller's condition instead. A finish request lets the body end once the queue is empty. Threads
 * without a registered thread object borrow a temporary one for the length of a wait.
 */
#include "threading/ThreadObj.h"

#include "threading/ThreadCheck.h"

#include <chrono>
#include <optional>
#include <thread>

namespace hx::threading {

namespace {

using Clock = std::chrono::steady_clock;

// Queue storage kept for reuse; a batch beyond this gives its storage back once it has run.
constexpr size_t cKeptCapacity = 4096;

// Connects a thread object to the event it waits on, for the length of the wait.
class EventWatch {
public:
    EventWatch(CountableEvent* event, ThreadObj* waiter)
        : mEvent(event)
        , mWaiter(waiter)
    {
        if (mEvent) {
            mEvent->connect(mWaiter);
        }
    }
    EventWatch(EventWatch const&) = delete;
    EventWatch& operator=(EventWatch const&) = delete;
    // Disconnecting in the destructor also covers a wait that a task leaves by an exception.
    ~EventWatch()
    {
        if (mEvent) {
            mEvent->disconnect(mWaiter);
        }
    }

private:
    CountableEvent* mEvent;
    ThreadObj* mWaiter;
};

// Fewer completions than postings never leave a waiter hanging: zero or below counts as fired.
bool fired(CountableEvent const* event)
{
    return event && event->ticks() <= 0;
}

void keepAlivePtr(smart_ptr::HoldAlive const&)
{
}

} // namespace

ThreadObj::ThreadObj(std::string const& name, bool start, bool registration)
    : Thread(name, false, registration)
{
    mKind = cKindThreadObj;
    if (start) {
        Start();
    }
}

ThreadObj::ThreadObj(std::string const& name, delegate::Foo_w_ArgsBase* startTask, bool registration)
    : ThreadObj(name, true, registration)
{
    // The delegated constructor has returned from Start, so the thread already runs and takes the
    // post.
    post(Task(startTask));
}

ThreadObj::ThreadObj(std::string const& name, std::function<void()> const& startFunction, bool registration)
    : ThreadObj(name, new delegate::FunctorBox<std::function<void()>>(startFunction), registration)
{
}

void ThreadObj::checkThread([[maybe_unused]] char const* entry) const
{
    HX_CHECK_THREAD(isOwnThread(), getSystemId(), entry);
}

ThreadObj::~ThreadObj()
{
    // Posters that found this object still touch the queue and the hook, so they have to be done
    // before either is cleared.
    awaitHolders();
    mPostHook = nullptr;
    mBatch.clear();
    mQueue.clear();
}

bool ThreadObj::acceptsPosts_locked() const
{
    State state = mState.load();
    // mEnded matters for a bound object: its mAssigned stays true after an inline body has
    // returned, and only mEnded turns later posts away.
    return !mEnded && (mAssigned.load() || state == Starting || state == Running);
}

std::pair<uint64_t, bool> ThreadObj::post(Task const& task)
{
    return post(Task(task));
}

std::pair<uint64_t, bool> ThreadObj::post(Task&& task)
{
    if (!task) {
        return { 0, false };
    }
    // Counted before the task is queued, because the owning thread may run it and count it down
    // before this call goes on. A refused post takes the count back below.
    task->tryIncrementConfirmation();
    uint64_t sequence = 0;
    bool accepted;
    bool waiterAsleep = false;
    {
        std::lock_guard lock(mQueueMutex);
        accepted = acceptsPosts_locked();
        if (accepted) {
            // The number of tasks ahead of this one since the start: with 5 taken and 2 still
            // queued it gets 7.
            sequence = mTaken + mQueue.size();
            mQueue.push_back(std::move(task));
            onQueued_locked();
            // One wake-up per sleep: later posts find the flag cleared.
            waiterAsleep = mAsleep;
            mAsleep = false;
        }
    }
    // The task was moved only on acceptance, so it is still valid here.
    if (!accepted) {
        task->tryDecrementConfirmation();
        return { 0, false };
    }
    onPosted(waiterAsleep);
    // Called without the queue mutex, so the hook may use this object's queue itself.
    if (mPostHook) {
        mPostHook();
    }
    return { sequence, true };
}

std::pair<uint64_t, bool> ThreadObj::post2thread(Task const& task)
{
    return task ? postByInfo(task->getThreadContext(), task) : std::pair<uint64_t, bool>(0, false);
}

std::pair<uint64_t, bool> ThreadObj::postByInfo(SmartPtr<ThreadInfo> const& thread, Task const& task)
{
    return postByInfo(thread, Task(task));
}

std::pair<uint64_t, bool> ThreadObj::postByInfo(SmartPtr<ThreadInfo> const& thread, Task&& task)
{
    if (!task) {
        return { 0, false };
    }
    smart_ptr::HoldAlive hold;
    // Without a named target the task goes to the calling thread. The internal id is used because
    // the system may reuse a pthread_t. The hold keeps the target's destructor waiting until the
    // post below has returned.
    Thread* target = thread ? Thread::getThreadByInternalId(thread->getInternalId(), hold)
                            : Thread::getThread(pthread_self(), hold);
    if (!target || !target->isThreadObj()) {
        return { 0, false };
    }
    return static_cast<ThreadObj*>(target)->post(std::move(task));
}

void ThreadObj::installPostEvent(std::function<void()> const& hook)
{
    mPostHook = hook;
}

void ThreadObj::SignalTask()
{
    {
        // A waiter that checked the queue under the mutex has read the wake word before this wakes it.
        std::lock_guard lock(mQueueMutex);
        ++mSignals;
    }
    mWake.wakeAll();
}

void ThreadObj::onPosted(bool waiterAsleep)
{
    if (waiterAsleep) {
        mWake.wakeAll();
    }
}

ErrorID ThreadObj::FinishThread(unsigned)
{
    {
        std::lock_guard lock(mQueueMutex);
        mFinish = true;
    }
    // Wakes without asking mAsleep, since an endless Sleep waits on the same word and does not set
    // that flag.
    mWake.wakeAll();
    ErrorID const result = Join();
    // Derived destructors finish here: a post still under way calls virtual functions.
    awaitHolders();
    return result;
}

ErrorID ThreadObj::FinishWithoutJoin()
{
    {
        std::lock_guard lock(mQueueMutex);
        // Only the first request gets NoError; a later one, also after FinishThread, changes
        // nothing.
        if (mFinish) {
            return sl_GeneralException;
        }
        mFinish = true;
    }
    mWake.wakeAll();
    return NoError;
}

bool ThreadObj::receivedFinish() const
{
    std::lock_guard lock(mQueueMutex);
    return mFinish;
}

bool ThreadObj::hasEmptyQueue() const
{
    return GetFuncQueueSize() == 0;
}

bool ThreadObj::receivedFinishAndEmptyQueue() const
{
    std::lock_guard lock(mQueueMutex);
    return mFinish && mQueue.empty() && mBatchSize.load(std::memory_order_relaxed) == 0;
}

uint64_t ThreadObj::getExecutedCommands() const
{
    return mExecuted.load(std::memory_order_relaxed);
}

size_t ThreadObj::GetFuncQueueSize() const
{
    std::lock_guard lock(mQueueMutex);
    // A running task has left the batch count already: a batch of 3 with its first task running,
    // plus 2 new posts, gives 4. The batch count is atomic because the owning thread lowers it
    // without the mutex.
    return mQueue.size() + mBatchSize.load(std::memory_order_relaxed);
}

EVENT ThreadObj::WaitEx(unsigned ms)
{
    return WaitExImpl(ms, true, nullptr);
}

EVENT ThreadObj::Wait(unsigned ms)
{
    return WaitExImpl(ms, false, nullptr);
}

EVENT ThreadObj::WaitForObject(SmartPtr<CountableEvent>& event, unsigned ms)
{
    return WaitExImpl(ms, false, event.get());
}

EVENT ThreadObj::WaitForObjectEx(SmartPtr<CountableEvent>& event, unsigned ms)
{
    return WaitExImpl(ms, true, event.get());
}

EVENT ThreadObj::WaitExImpl(unsigned ms, bool execute, CountableEvent* event)
{
    checkThread("ThreadObj wait");
    bool const timed = ms != cInfinite;
    // With no limit the deadline is not used, and cInfinite is kept out of the clock arithmetic.
    Clock::time_point const deadline = Clock::now() + std::chrono::milliseconds(timed ? ms : 0);
    EventWatch watch(event, this);

    std::unique_lock lock(mQueueMutex);
    bool eventFired = false;
    bool timedOut = false;
    for (;;) {
        if (!timed && mFinish) {
            break;
        }
        if (eventFired) {
            break;
        }
        if (timed) {
            block_locked(lock, true, deadline, [&] { return hasQueued_locked() || fired(event); });
        } else {
            block_locked(lock, false, deadline, [&] { return hasQueued_locked() || mFinish || fired(event); });
        }
        if (hasQueued_locked()) {
            if (!execute) {
                break;
            }
            // Runs at least one task before it looks at the deadline, so a wait of 0 ms still
            // makes progress. Tasks left over when the event fires stay in the batch for the next
            // wait.
            execFirst_locked(lock, timed, deadline, [event] { return fired(event); });
        }
        // Asked again after the tasks, as one of them may have fired the event.
        eventFired = fired(event);
        // A timed wait does not end on the finish request, only at its deadline.
        if (timed && Clock::now() >= deadline) {
            timedOut = true;
            break;
        }
    }
    // After a finish request the remaining tasks run even if this wait was not to execute any. The
    // loop repeats because a task can post further ones.
    while (mFinish && hasQueued_locked()) {
        execFirst_locked(lock, false, deadline, [] { return false; });
    }
    bool finished = mFinish && !hasQueued_locked();
    lock.unlock();

    // A fired event wins over finish, and finish over the deadline, so the caller does not lose
    // the event's value when several happen together.
    if (eventFired) {
        return event->value();
    }
    if (finished) {
        return cEventFinished;
    }
    return timedOut ? cEventTimeout : cEventTaskQueued;
}

template <class Ready>
void ThreadObj::block_locked(std::unique_lock<BriefMutex>& lock, bool timed, Clock::time_point deadline, Ready ready)
{
    while (!ready()) {
        // Set again before every sleep: a post clears the flag when it wakes the thread, and a
        // wake-up for another reason may find nothing ready. The mutex is held, so a post cannot
        // slip in between the check and the flag.
        mAsleep = true;
        if (!timed) {
            mWake.wait(lock);
        } else if (!mWake.waitUntil(lock, deadline)) {
            break;
        }
    }
    mAsleep = false;
}

EVENT ThreadObj::Sleep(unsigned ms)
{
    checkThread("ThreadObj::Sleep");
    if (ms == cInfinite) {
        std::unique_lock lock(mQueueMutex);
        while (!mFinish) {
            mWake.wait(lock);
        }
        return cEventFinished;
    }
    // A timed sleep runs no tasks and is not cut short by a finish request, which shows only in
    // the result.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return receivedFinish() ? cEventFinished : cEventTimeout;
}

template <class Stop>
void ThreadObj::execFirst_locked(
    std::unique_lock<BriefMutex>& lock, bool timed, Clock::time_point deadline, Stop const& stop)
{
    // A new batch is taken only when the old one is used up, which keeps tasks in posting order
    // even when a task waits and runs its successors.
    if (mBatchNext == mBatch.size()) {
        if (mBatch.capacity() > cKeptCapacity) {
            // clear would keep the capacity, so swapping with an empty vector is what frees the
            // storage.
            std::vector<Task>().swap(mBatch);
        }
        mBatch.clear();
        mBatchNext = 0;
        mBatch.swap(mQueue);
        // Keeps sequence numbers continuous over the swap: with 5 taken and 3 queued the next post
        // gets 8 before it, as 5 + 3, and after it, as 8 + 0.
        mTaken += mBatch.size();
        mBatchSize.store(mBatch.size(), std::memory_order_relaxed);
    }
    lock.unlock();
    // Taken back also when a task throws: the caller's lock owns the mutex again.
    struct Relock {
        std::unique_lock<BriefMutex>& lock;
        ~Relock() { lock.lock(); }
    } relockOnExit { lock };
    // A task may wait and so run later tasks of the batch itself: the batch is looked at afresh
    // after every task.
    while (mBatchNext < mBatch.size()) {
        run(takeFromBatch());
        if (stop() || (timed && Clock::now() >= deadline)) {
            break;
        }
    }
}

bool ThreadObj::runTasksUntil(std::function<bool()> const& done, unsigned ms, CountableEvent* watched)
{
    checkThread("ThreadObj::runTasksUntil");
    bool const timed = ms != cInfinite;
    Clock::time_point const deadline = Clock::now() + std::chrono::milliseconds(timed ? ms : 0);
    EventWatch watch(watched, this);
    std::unique_lock lock(mQueueMutex);
    for (;;) {
        // Noted before the condition is asked: a change made after that comes with a signal that
        // the block below sees.
        uint64_t const signals = mSignals;
        // The condition is the caller's code and may post to this object, which would block on the
        // mutex if it were held.
        lock.unlock();
        bool const met = done();
        lock.lock();
        // Tested before the deadline, so a condition met at the last moment still counts. A finish
        // request does not end this wait.
        if (met) {
            return true;
        }
        if (timed && Clock::now() >= deadline) {
            return false;
        }
        // If 3 signals were noted and one arrives while the condition is asked, mSignals is 4 and
        // the block returns without sleeping.
        block_locked(lock, timed, deadline, [&] { return hasQueued_locked() || mSignals != signals; });
        if (hasQueued_locked()) {
            execFirst_locked(lock, timed, deadline, done);
        }
    }
}

ThreadObj::Task ThreadObj::takeFromBatch()
{
    // The index moves on before the task runs, so a nested wait inside the task continues with the
    // next one and cannot run the same task twice.
    Task task = std::move(mBatch[mBatchNext++]);
    mBatchSize.store(mBatch.size() - mBatchNext, std::memory_order_relaxed);
    return task;
}

void ThreadObj::run(Task task)
{
    // A plain load and store is enough, as only the owning thread runs tasks; other threads just
    // read the count.
    mExecuted.store(mExecuted.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    ++mExecuting;
    struct Leave {
        int32_t& executing;
        ~Leave() { --executing; }
    } leave { mExecuting };
    task->deliver();
    task->tryDecrementConfirmation();
    // Dropped before Leave lowers the count, so destructors set off by the task's end still count
    // as part of its execution.
    task.reset();
}

// A task taken out is neither executed nor queued any more: later sequence numbers close the gap.
ThreadObj::Task ThreadObj::popNextFunc()
{
    checkThread("ThreadObj::popNextFunc");
    bool const own = pthread_equal(getSystemId(), pthread_self());
    std::lock_guard lock(mQueueMutex);
    // The batch is older than the queue and goes first. Its tasks were counted in mTaken when the
    // batch was taken, so that count goes back by one; a task from mQueue was not counted yet.
    if (own && mBatchNext < mBatch.size()) {
        --mTaken;
        return takeFromBatch();
    }
    if (mQueue.empty()) {
        return Task();
    }
    Task task = std::move(mQueue.front());
    mQueue.erase(mQueue.begin());
    return task;
}

void ThreadObj::exec(Task const& task)
{
    checkThread("ThreadObj::exec");
    if (!task) {
        return;
    }
    {
        std::lock_guard lock(mQueueMutex);
        // run raises the executed count, so the taken count rises with it and later sequence
        // numbers stay in step.
        ++mTaken;
    }
    run(task);
}

void ThreadObj::KeepAlive(smart_ptr::Obj* object)
{
    // The task does nothing when run; the hold bound into it lasts until the task is dropped. If
    // the post is refused, the hold ends with the task.
    post(Task(delegate::bind_w_args(
        std::function<void(smart_ptr::HoldAlive const&)>(keepAlivePtr), smart_ptr::HoldAlive(object))));
}

ErrorID ThreadObj::OnBeginThread()
{
    // A wait without limit reports finished only once the queue is drained, so tasks accepted
    // before the request run first.
    while (WaitExImpl(cInfinite, true, nullptr) != cEventFinished) { }
    return NoError;
}

void ThreadObj::onEnded()
{
    // Posts accepted after the body's last look at the queue and before the thread was marked
    // ended would otherwise never run (a deferred deletion, a completion someone waits for).
    std::vector<Task> late;
    {
        std::lock_guard lock(mQueueMutex);
        // Set in the same locked section as the swap, so each post is either in this last batch or
        // refused. That includes posts made by the tasks run below.
        mEnded = true;
        late.swap(mQueue);
        mTaken += late.size();
    }
    // What is left of the batch was posted before the late tasks and runs ahead of them.
    while (mBatchNext < mBatch.size()) {
        run(takeFromBatch());
    }
    for (Task& task : late) {
        run(std::move(task));
    }
}

ThreadObj* ThreadObj::currentThreadObj()
{
    Thread* thread = Thread::currentThread();
    return thread && thread->isThreadObj() ? static_cast<ThreadObj*>(thread) : nullptr;
}

ThreadObj* ThreadObj::getThreadObjByInternalId(long internalId)
{
    Thread* thread = Thread::getThreadByInternalId(internalId);
    return thread && thread->isThreadObj() ? static_cast<ThreadObj*>(thread) : nullptr;
}

EVENT Sleep(unsigned ms)
{
    if (ThreadObj* self = ThreadObj::currentThreadObj()) {
        return self->Sleep(ms);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return cEventTimeout;
}

EVENT SleepEx(unsigned ms)
{
    if (ThreadObj* self = ThreadObj::currentThreadObj()) {
        return self->WaitExImpl(ms, true, nullptr);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return cEventTimeout;
}

bool runTasksUntil(std::function<bool()> const& done, unsigned ms, CountableEvent* watched)
{
    if (ThreadObj* self = ThreadObj::currentThreadObj()) {
        return self->runTasksUntil(done, ms, watched);
    }
    // Never started and not registered, so look-ups do not find it. The binding makes the calling
    // thread its owner, which the thread check in the wait requires.
    ThreadObj waiter("runTasksUntil", false, false);
    waiter.AssignCurrentForeignThread();
    bool const met = waiter.runTasksUntil(done, ms, watched);
    waiter.EndForAssignedThread();
    return met;
}

namespace {

EVENT waitOnForeignThread(SmartPtr<CountableEvent>& event, unsigned ms, bool execute)
{
    ThreadObj waiter("waitForObject", false, false);
    waiter.AssignCurrentForeignThread();
    EVENT result = waiter.WaitExImpl(ms, execute, event.get());
    waiter.EndForAssignedThread();
    return result;
}

} // namespace

EVENT WaitForObject(SmartPtr<CountableEvent>& event, unsigned ms)
{
    // On a thread object a queued task ends this wait with cEventTaskQueued and is left in the
    // queue, unless a finish was requested; the Ex form runs tasks and goes on waiting.
    if (ThreadObj* self = ThreadObj::currentThreadObj()) {
        return self->WaitForObject(event, ms);
    }
    return waitOnForeignThread(event, ms, false);
}

EVENT WaitForObjectEx(SmartPtr<CountableEvent>& event, unsigned ms)
{
    if (ThreadObj* self = ThreadObj::currentThreadObj()) {
        return self->WaitForObjectEx(event, ms);
    }
    return waitOnForeignThread(event, ms, true);
}

} // namespace hx::threading
