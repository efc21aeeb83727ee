#include "threading/ThreadPool.h"

#include <algorithm>
#include <string>

namespace hx::threading {

ThreadPoolHelper::ThreadPoolHelper(TaskQueue* queue, Lockable* queueLock, char const* name)
    : ThreadObj(name, false, true)
    , mWake(new CountableEvent(cWakeValue))
    , mQueue(queue)
    , mQueueLock(queueLock)
{
    mWake->incrementTicks();
    Start();
}

ThreadPoolHelper::~ThreadPoolHelper()
{
    disconnect_all();
}

void ThreadPoolHelper::delayedPost(
    SmartPtr<delegate::Foo_w_ArgsBase> const& task, TaskQueue* queue, Lockable* queueLock)
{
    ScopedLock lock(queueLock);
    task->tryIncrementConfirmation();
    queue->push_back(task);
}

bool ThreadPoolHelper::queueHasTasks() const
{
    ScopedLock lock(mQueueLock);
    return !mQueue->empty();
}

ErrorID ThreadPoolHelper::OnBeginThread()
{
    for (;;) {
        EVENT woken = WaitForObjectEx(mWake, cInfinite);
        if (woken != cWakeValue && !receivedFinishAndEmptyQueue()) {
            continue;
        }
        for (;;) {
            if (receivedFinish()) {
                return NoError;
            }
            SmartPtr<delegate::Foo_w_ArgsBase> task;
            {
                ScopedLock lock(mQueueLock);
                if (mQueue->empty()) {
                    break;
                }
                task = std::move(mQueue->front());
                mQueue->pop_front();
            }
            task->deliver();
            task->tryDecrementConfirmation();
        }
        mWake->incrementTicks();
        // A task queued after the last look, while this helper still counted as busy, found no
        // idle helper to wake: claim it now rather than leave it for the next post.
        if (queueHasTasks()) {
            mWake->tryDecrementTicks(1);
        }
    }
}

ThreadPoolBase::ThreadPoolBase(unsigned maximum, char const* name)
    : mMaximum(maximum)
    , mName(name)
{
}

ThreadPoolBase::~ThreadPoolBase()
{
    // Helpers are joined without the pool lock: a task that posts to this pool while the pool
    // goes must not wait for it. Such a post starts no helper any more.
    std::list<ThreadPoolHelper*> helpers;
    {
        ScopedLock lock(this);
        mClosing = true;
        helpers.swap(mHelpers);
    }
    for (ThreadPoolHelper* helper : helpers) {
        helper->FinishThread();
        delete helper;
    }
}

void ThreadPoolBase::post(SmartPtr<delegate::Foo_w_ArgsBase> const& task)
{
    post(task, true);
}

void ThreadPoolBase::post(SmartPtr<delegate::Foo_w_ArgsBase> const& task, bool enqueue)
{
    if (enqueue) {
        if (!task) {
            return;
        }
        ThreadPoolHelper::delayedPost(task, &mQueue, &mQueueLock);
    }
    ScopedLock lock(this);
    if (mClosing) {
        return;
    }
    for (;;) {
        for (ThreadPoolHelper* helper : mHelpers) {
            if (helper->wakeEvent()->tryDecrementTicks(1)) {
                return;
            }
        }
        if (mHelpers.size() >= mMaximum) {
            return; // every helper is busy; one of them will reach the task
        }
        AddThreads(1);
    }
}

void ThreadPoolBase::AddThreads(int n)
{
    // One helper is added at a time, so every helper of a pool gets the name "<pool>_0".
    for (int j = 0; j < n; ++j) {
        std::string name = std::string(mName) + "_" + std::to_string(j);
        name.resize(std::min<size_t>(name.size(), 126));
        mHelpers.push_back(new ThreadPoolHelper(&mQueue, &mQueueLock, name.c_str()));
    }
}

std::pair<uint32_t, uint32_t> ThreadPoolBase::NumberThreads() const
{
    ScopedLock lock(this);
    std::pair<uint32_t, uint32_t> counts { 0, 0 };
    for (ThreadPoolHelper* helper : mHelpers) {
        (helper->wakeEvent()->ticks() == 0 ? counts.first : counts.second) += 1;
    }
    return counts;
}

size_t ThreadPoolBase::getNoPendingTasks() const
{
    ScopedLock lock(mQueueLock);
    return mQueue.size();
}

ThreadPool::ThreadPool(unsigned maximum)
    : ThreadPoolBase(maximum, "ThreadPool")
{
}

void post2pool(SmartPtr<delegate::Foo_w_ArgsBase> const& task)
{
    ISingleton<ThreadPool>::getSingleton(ThreadPool::cDefaultMaximum)->post(task);
}

void post2pool(ThreadPoolBase* pool, SmartPtr<delegate::Foo_w_ArgsBase> const& task)
{
    pool->post(task);
}

} // namespace hx::threading
