#include "threading/ThreadObj.h"

#include <chrono>
#include <optional>
#include <thread>

namespace hx::threading {

namespace {

using Clock = std::chrono::steady_clock;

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
    post(Task(startTask));
}

ThreadObj::ThreadObj(std::string const& name, std::function<void()> const& startFunction, bool registration)
    : ThreadObj(name, new delegate::FunctorBox<std::function<void()>>(startFunction), registration)
{
}

ThreadObj::~ThreadObj()
{
    mPostHook = nullptr;
    mQueue.clear();
}

bool ThreadObj::acceptsPosts_locked() const
{
    State state = mState.load();
    return mAssigned || state == Starting || state == Running;
}

std::pair<uint64_t, bool> ThreadObj::post(Task const& task)
{
    if (!task) {
        return { 0, false };
    }
    task->tryIncrementConfirmation();
    uint64_t sequence = 0;
    bool accepted;
    {
        std::lock_guard lock(mMutex);
        accepted = acceptsPosts_locked();
        if (accepted) {
            sequence = mExecuted + mQueue.size();
            mQueue.push_back(task);
        }
    }
    if (!accepted) {
        task->tryDecrementConfirmation();
        return { 0, false };
    }
    onPosted();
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
    if (!task) {
        return { 0, false };
    }
    smart_ptr::HoldAlive hold;
    Thread* target = thread ? Thread::getThreadByInternalId(thread->getInternalId(), hold)
                            : Thread::getThread(pthread_self(), hold);
    if (!target || !target->isThreadObj()) {
        return { 0, false };
    }
    return static_cast<ThreadObj*>(target)->post(task);
}

void ThreadObj::installPostEvent(std::function<void()> const& hook)
{
    mPostHook = hook;
}

void ThreadObj::SignalTask()
{
    {
        // A waiter that checked the queue under the mutex is already waiting when the broadcast comes.
        std::lock_guard lock(mMutex);
    }
    mCondition.notify_all();
}

void ThreadObj::onPosted()
{
    mCondition.notify_all();
}

ErrorID ThreadObj::FinishThread(unsigned)
{
    {
        std::lock_guard lock(mMutex);
        mFinish = true;
    }
    mCondition.notify_all();
    return Join();
}

ErrorID ThreadObj::FinishWithoutJoin()
{
    {
        std::lock_guard lock(mMutex);
        if (mFinish) {
            return sl_GeneralException;
        }
        mFinish = true;
    }
    mCondition.notify_all();
    return NoError;
}

bool ThreadObj::receivedFinish() const
{
    std::lock_guard lock(mMutex);
    return mFinish;
}

bool ThreadObj::hasEmptyQueue() const
{
    std::lock_guard lock(mMutex);
    return mQueue.empty();
}

bool ThreadObj::receivedFinishAndEmptyQueue() const
{
    std::lock_guard lock(mMutex);
    return mFinish && mQueue.empty();
}

uint64_t ThreadObj::getExecutedCommands() const
{
    std::lock_guard lock(mMutex);
    return mExecuted;
}

size_t ThreadObj::GetFuncQueueSize() const
{
    std::lock_guard lock(mMutex);
    return mQueue.size();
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
    bool const timed = ms != cInfinite;
    Clock::time_point const deadline = Clock::now() + std::chrono::milliseconds(timed ? ms : 0);
    EventWatch watch(event, this);

    std::unique_lock lock(mMutex);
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
            mCondition.wait_until(lock, deadline, [&] { return !mQueue.empty() || fired(event); });
        } else {
            mCondition.wait(lock, [&] { return !mQueue.empty() || mFinish || fired(event); });
        }
        if (!mQueue.empty()) {
            if (!execute) {
                break;
            }
            execFirst_locked(lock);
        }
        eventFired = fired(event);
        // A timed wait does not end on the finish request, only at its deadline.
        if (timed && Clock::now() >= deadline) {
            timedOut = true;
            break;
        }
    }
    while (mFinish && !mQueue.empty()) {
        execFirst_locked(lock);
    }
    bool finished = mFinish && mQueue.empty();
    lock.unlock();

    if (eventFired) {
        return event->value();
    }
    if (finished) {
        return cEventFinished;
    }
    return timedOut ? cEventTimeout : cEventTaskQueued;
}

EVENT ThreadObj::Sleep(unsigned ms)
{
    if (ms == cInfinite) {
        std::unique_lock lock(mMutex);
        mCondition.wait(lock, [this] { return mFinish; });
        return cEventFinished;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return receivedFinish() ? cEventFinished : cEventTimeout;
}

void ThreadObj::execFirst_locked(std::unique_lock<std::mutex>& lock)
{
    ++mExecuted;
    Task task = std::move(mQueue.front());
    mQueue.pop_front();
    ++mExecuting;
    lock.unlock();
    struct Relock {
        std::unique_lock<std::mutex>& lock;
        int32_t& executing;
        ~Relock()
        {
            lock.lock();
            --executing;
        }
    } relock { lock, mExecuting };
    task->deliver();
    task->tryDecrementConfirmation();
    task.reset();
}

ThreadObj::Task ThreadObj::popNextFunc()
{
    std::lock_guard lock(mMutex);
    if (mQueue.empty()) {
        return Task();
    }
    Task task = std::move(mQueue.front());
    mQueue.pop_front();
    return task;
}

void ThreadObj::exec(Task const& task)
{
    if (!task) {
        return;
    }
    {
        std::lock_guard lock(mMutex);
        ++mExecuting;
        ++mExecuted;
    }
    task->deliver();
    task->tryDecrementConfirmation();
    std::lock_guard lock(mMutex);
    --mExecuting;
}

void ThreadObj::KeepAlive(smart_ptr::Obj* object)
{
    post(Task(delegate::bind_w_args(
        std::function<void(smart_ptr::HoldAlive const&)>(keepAlivePtr), smart_ptr::HoldAlive(object))));
}

ErrorID ThreadObj::OnBeginThread()
{
    while (WaitExImpl(cInfinite, true, nullptr) != cEventFinished) { }
    return NoError;
}

void ThreadObj::onEnded()
{
    // Posts accepted after the body's last look at the queue and before the thread was marked
    // ended would otherwise never run (a deferred deletion, a completion someone waits for).
    std::deque<Task> late;
    {
        std::lock_guard lock(mMutex);
        late.swap(mQueue);
        mExecuted += late.size();
    }
    for (Task& task : late) {
        task->deliver();
        task->tryDecrementConfirmation();
        task.reset();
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
