// sl::ConnectionSettingsWorker: the one worker thread "ConnectionSettings_WorkerThread" on which
// every connection-settings manager runs its detection jobs, one at a time. The serialization
// library starts it at its initialisation and stops it at its release (after the managers were
// told to stop); in between, thread() hands it out. Any thread; guarded by one lock.
#pragma once

#include "delegate/SmartPtr.h"
#include "threading/ThreadObj.h"

namespace sl {

extern char const ConnectionSettings_WorkerThread_Type[];

class ConnectionSettingsWorker {
public:
    static void start();
    // Finishes the thread and waits for it: whatever is still queued runs first. Never call it on
    // the worker itself.
    static void stop();
    // The running worker; empty outside initialisation and release.
    static SmartPtr<hx::threading::ThreadObj> thread();
};

} // namespace sl
