// Thread helpers of tests: a started worker thread object, a one-shot latch, and running a function
// on a thread object and waiting until it ran.
#pragma once

#include "delegate/Task.h"
#include "threading/ThreadObj.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>

namespace hx::test {

class Worker : public threading::ThreadObj {
public:
    explicit Worker(std::string const& name = "worker")
        : ThreadObj(name, false, true)
    {
        Start();
    }
    ~Worker() override { FinishThread(); }
};

class Latch;

// A plain thread (no queue) whose body waits for the latch.
class PlainThread : public threading::Thread {
public:
    explicit PlainThread(Latch& release)
        : Thread("plain", false, true)
        , mRelease(release)
    {
        Start();
    }
    ~PlainThread() override { Join(); }

protected:
    ErrorID OnBeginThread() override;

private:
    Latch& mRelease;
};

inline SmartPtr<delegate::Foo_w_ArgsBase> task(
    std::function<void()> body, SmartPtr<threading::CountableEvent> const& done = nullptr)
{
    return new delegate::FunctorBox<std::function<void()>>(std::move(body), nullptr, done);
}

class Latch {
public:
    // Notifies under the lock: a waiter may destroy the latch as soon as it sees it open.
    void open()
    {
        std::lock_guard lock(mMutex);
        mOpen = true;
        mCondition.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mMutex);
        mCondition.wait(lock, [this] { return mOpen; });
    }
    // Whether it opened within `limit`.
    bool waitFor(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mMutex);
        return mCondition.wait_for(lock, limit, [this] { return mOpen; });
    }
    bool isOpen()
    {
        std::lock_guard lock(mMutex);
        return mOpen;
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mOpen = false;
};

// Posts `body` to `thread` and blocks until it has run, on whatever thread the caller is: a thread
// object's own wait would end early when a task reaches the caller's queue or the caller is told to
// finish. A refused post (the thread ended) runs nothing and returns at once. A task that has not
// run within four minutes (the thread hangs) ends the process with the thread's name: the task
// refers to the caller's frame, and the runner's own limit would report nothing but a time-out.
inline void runOn(threading::ThreadObj& thread, std::function<void()> body)
{
    Latch ran;
    std::function<void()> const runAndOpen = [&ran, &body] {
        body();
        ran.open();
    };
    if (thread.post(task(runAndOpen)).second && !ran.waitFor(std::chrono::minutes(4))) {
        std::fprintf(
            stderr, "runOn: the task on thread \"%s\" did not run within 4 minutes\n", thread.getName().c_str());
        std::fflush(stderr);
        std::abort();
    }
}

inline ErrorID PlainThread::OnBeginThread()
{
    mRelease.wait();
    return sl_WrongState;
}

} // namespace hx::test
