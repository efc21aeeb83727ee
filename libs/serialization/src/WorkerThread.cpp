/*
 * Collects workers dropped at release and finishes them later.
 */
#include "WorkerThread.h"

#include <mutex>
#include <utility>
#include <vector>

namespace sl {

namespace {

std::mutex gRetiredLock;
std::vector<SmartPtr<hx::threading::ThreadObj>> gRetired;

} // namespace

void detail::retireWorkerThread(SmartPtr<hx::threading::ThreadObj> thread)
{
    std::lock_guard<std::mutex> hold(gRetiredLock);
    gRetired.push_back(std::move(thread));
}

void finishRetiredWorkerThreads()
{
    std::vector<SmartPtr<hx::threading::ThreadObj>> retired;
    {
        // Swapping the list out lets FinishThread wait without the lock, so a task still running
        // can cause another worker to be retired meanwhile.
        std::lock_guard<std::mutex> hold(gRetiredLock);
        retired.swap(gRetired);
    }
    for (SmartPtr<hx::threading::ThreadObj> const& thread : retired)
        thread->FinishThread();
}

} // namespace sl
