// Start and release of the serialization library: counted, so only the first initialisation and
// the last release do work. The library owns the process-wide connection-settings manager and the
// per-thread serialization contexts, and announces its release on a lifetime signal (0 when the
// release begins, 1 when it is done); listeners on other threads are waited for, at most 5000 ms.
// Start-up and shut-down call these on one thread, one after the other.
#pragma once

#include "ErrorID.h"
#include "delegate/Signal.h"
#include "manager.h"

namespace sl {

class ConnectionSettingsManager;

using SerializationLifetimeEvent = hx::delegate::signal1<LAYER_LIFETIME, void>;

hx::ErrorID InitializeSerialization();
// NoError after the last release; hx_LibIsNotInitialized when nothing was released.
hx::ErrorID ReleaseSerialization();
SerializationLifetimeEvent* getSerializationLifetimeEvent();
bool IsSerializationInitialized();
// The process-wide manager while the library is initialised, else null.
ConnectionSettingsManager* globalConnectionSettingsManager();

} // namespace sl
