// hx::threading::Thread wraps one system thread: it names it, starts it, records its state and
// enters it in the process-wide registry under its system id and an internal id (2, 3, ...; -1
// for a thread the registry does not know). A Thread can also be bound to a thread the library
// did not create (the main thread, a foreign thread that waits through the library) until the
// binding ends. Registry entries exist exactly while the thread runs or is bound.
//
// ThreadInfo is the shareable identity of a thread; tasks and signal connections name their
// target thread by it.
//
// GetThreadEvent() announces (system id, Running) on every started thread before its body runs
// and (system id, Ended) after it returned, on that thread; watchCurrentThreadEnd() makes a
// foreign thread announce its end as well, so per-thread maps can drop its entry.
//
// Locks: each thread's mutex and the registry lock, never held together.
#pragma once

#include "ErrorID.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "threading/Lockable.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <pthread.h>
#include <string>
#include <thread>

namespace hx::threading {

class ThreadObj;
class Thread;

class ThreadInfo : public smart_ptr::Obj {
public:
    // The calling thread: its registered identity, else its system id with id -1 and no Thread.
    ThreadInfo();
    ThreadInfo(pthread_t systemId, long internalId, Thread* thread);

    // The Thread when it is a thread object, else null.
    ThreadObj* GetThreadObj() const;
    bool isAlive() const;

    pthread_t getSystemId() const { return mSystemId; }
    long getInternalId() const { return mInternalId; }
    Thread* getThread() const { return mThread; }

private:
    // A copy of a registered thread's identity, or the caller's unregistered one.
    explicit ThreadInfo(SmartPtr<ThreadInfo> const& registered);

    pthread_t const mSystemId;
    long const mInternalId;
    Thread* const mThread;
};

std::ostream& operator<<(std::ostream& out, ThreadInfo const& info);

class Thread : public smart_ptr::Obj {
public:
    enum State : int32_t {
        Created = 0,
        Starting = 1,
        Running = 2,
        Ended = 3,
    };
    enum TIMING_CATEGORY : int32_t {
        UserTime = 0,
        KernelTime = 1,
    };

    // Derived classes pass start false and call Start() once they are complete: the new thread
    // calls the virtual body.
    Thread(std::string const& name, bool start, bool registration);
    ~Thread() override;

    // Returns once the new thread runs (or has already ended). A bound object runs its body inline.
    void Start();
    // Binds this object to the calling thread.
    void AssignCurrentThread();
    void AssignCurrentForeignThread();
    void EndForAssignedThread();
    // The exit code; sl_GeneralException without a library thread or from the thread itself.
    ErrorID Join();

    int getPriority() const { return 0; }
    int increasePriority(int) { return 0; }
    int decreasePriority(int) { return 0; }
    // CPU times are not measured on this platform: -1.
    int64_t absoluteTimingsQs(TIMING_CATEGORY) const { return -1; }
    int64_t relativeTimingsQs(TIMING_CATEGORY) const { return -1; }
    float cpuUsageInPercent(TIMING_CATEGORY category) const;
    float cpuUsageInPercent(long qs) const;
    // qs x 10000 / period, truncated; 0 unless positive, else that / 100 (percent, two decimals).
    static float usageInPercent(int64_t qs, uint64_t periodQs);
    virtual void restartTimingPeriod();
    virtual void dumpTiming(std::ostream& out);
    static void dumpAllThreadTimings();

    static Thread* currentThread();
    static Thread* getThread(pthread_t systemId);
    static Thread* getThreadByInternalId(long internalId);
    static SmartPtr<ThreadInfo> getThreadInfo(pthread_t systemId);
    // The registered thread, held by `hold` (taken under the registry lock); null when unknown
    // or when the hold is refused because the thread object is being destroyed.
    static Thread* getThread(pthread_t systemId, smart_ptr::HoldAlive& hold);
    static Thread* getThreadByInternalId(long internalId, smart_ptr::HoldAlive& hold);
    static bool isThreadAlive(long internalId);

    std::string const& getName() const { return mName; }
    pthread_t getSystemId() const;
    // True on the thread this object runs on or is bound to.
    bool isOwnThread() const;
    long getInternalId() const;
    State getState() const;
    ErrorID getExitCode() const;
    SmartPtr<ThreadInfo> getInfo() const;
    bool isAssigned() const;
    bool isThreadObj() const { return mKind == cKindThreadObj; }

    static std::atomic<int32_t> gThreadCount;
    static std::atomic<int32_t> gNextId;

protected:
    static constexpr int32_t cKindThread = 0;
    static constexpr int32_t cKindThreadObj = 1;

    virtual ErrorID OnBeginThread() = 0;
    // Runs on the thread right after it was marked ended and before it leaves the registry.
    virtual void onEnded() { }
    // Leaves the registry and waits until no one holds this object any more: a poster that found
    // it just before still uses it for the moment its post takes. For the destructor of a class
    // whose members a post touches, before they go.
    void awaitHolders();

    mutable std::mutex mMutex;
    std::condition_variable mCondition;
    int32_t mKind = cKindThread;
    std::atomic<State> mState { Created };
    // Written under the mutex; read without it by posts to a thread object.
    std::atomic<bool> mAssigned { false };

private:
    void ThreadEntry();
    void registerSelf();
    void unregisterSelf();

    std::thread mHandle;
    SmartPtr<ThreadInfo> mInfo;
    pthread_t mSystemId = cNoThread;
    long mInternalId = -1;
    ErrorID mExitCode = NoError;
    std::string const mName;
    bool const mRegistration;
    std::atomic<uint64_t> mPeriodStart; // time_qs at the last restart; the first period runs from construction
};

pthread_t GetCurrentThreadId();
int64_t GetCurrentProcessID();

using ThreadEvent = delegate::signal2<pthread_t, Thread::State>;
ThreadEvent& GetThreadEvent();

// Makes the thread-state signal announce (id, Ended) when the calling thread ends, for a thread
// that the library did not start (started threads announce it anyway). Once per thread.
void watchCurrentThreadEnd();

} // namespace hx::threading
