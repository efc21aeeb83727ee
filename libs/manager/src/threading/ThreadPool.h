// The thread pool: one shared task queue served by up to a maximum of helper threads, started
// lazily one per post that finds no idle helper and kept until the pool goes. Tasks run
// concurrently in queue order; nothing else is promised about their order. A post never fails:
// with every helper busy the task waits in the queue until one is free.
//
// Locks: the pool lock guards the helper list, the queue lock the queue; never held together.
// Any thread may post; the pool is deleted by its owner (the foundation release for the
// singleton), which finishes and joins every helper; tasks still queued are released unrun.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/Task.h"
#include "policies/Singleton.h"
#include "threading/CountableEvent.h"
#include "threading/Lockable.h"
#include "threading/ThreadObj.h"

#include <cstdint>
#include <deque>
#include <list>
#include <utility>

namespace hx::threading {

using TaskQueue = std::deque<SmartPtr<delegate::Foo_w_ArgsBase>>;

class ThreadPoolHelper : public ThreadObj, public delegate::CallBack {
public:
    // The value a wait on the wake event returns when a post woke the helper.
    static constexpr EVENT cWakeValue = 262;

    ThreadPoolHelper(TaskQueue* queue, Lockable* queueLock, char const* name);
    ~ThreadPoolHelper() override;

    // Queues the task (raising its confirmation event) under the queue lock.
    static void delayedPost(SmartPtr<delegate::Foo_w_ArgsBase> const& task, TaskQueue* queue, Lockable* queueLock);

    // Ticks 1 while idle, 0 from the wake-up until the shared queue is empty again.
    SmartPtr<CountableEvent> const& wakeEvent() const { return mWake; }

protected:
    ErrorID OnBeginThread() override;

private:
    bool queueHasTasks() const;

    SmartPtr<CountableEvent> mWake;
    TaskQueue* mQueue;
    Lockable* mQueueLock;
};

class ThreadPoolBase : public Lockable {
public:
    ThreadPoolBase(unsigned maximum, char const* name);
    ~ThreadPoolBase() override;

    void post(SmartPtr<delegate::Foo_w_ArgsBase> const& task);
    // Without `enqueue` only a helper is woken (or started).
    void post(SmartPtr<delegate::Foo_w_ArgsBase> const& task, bool enqueue);
    // Starts n helpers; the caller holds the pool lock.
    void AddThreads(int n);
    // (helpers at work, idle helpers)
    std::pair<uint32_t, uint32_t> NumberThreads() const;
    size_t getNoPendingTasks() const;

private:
    std::list<ThreadPoolHelper*> mHelpers;
    unsigned const mMaximum;
    char const* const mName;
    TaskQueue mQueue;
    Lockable mQueueLock;
    bool mClosing = false;
};

class ThreadPool : public ThreadPoolBase, public ISingleton<ThreadPool> {
public:
    static constexpr unsigned cDefaultMaximum = 16;
    explicit ThreadPool(unsigned maximum);
    ~ThreadPool() override = default;
};

// To the pool singleton, created with 16 helpers at most when there is none.
void post2pool(SmartPtr<delegate::Foo_w_ArgsBase> const& task);
void post2pool(ThreadPoolBase* pool, SmartPtr<delegate::Foo_w_ArgsBase> const& task);

} // namespace hx::threading
