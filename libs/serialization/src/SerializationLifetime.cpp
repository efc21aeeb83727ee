/*
 * Holds the process-wide start count and lifetime signal; the library counts as initialised while
 * the count is not 0.
 */
#include "SerializationLifetime.h"

namespace sl {

std::atomic<int32_t> gSerializationInitialized { 0 };

namespace {

SerializationLifetimeEvent gSerializationLifetimeEvent;

} // namespace

SerializationLifetimeEvent* getSerializationLifetimeEvent()
{
    return &gSerializationLifetimeEvent;
}

bool IsSerializationInitialized()
{
    return gSerializationInitialized.load() != 0;
}

} // namespace sl
