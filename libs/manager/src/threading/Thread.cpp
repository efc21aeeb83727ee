/*
 * Runs system threads, or binds objects to threads that already exist, and keeps the registry that
 * finds the objects by either id. A started thread takes its ids, registers, reports Running to
 * the starter that waits for it, runs the virtual body, is marked ended, leaves the registry and
 * announces its end. Look-ups share the registry lock, while registration and removal hold it
 * alone. A caller that goes on using a found thread takes a HoldAlive under that lock, and
 * awaitHolders waits for such holds before the object's members go.
 */
#include "threading/Thread.h"

#include "FullLog.h"
#include "threading/SharedMutex.h"
#include "threading/ThreadObj.h"
#include "time/Time.h"

#include <algorithm>
#include <map>
#include <shared_mutex>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace hx::threading {

std::atomic<int32_t> Thread::gThreadCount { 0 };
std::atomic<int32_t> Thread::gNextId { 1 };

namespace {

// Lives for the whole process: threads may end, and look themselves up, during exit.
// Every look-up writes the lock word: it gets a cache line of its own, apart from the maps that
// readers on all threads share and from whatever the heap puts next to the registry.
struct alignas(64) Registry {
    SharedMutex lock;
    alignas(64) std::map<pthread_t, Thread*> bySystemId;
    std::unordered_map<long, Thread*> byInternalId; // looked up on every post by thread context
    uint64_t changes = 0; // registrations and removals so far
};

Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

Thread* lookup(pthread_t systemId)
{
    auto& reg = registry();
    auto found = reg.bySystemId.find(systemId);
    return found == reg.bySystemId.end() ? nullptr : found->second;
}

// The calling thread's last look-up by internal id; it holds while the registry is unchanged.
// Posters keep naming the same few threads, so most look-ups end here.
struct LastLookup {
    uint64_t changes;
    long internalId;
    Thread* thread;
};

// The registry counts its changes up from 0, so the all-ones start value matches nothing and a
// thread's first look-up goes to the map.
constinit thread_local LastLookup tLastLookup { ~uint64_t(0), 0, nullptr };

// Under the registry lock.
Thread* lookupByInternalId(long internalId)
{
    auto& reg = registry();
    LastLookup& last = tLastLookup;
    // A remembered null is as good as a remembered thread: an id that was unknown stays unknown
    // until a registration raises the count.
    if (last.changes == reg.changes && last.internalId == internalId) {
        return last.thread;
    }
    auto found = reg.byInternalId.find(internalId);
    Thread* thread = found == reg.byInternalId.end() ? nullptr : found->second;
    last = { reg.changes, internalId, thread };
    return thread;
}

thread_local bool tStartedByLibrary = false;

// Announces the end of a foreign thread that asked for it.
struct EndSentinel {
    pthread_t id = 0;
    bool armed = false;
    // Runs when the thread's thread_local objects are destroyed, thus on the ending thread itself.
    ~EndSentinel()
    {
        if (armed) {
            GetThreadEvent()(id, Thread::Ended);
        }
    }
};

} // namespace

ThreadInfo::ThreadInfo()
    : ThreadInfo(Thread::getThreadInfo(pthread_self()))
{
}

// Without a registered thread the identity is the caller's system id with internal id -1. No
// thread registers under -1, so isAlive answers false for it.
ThreadInfo::ThreadInfo(SmartPtr<ThreadInfo> const& registered)
    : mSystemId(registered ? registered->mSystemId : pthread_self())
    , mInternalId(registered ? registered->mInternalId : -1)
    , mThread(registered ? registered->mThread : nullptr)
{
}

ThreadInfo::ThreadInfo(pthread_t systemId, long internalId, Thread* thread)
    : mSystemId(systemId)
    , mInternalId(internalId)
    , mThread(thread)
{
}

ThreadObj* ThreadInfo::GetThreadObj() const
{
    // The cast is unchecked, so the kind set by the ThreadObj constructor has to be asked first.
    return mThread && mThread->isThreadObj() ? static_cast<ThreadObj*>(mThread) : nullptr;
}

bool ThreadInfo::isAlive() const
{
    return Thread::isThreadAlive(mInternalId);
}

std::ostream& operator<<(std::ostream& out, ThreadInfo const& info)
{
    return out << "ThreadInfo { sysid:" << reinterpret_cast<void*>(info.getSystemId()) << " id=" << std::dec
               << info.getInternalId() << " instance=0x" << static_cast<void*>(info.getThread()) << "}";
}

Thread::Thread(std::string const& name, bool start, bool registration)
    : mName(name)
    , mRegistration(registration)
    , mPeriodStart(time::time_qs())
{
    gThreadCount.fetch_add(1);
    if (start) {
        Start();
    }
}

Thread::~Thread()
{
    gThreadCount.fetch_sub(1);
    mInfo.reset();
    // Destroying a std::thread that is still joinable terminates the process, so a handle that was
    // never joined is detached.
    if (mHandle.joinable()) {
        mHandle.detach();
    }
}

void Thread::Start()
{
    if (isAssigned()) {
        ThreadEntry();
        return;
    }
    std::unique_lock lock(mMutex);
    // Any state but Created ends the call, so an object whose thread has ended is not started a
    // second time.
    if (mState != Created) {
        return; // started once already
    }
    mState = Starting;
    // The new thread needs mMutex at the top of ThreadEntry, and this thread gives it up only in
    // the wait below. So mHandle is assigned before the entry gets any further.
    mHandle = std::thread([this] { ThreadEntry(); });
    // Ended counts too: a short body may be over before the starter wakes and looks at the state.
    mCondition.wait(lock, [this] { return mState == Running || mState == Ended; });
}

void Thread::awaitHolders()
{
    // Removal comes first: look-ups take their holds under the registry lock, so afterwards none
    // can find this object there, and only holds taken earlier remain to be waited out. An object
    // that never registered is not found in the maps, and nothing is erased.
    unregisterSelf();
    // Holds count on the object without being SmartPtrs; each ends with its poster's call.
    while (getRefCount() > getSmartCount())
        std::this_thread::yield();
}

void Thread::registerSelf()
{
    auto& reg = registry();
    std::unique_lock lock(reg.lock);
    // Plain assignment replaces an older entry when the system has given the same pthread_t to a
    // new thread.
    reg.bySystemId[mSystemId] = this;
    reg.byInternalId[mInternalId] = this;
    ++reg.changes;
}

void Thread::unregisterSelf()
{
    auto& reg = registry();
    std::unique_lock lock(reg.lock);
    // A newer registration under the same key (a reused pthread_t) stays.
    if (auto found = reg.bySystemId.find(mSystemId); found != reg.bySystemId.end() && found->second == this) {
        reg.bySystemId.erase(found);
    }
    if (auto found = reg.byInternalId.find(mInternalId); found != reg.byInternalId.end() && found->second == this) {
        reg.byInternalId.erase(found);
    }
    // Raised under the exclusive lock, which makes every thread's remembered look-up stale.
    // Without it a thread could get back a pointer to an object that has left.
    ++reg.changes;
}

void Thread::ThreadEntry()
{
    bool assigned;
    pthread_t systemId;
    {
        std::lock_guard lock(mMutex);
        assigned = mAssigned;
        // A bound object got its identity in AssignCurrentThread and stays registered until
        // EndForAssignedThread, so it skips the ids, the registration and both announcements here.
        if (!assigned) {
            mSystemId = pthread_self();
            // The counter starts at 1, so the first thread reads 1 and gets id 2, the next reads 2
            // and gets id 3.
            mInternalId = gNextId.fetch_add(1) + 1;
            mInfo = new ThreadInfo(mSystemId, mInternalId, this);
        }
        // Kept in a local, so that the announcement after unregisterSelf reads no member of this
        // object.
        systemId = mSystemId;
    }
    bool registering = !assigned && mRegistration;
    if (!assigned) {
        // Keeps watchCurrentThreadEnd from arming a sentinel here, which would announce the end of
        // this thread twice.
        tStartedByLibrary = true;
        // The system keeps 15 characters of a thread name.
        pthread_setname_np(pthread_self(), mName.substr(0, 15).c_str());
    }
    // Registration precedes the change to Running, so once Start returns from its wait, other
    // threads could already find this one in the registry.
    if (registering) {
        registerSelf();
    }
    {
        std::lock_guard lock(mMutex);
        mState = Running;
    }
    mCondition.notify_all();
    if (!assigned) {
        GetThreadEvent()(systemId, Running);
    }

    ErrorID result = OnBeginThread();

    {
        std::lock_guard lock(mMutex);
        // From here isThreadAlive answers false, although the entry stays in the registry until
        // onEnded has returned.
        mState = Ended;
        mExitCode = result;
    }
    mCondition.notify_all();
    // The thread is still registered, so code that onEnded runs can find it through currentThread.
    onEnded();
    if (registering) {
        unregisterSelf();
    }
    if (!assigned) {
        GetThreadEvent()(systemId, Ended);
    }
}

void Thread::AssignCurrentThread()
{
    {
        std::lock_guard lock(mMutex);
        mSystemId = pthread_self();
        // Each binding takes a fresh internal id, so an identity handed out for an earlier binding
        // does not match the new one.
        mInternalId = gNextId.fetch_add(1) + 1;
        mState = Starting;
        mAssigned = true;
        mInfo = new ThreadInfo(mSystemId, mInternalId, this);
    }
    // The mutex was given back above: registerSelf takes the registry lock, and the two are not
    // held together.
    if (mRegistration) {
        registerSelf();
    }
}

void Thread::AssignCurrentForeignThread()
{
    AssignCurrentThread();
    std::lock_guard lock(mMutex);
    mState = Running;
}

void Thread::EndForAssignedThread()
{
    {
        std::lock_guard lock(mMutex);
        mState = Ended;
    }
    if (mRegistration) {
        unregisterSelf();
    }
}

ErrorID Thread::Join()
{
    // A thread that joined itself would wait for its own end. A second Join is refused as well,
    // because the first leaves the handle no longer joinable.
    if (!mHandle.joinable() || isOwnThread()) {
        return sl_GeneralException;
    }
    mHandle.join();
    return getExitCode();
}

float Thread::usageInPercent(int64_t qs, uint64_t periodQs)
{
    if (periodQs == 0) {
        return 0;
    }
    // The factor 10000 keeps two decimals through the integer division: 1 of 3 qs gives 3333 and
    // so 33.33, 1 of 8 gives 1250 and so 12.5.
    int64_t scaled = qs * 10000 / static_cast<int64_t>(periodQs);
    return scaled <= 0 ? 0.0f : static_cast<float>(scaled) / 100.0f;
}

float Thread::cpuUsageInPercent(long qs) const
{
    return usageInPercent(qs, time::time_qs() - mPeriodStart.load());
}

float Thread::cpuUsageInPercent(TIMING_CATEGORY category) const
{
    // absoluteTimingsQs answers -1, which usageInPercent turns into 0 over a positive period.
    return cpuUsageInPercent(static_cast<long>(absoluteTimingsQs(category)));
}

void Thread::restartTimingPeriod()
{
    mPeriodStart.store(time::time_qs());
}

void Thread::dumpTiming(std::ostream& out)
{
    float user = cpuUsageInPercent(UserTime);
    float kernel = cpuUsageInPercent(KernelTime);
    // mSystemId is fixed while the thread is registered, so the registry lock suffices to read it.
    out << user + kernel << "% ($" << std::hex << static_cast<unsigned long>(mSystemId) << std::dec << ", '" << mName
        << "', user: " << user << "%, kernel: " << kernel << "%)";
}

void Thread::dumpAllThreadTimings()
{
    std::ostringstream text;
    {
        auto& reg = registry();
        std::shared_lock lock(reg.lock);
        std::vector<std::pair<float, Thread*>> busy;
        for (auto const& [id, thread] : reg.bySystemId) {
            float usage = thread->cpuUsageInPercent(UserTime) + thread->cpuUsageInPercent(KernelTime);
            if (usage >= 3.0f) {
                busy.emplace_back(usage, thread);
            }
        }
        // Busiest first; the sort is stable, so threads with equal usage keep the order of the
        // map.
        std::stable_sort(busy.begin(), busy.end(), [](auto const& a, auto const& b) { return a.first > b.first; });
        if (!busy.empty()) {
            text << "*** Begin Thread Timings *** (time=" << time::time_qs() << "qs)" << std::endl;
            for (auto const& [usage, thread] : busy) {
                text << "\t";
                thread->dumpTiming(text);
                text << std::endl;
            }
        }
        // Threads below the threshold restart too, so the next dump covers the same span for all
        // that were registered now. A shared lock is enough because mPeriodStart is atomic.
        for (auto const& [id, thread] : reg.bySystemId) {
            thread->restartTimingPeriod();
        }
    }
    // Logging happens after the registry lock is released, so it does not delay registrations. The
    // text is empty when no thread reached 3 percent.
    if (!text.str().empty()) {
        HX_LOG(LogProfile) << text.str();
    }
}

Thread* Thread::currentThread()
{
    return getThread(pthread_self());
}

Thread* Thread::getThread(pthread_t systemId)
{
    std::shared_lock lock(registry().lock);
    return lookup(systemId);
}

Thread* Thread::getThreadByInternalId(long internalId)
{
    auto& reg = registry();
    std::shared_lock lock(reg.lock);
    auto found = reg.byInternalId.find(internalId);
    return found == reg.byInternalId.end() ? nullptr : found->second;
}

Thread* Thread::getThread(pthread_t systemId, smart_ptr::HoldAlive& hold)
{
    std::shared_lock lock(registry().lock);
    Thread* thread = lookup(systemId);
    // Removal needs the exclusive side of this lock, so the hold is counted before the found
    // thread can leave the registry, and awaitHolders then sees it.
    hold.set(thread);
    return hold ? thread : nullptr;
}

Thread* Thread::getThreadByInternalId(long internalId, smart_ptr::HoldAlive& hold)
{
    std::shared_lock lock(registry().lock);
    Thread* thread = lookupByInternalId(internalId);
    hold.set(thread);
    return hold ? thread : nullptr;
}

SmartPtr<ThreadInfo> Thread::getThreadInfo(pthread_t systemId)
{
    std::shared_lock lock(registry().lock);
    Thread* thread = lookup(systemId);
    // Set before the thread registered and kept until after it left: no thread mutex needed.
    return thread ? thread->mInfo : SmartPtr<ThreadInfo>();
}

bool Thread::isThreadAlive(long internalId)
{
    auto& reg = registry();
    std::shared_lock lock(reg.lock);
    auto found = reg.byInternalId.find(internalId);
    if (found == reg.byInternalId.end()) {
        return false;
    }
    // The state is atomic and read without the thread's mutex, as the registry lock is held here.
    // The entry itself cannot go while the shared side is held.
    State state = found->second->mState.load();
    return state == Starting || state == Running;
}

pthread_t Thread::getSystemId() const
{
    std::lock_guard lock(mMutex);
    return mSystemId;
}

bool Thread::isOwnThread() const
{
    return pthread_equal(getSystemId(), pthread_self()) != 0;
}

long Thread::getInternalId() const
{
    std::lock_guard lock(mMutex);
    return mInternalId;
}

Thread::State Thread::getState() const
{
    return mState.load();
}

ErrorID Thread::getExitCode() const
{
    std::lock_guard lock(mMutex);
    return mExitCode;
}

SmartPtr<ThreadInfo> Thread::getInfo() const
{
    std::lock_guard lock(mMutex);
    return mInfo;
}

bool Thread::isAssigned() const
{
    std::lock_guard lock(mMutex);
    return mAssigned;
}

pthread_t GetCurrentThreadId()
{
    return pthread_self();
}

int64_t GetCurrentProcessID()
{
    return static_cast<int64_t>(getpid());
}

ThreadEvent& GetThreadEvent()
{
    // Never destroyed: threads may announce their end while the process exits.
    static ThreadEvent* event = new ThreadEvent;
    return *event;
}

void watchCurrentThreadEnd()
{
    if (tStartedByLibrary) {
        return;
    }
    // Built on a thread's first call and destroyed when that thread ends; arming it once is enough
    // however often the function is called.
    thread_local EndSentinel sentinel;
    if (!sentinel.armed) {
        sentinel.id = pthread_self();
        sentinel.armed = true;
    }
}

} // namespace hx::threading
