// sl::remoteTimeMs: the clock of the remote objects: subscription state times, the time the client
// subscribers last changed, and the due times of the RPC servers' local messages. It is the
// foundation's monotonic hx::time::time_ms unless a test puts a clock of its own in its place, to
// drive time-outs of a minute or more without waiting for them. Any thread may read it; a test
// sets or restores it while no remote object is in use.
#pragma once

#include <cstdint>

namespace sl {

using RemoteClock = uint64_t (*)();

uint64_t remoteTimeMs();
// Null restores the foundation's clock.
void setRemoteClock(RemoteClock clock);

} // namespace sl
