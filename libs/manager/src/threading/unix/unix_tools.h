// What the owners of managed child processes need around them: private temporary files with given
// content (key files), free temporary names (pid files), a free loopback TCP port, and tests for a
// local listener or a socket file. Stateless; any thread.
#pragma once

#include "ErrorID.h"

#include <string>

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
// A TCP connection to 127.0.0.1 on that port can be made (and is closed at once).
bool ipv4ListenerExists(int port);

} // namespace hx::threading::unix_tools
