// What the owners of managed child processes need around them: private temporary files with given
// content (key files), free temporary names (pid files), a free loopback TCP port, tests for a
// local listener or a socket file, and a polling wait that turns a repeated state test (does the
// server listen yet?) into one answer delivered on the owner's thread. Stateless; any thread.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"

#include <functional>
#include <string>

namespace hx::threading {
class ThreadInfo;
}

namespace hx::threading::unix_tools {

// `pattern` ends in six X characters, replaced by the name of a new file that only the owner may
// read and write, holding exactly the `length` bytes of `data`. hx_CouldNotCreateFile when it
// cannot be created, hx_CouldNotWriteFile (and no file left) when the content cannot be written.
hx::ErrorID generateTemporaryWithGivenContent(char* pattern, char const* data, unsigned long length);
// Fills in `pattern` as above, then removes the file: the name is free for a program that makes it.
hx::ErrorID randomFilename(char* pattern);
// The first port p, first <= p < end, that a TCP socket can be bound to on 127.0.0.1; -1 when none.
// The port was free at that moment only.
int findNextIpv4ListeningPort(int first, int end);
// The path exists and is a socket.
bool socketExists(std::string const& path);
// A TCP socket listens on that port of 127.0.0.1 (or of every address), as the kernel's tables
// tell; nothing connects to it.
bool ipv4ListenerExists(int port);
// As above, and that socket is open in process `owner` or in one below it: another program that
// took the port between the look for a free one and the child's bind does not count.
bool ipv4ListenerOf(int port, long owner);

// Calls `check` on `thread` (it writes the current state into its argument, which starts as hx_Quit)
// at once and then about every 10 ms, until it reports something other than `waitFor` or until
// `deadline` (a time_ms value) has passed; then `done` gets that report, or sl_TimeOut, as a task
// posted to `thread` — never called directly from here. The waiting costs no thread: the next check
// is a time-out on the timer thread that is carried back to `thread`. An empty `check` throws.
void waitUntilNotAsync(SmartPtr<ThreadInfo> const& thread, std::function<void(hx::ErrorID*)> const& check,
    hx::ErrorID waitFor, unsigned long deadline, std::function<void(hx::ErrorID)> const& done);

} // namespace hx::threading::unix_tools
