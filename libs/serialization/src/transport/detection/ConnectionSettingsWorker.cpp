#include "transport/detection/ConnectionSettingsWorker.h"

#include <mutex>

namespace sl {

char const ConnectionSettings_WorkerThread_Type[] = "ConnectionSettings_WorkerThread";

namespace {

std::mutex gWorkerLock;
SmartPtr<hx::threading::ThreadObj> gWorker;

} // namespace

void ConnectionSettingsWorker::start()
{
    std::lock_guard<std::mutex> hold(gWorkerLock);
    if (!gWorker)
        gWorker = new hx::threading::ThreadObj(ConnectionSettings_WorkerThread_Type, true, true);
}

void ConnectionSettingsWorker::stop()
{
    SmartPtr<hx::threading::ThreadObj> worker;
    {
        std::lock_guard<std::mutex> hold(gWorkerLock);
        worker = gWorker;
        gWorker = nullptr;
    }
    if (worker)
        worker->FinishThread();
}

SmartPtr<hx::threading::ThreadObj> ConnectionSettingsWorker::thread()
{
    std::lock_guard<std::mutex> hold(gWorkerLock);
    return gWorker;
}

} // namespace sl
