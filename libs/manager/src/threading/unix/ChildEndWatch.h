// hx::threading::child_end: learns that child processes have ended without looking at them again
// and again. One thread, "ChildEndWatch", sleeps on the pidfds of the watched children (readable
// once a child has ended, before it is reaped) and posts each watch's callback, once, to the thread
// object that asked for it; the owner then reaps the child (a non-blocking wait). The thread runs
// only while a watch exists.
//
// A child without a pidfd (descriptors used up, a kernel without them) is looked at every 200 ms
// instead, by a wait that leaves the child for its owner to reap.
//
// watch and unwatch run on any thread; a watch belongs to the thread object that made it, and once
// unwatch has returned on that thread its callback never runs, not even one already posted.
#pragma once

#include <cstdint>
#include <functional>
#include <sys/types.h>

namespace hx::threading::child_end {

// Calls `ended` on the calling thread object once the child `pid` (ours, not yet reaped) has ended;
// an id for unwatch, 0 when the caller is no thread object (nothing is watched then).
uint64_t watch(pid_t pid, std::function<void()> ended);
// Drops the watch; an id of 0 or one already called or dropped does nothing.
void unwatch(uint64_t id);
// How many children are watched now (for the tests).
size_t watched();

} // namespace hx::threading::child_end
