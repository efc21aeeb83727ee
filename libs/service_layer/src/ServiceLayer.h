// Start and release of the service layer: counted, so only the first initialisation and the last
// release do work. The first initialisation builds the tile codec's colour table. The last release
// announces itself on the layer's lifetime signal in two phases (0 when it begins, 1 when it is
// done) and after each phase waits, at most `listenerWaitMs`, for the listeners on other threads to
// run; between the phases it destroys the top-level-window list. Code that keeps a process-wide
// singleton of the layer creates it only while IsServiceLayerInitialized() holds and drops it at
// phase 0. The counter is atomic, so any thread may call; the start-up calls both on the main thread.
#pragma once

#include "ErrorID.h"
#include "delegate/Signal.h"
#include "manager.h"

#include <cstdint>

namespace service {

using ServiceLifetimeEvent = hx::delegate::signal1<LAYER_LIFETIME, void>;

// Always NoError.
hx::ErrorID InitializeServiceLayer();
// NoError after the last release; hx_LibIsNotInitialized when it did not shut the layer down.
hx::ErrorID ReleaseServiceLayer(uint64_t listenerWaitMs = hx::cLifetimeWaitMs);
ServiceLifetimeEvent* getServiceLifetimeEvent();
bool IsServiceLayerInitialized();

} // namespace service
