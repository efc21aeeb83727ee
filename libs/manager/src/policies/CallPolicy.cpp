#include "policies/CallPolicy.h"

#include "delegate/Task.h"
#include "threading/ThreadObj.h"

namespace hx {

CallPolicy::CallPolicy(RULES rule)
    : mRule(rule)
    , mThread(pthread_self())
{
}

CallPolicy::CallPolicy(RULES rule, pthread_t thread)
    : mRule(rule)
    , mThread(thread)
{
}

CallPolicy::CallPolicy(RULES rule, threading::Lockable const* lock)
    : mRule(rule)
    , mLock(lock)
    , mThread(pthread_self())
{
}

CallPolicy::CallPolicy(RULES rule, threading::ReaderWriterLockable const* lock)
    : mRule(rule)
    , mRwLock(lock)
    , mThread(pthread_self())
{
}

bool CallPolicy::isValid() const
{
    bool holdsLock = mLock && mLock->isLockedByCurrentThread();
    bool holdsRead = mRwLock && mRwLock->IsRdLocked();
    bool holdsWrite = mRwLock && mRwLock->IsWrLocked();
    switch (mRule) {
    case Always:
        return true;
    case OnThread:
        return pthread_equal(mThread, pthread_self()) != 0;
    case NotLocked:
        return !holdsLock && !holdsRead && !holdsWrite;
    case ReadLocked:
        return holdsRead;
    case Locked:
        return holdsLock || holdsRead || holdsWrite;
    case WriteLocked:
        return holdsLock || holdsWrite;
    }
    return false;
}

SingleThreadPolicy::SingleThreadPolicy()
{
    bind(threading::ThreadObj::currentThreadObj());
}

SingleThreadPolicy::SingleThreadPolicy(threading::ThreadObj* thread)
{
    bind(thread);
}

SingleThreadPolicy::~SingleThreadPolicy()
{
    detach();
}

void SingleThreadPolicy::bind(threading::ThreadObj* thread)
{
    mThread = thread;
    mPolicy = new CallPolicy(CallPolicy::OnThread, thread ? thread->getSystemId() : pthread_self());
}

// Meant for an unbound object; a bound one is rebound without leaking its old policy.
void SingleThreadPolicy::attach(threading::ThreadObj* thread)
{
    moveTo(thread);
}

void SingleThreadPolicy::detach()
{
    delete mPolicy;
    mPolicy = nullptr;
    mThread = nullptr;
}

void SingleThreadPolicy::moveTo(threading::ThreadObj* thread)
{
    delete mPolicy;
    bind(thread);
}

LastErrorPolicy::LastErrorPolicy()
    : mThread(threading::ThreadObj::currentThreadObj())
{
}

void LastErrorPolicy::lastError(ErrorID error)
{
    if (error == mLastError) {
        return;
    }
    mLastError = error;
    notifyError();
}

void LastErrorPolicy::notifyError()
{
    if (!mErrorSignal.hasConnectedSlots()) {
        return;
    }
    // The announcement is asynchronous by contract: off a thread object there is no queue to
    // carry it.
    threading::ThreadObj* self = threading::ThreadObj::currentThreadObj();
    if (self == nullptr) {
        return;
    }
    uint64_t executed = self->getExecutedCommands();
    if (executed == mNotifiedTask && executed != 0) {
        return;
    }
    using Announcement = delegate::ABind1<delegate::signal<void(ErrorID)>, ErrorID>;
    self->post(new delegate::FunctorBox<Announcement>(Announcement(mErrorSignal, mLastError)));
    mNotifiedTask = executed;
}

} // namespace hx
