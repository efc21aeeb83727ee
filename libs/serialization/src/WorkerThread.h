// sl::WorkerThread<Name>: the process-wide worker thread whose thread name is the text Name points
// to, one per name. getSingleton() creates and starts it on the first call made while the
// serialization library is initialised, under the creation lock, and hands the same thread to
// every caller after that. From its first call on it follows the lifetime signal: when the
// library's release begins, it drops the thread and hands it to the release, which finishes it
// (the tasks still queued run first) once the announcement is over: a last task may still use the
// lifetime signal, and a thread object must not go while its thread runs. A listener of that
// announcement may find the thread dropped already. The next initialisation starts a new thread.
//
// Name the tag by its array (WorkerThread<Tag>, not <&Tag>): the array's address has another
// type where its length is known than where it is not, which would make two singletons.
// Any thread; never release the library on a worker thread.
#pragma once

#include "SerializationLifetime.h"
#include "delegate/SmartPtr.h"
#include "threading/Lockable.h"
#include "threading/ThreadObj.h"

#include <atomic>

namespace sl {

namespace detail {

// Keeps a worker that the release began to drop until finishRetiredWorkerThreads.
void retireWorkerThread(SmartPtr<hx::threading::ThreadObj> thread);

} // namespace detail

// Finishes and waits for every worker dropped since the last call; the library's release calls it
// after announcing its beginning.
void finishRetiredWorkerThreads();

template <char const* Name> class WorkerThread {
public:
    // The thread; empty while the library is not initialised.
    static SmartPtr<hx::threading::ThreadObj> getSingleton()
    {
        // Connected for good, and outside the creation lock: a connection waits for an
        // announcement under way, and a listener of that may itself ask for the thread.
        if (!gFollowing.load()) {
            getSerializationLifetimeEvent()->connect(&onShutdown);
            gFollowing = true;
        }
        hx::threading::ScopedLock hold(gCreateLock);
        if (!gThread && IsSerializationInitialized())
            gThread = new hx::threading::ThreadObj(Name, true, true);
        return gThread;
    }

private:
    static void onShutdown(LAYER_LIFETIME lifetime)
    {
        if (lifetime != LAYER_RELEASE_BEGINS)
            return;
        hx::threading::ScopedLock hold(gCreateLock);
        if (gThread)
            detail::retireWorkerThread(std::move(gThread));
    }

    static inline std::atomic<bool> gFollowing { false };
    static inline hx::threading::Lockable gCreateLock;
    static inline SmartPtr<hx::threading::ThreadObj> gThread;
};

} // namespace sl
