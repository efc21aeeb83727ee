// What a start step uses to wait for asynchronous answers without leaving the step: a collector of
// one answer (ResultCollector for a found object, FailureCollector for an error), a wake-up on a
// change notification (ChangeWake), and the bounded wait itself (awaitUntil), which runs the
// calling thread's queued tasks while it blocks, so the answers and changes it waits for, all
// delivered as tasks to that thread, arrive during the wait.
//
// A collector hands out a callback bound to itself as a direct connection: once the collector is
// gone, a late answer calls nothing. Made, called and waited on by one thread object (the main
// thread of a start template).
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "threading/Event.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

#include <functional>
#include <utility>

namespace application::controller {

template <class T> class ResultCollector : public hx::delegate::CallBack {
public:
    ~ResultCollector() override { disconnect_all(); }

    std::function<void(T const&)> callback() { return hx::delegate::bind(this, &ResultCollector::collect); }

    bool wasCalled() const { return mCalls > 0; }
    unsigned calls() const { return mCalls; }
    T const& value() const { return mValue; }
    // Forgets the value and the calls; the callbacks handed out stay bound.
    void clear()
    {
        mValue = T();
        mCalls = 0;
    }

private:
    void collect(T const& value)
    {
        mValue = value;
        ++mCalls;
    }

    T mValue {};
    unsigned mCalls = 0;
};

class FailureCollector : public hx::delegate::CallBack {
public:
    ~FailureCollector() override { disconnect_all(); }

    std::function<void(hx::ErrorID)> callback() { return hx::delegate::bind(this, &FailureCollector::collect); }

    bool wasCalled() const { return mCalls > 0; }
    unsigned calls() const { return mCalls; }
    hx::ErrorID firstError() const { return mFirst; }
    hx::ErrorID lastError() const { return mLast; }
    void clear()
    {
        mFirst = hx::NoError;
        mLast = hx::NoError;
        mCalls = 0;
    }

private:
    void collect(hx::ErrorID error)
    {
        if (mCalls++ == 0)
            mFirst = error;
        mLast = error;
    }

    hx::ErrorID mFirst = hx::NoError;
    hx::ErrorID mLast = hx::NoError;
    unsigned mCalls = 0;
};

// Follows change notifications with a task on the calling thread, so that a wait there asks its
// condition again when a followed object changes on another thread.
class ChangeWake : public hx::delegate::CallBack {
public:
    ~ChangeWake() override { disconnect_all(); }
    void follow(hx::delegate::signal0<void>& changed)
    {
        changed.connect(this, &ChangeWake::changed, hx::threading::currentThreadInfo());
    }

private:
    void changed() { }
};

// Runs the calling thread's tasks until `done` holds or `limitMs` have passed
// (hx::threading::cInfinite: no limit); whether `done` held at the end. Blocks between tasks,
// never polls.
inline bool awaitUntil(std::function<bool()> const& done, unsigned limitMs)
{
    return hx::threading::runTasksUntil(done, limitMs);
}

// Until either collector was called, at most `limitMs`; whether one was.
template <class T> bool awaitEither(ResultCollector<T> const& result, FailureCollector const& failure, unsigned limitMs)
{
    return awaitUntil([&] { return result.wasCalled() || failure.wasCalled(); }, limitMs);
}

} // namespace application::controller
