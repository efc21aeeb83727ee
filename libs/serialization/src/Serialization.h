// Start and release of the serialization library: counted, so only the first initialisation and
// the last release do work. The library owns the process-wide connection-settings manager, the
// worker threads (WorkerThread.h) and the per-thread serialization contexts, and announces its
// release on the lifetime signal of SerializationLifetime.h (0 when the release begins, 1 when it
// is done); listeners on other threads are waited for, at most 5000 ms.
// Start-up and shut-down call these on one thread, one after the other.
#pragma once

#include "ErrorID.h"
#include "SerializationLifetime.h"

namespace sl {

class ConnectionSettingsManager;

hx::ErrorID InitializeSerialization();
// NoError after the last release; hx_LibIsNotInitialized when nothing was released.
hx::ErrorID ReleaseSerialization();
// The process-wide manager while the library is initialised, else null.
ConnectionSettingsManager* globalConnectionSettingsManager();

} // namespace sl
