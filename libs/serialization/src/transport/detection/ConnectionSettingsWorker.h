// sl::ConnectionSettingsWorker: the one worker thread "ConnectionSettings_WorkerThread" on which
// every connection-settings manager runs its detection jobs, one at a time. The serialization
// library starts it at its initialisation and finishes it at its release, after the managers were
// told to stop; in between, getSingleton() hands it out, empty outside.
#pragma once

#include "WorkerThread.h"

namespace sl {

extern char const ConnectionSettings_WorkerThread_Type[];

using ConnectionSettingsWorker = WorkerThread<ConnectionSettings_WorkerThread_Type>;

} // namespace sl
