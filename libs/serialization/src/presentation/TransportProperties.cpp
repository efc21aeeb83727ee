/*
 * Defines the one lock that every TransportProperties object's accessors share.
 */
#include "presentation/TransportProperties.h"

namespace sl {

hx::threading::Lockable TransportProperties::g_lock;

} // namespace sl
