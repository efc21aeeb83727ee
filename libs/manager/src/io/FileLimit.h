// Raises the process's soft limit of open files towards the hard limit (at most 2000) before
// anything else runs. Called once, first thing, on the start-up thread.
#pragma once

namespace hx {

// Writes "setrlimit failed!!" to standard output when the limit cannot be changed; never lowers it.
void FixFileLimit();

} // namespace hx
