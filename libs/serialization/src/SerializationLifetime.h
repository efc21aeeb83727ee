// The serialization library's start count and its lifetime signal. Serialization.cpp starts and
// releases the library and raises the signal (0 when the release begins, 1 when it is done); they
// live below it so that every layer of the library can follow the lifetime. Any thread.
#pragma once

#include "delegate/Signal.h"
#include "manager.h"

#include <atomic>
#include <cstdint>

namespace sl {

using SerializationLifetimeEvent = hx::delegate::signal1<LAYER_LIFETIME, void>;

// Starts not yet released; changed only by the library's start and release.
extern std::atomic<int32_t> gSerializationInitialized;

SerializationLifetimeEvent* getSerializationLifetimeEvent();
bool IsSerializationInitialized();

} // namespace sl
