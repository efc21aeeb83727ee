// Threading contracts that objects mix in.
//
// CallPolicy: a rule under which a call is valid (on one thread, with or without a lock held)
// and whether the current call meets it; exact for the calling thread's own holdings.
// SingleThreadPolicy: binds an object to one thread object; used only from that thread, which
// checkThread(entry) checks in debug builds.
// LastErrorPolicy: a last error and an error signal; a change is announced to the slots later,
// by a task on the announcing thread, at most once per task of that thread. Not locked: used from
// the bound thread.
#pragma once

#include "ErrorID.h"
#include "delegate/Signal.h"
#include "threading/Lockable.h"
#include "threading/ReaderWriterLockable.h"
#include "threading/ThreadCheck.h"

#include <cstdint>
#include <pthread.h>

namespace hx {

namespace threading {
class ThreadObj;
}

class CallPolicy {
public:
    enum RULES : int32_t {
        Always = 0,
        OnThread = 1, // the calling thread is the policy's thread
        NotLocked = 2, // the caller holds neither lock
        ReadLocked = 3, // the caller holds the read side of the reader/writer lock
        Locked = 4, // the caller holds the reader/writer lock (either side) or the lock
        WriteLocked = 5, // the caller holds the write side of the reader/writer lock, or the lock
    };

    explicit CallPolicy(RULES rule);
    CallPolicy(RULES rule, pthread_t thread);
    CallPolicy(RULES rule, threading::Lockable const* lock);
    CallPolicy(RULES rule, threading::ReaderWriterLockable const* lock);

    bool isValid() const;

    RULES rule() const { return mRule; }
    pthread_t thread() const { return mThread; }

private:
    RULES mRule;
    threading::Lockable const* mLock = nullptr;
    threading::ReaderWriterLockable const* mRwLock = nullptr;
    pthread_t mThread;
};

// Debug builds: ends the process, naming `entry`, unless the calling thread holds the write side of
// `lock`. Compiled out with NDEBUG.
#define HX_CHECK_WRITE_LOCKED(lock, entry)                                                                             \
    HX_CHECK_LOCK(::hx::CallPolicy(::hx::CallPolicy::WriteLocked, &(lock)).isValid(), entry, "the write lock")

// Debug builds: ends the process, naming `entry`, unless the calling thread holds `lock` (either
// side of a reader/writer lock). Compiled out with NDEBUG.
#define HX_CHECK_LOCKED(lock, entry)                                                                                   \
    HX_CHECK_LOCK(::hx::CallPolicy(::hx::CallPolicy::Locked, &(lock)).isValid(), entry, "the lock")

class SingleThreadPolicy {
public:
    // Bound to the calling thread's thread object (none on another thread; the policy then
    // still names the calling thread).
    SingleThreadPolicy();
    explicit SingleThreadPolicy(threading::ThreadObj* thread);
    SingleThreadPolicy(SingleThreadPolicy const&) = delete;
    SingleThreadPolicy& operator=(SingleThreadPolicy const&) = delete;
    virtual ~SingleThreadPolicy();

    // For an unbound object (after detach).
    void attach(threading::ThreadObj* thread);
    void detach();
    void moveTo(threading::ThreadObj* thread);

    threading::ThreadObj* getThreadObj() const { return mThread; }
    CallPolicy const* getCallPolicy() const { return mPolicy; }
    // True on the bound thread.
    bool isOnBoundThread() const { return mPolicy && mPolicy->isValid(); }
    // The bound thread's system id; cNoThread once detached.
    pthread_t boundThread() const { return mPolicy ? mPolicy->thread() : threading::cNoThread; }
    // Debug builds: ends the process, naming `entry` and both threads, when called off the bound
    // thread. Compiled out with NDEBUG, so it may sit on every read and write.
    void checkThread([[maybe_unused]] char const* entry) const
    {
        HX_CHECK_THREAD(isOnBoundThread(), boundThread(), entry);
    }

private:
    void bind(threading::ThreadObj* thread);

    CallPolicy* mPolicy = nullptr;
    threading::ThreadObj* mThread = nullptr;
};

class LastErrorPolicy {
public:
    LastErrorPolicy();
    virtual ~LastErrorPolicy() = default;

    void attach(threading::ThreadObj* thread) { mThread = thread; }
    void detach() { mThread = nullptr; }
    threading::ThreadObj* getThreadObj() const { return mThread; }

    // A changed value is stored and announced; an equal one changes nothing.
    void lastError(ErrorID error);
    ErrorID lastError() const { return mLastError; }

    delegate::signal<void(ErrorID)>& errorSignal() { return mErrorSignal; }

    // Posts one announcement per task of the calling thread object, with the error of the time.
    virtual void notifyError();

private:
    ErrorID mLastError = NoError;
    uint64_t mNotifiedTask = 0;
    threading::ThreadObj* mThread;
    delegate::signal<void(ErrorID)> mErrorSignal;
};

} // namespace hx
