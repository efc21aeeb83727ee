// Where the root service's local IPC listens: a Unix socket at a fixed path in a root-owned folder,
// <runtime folder>/<organisation name>/service.sock, the runtime folder being /run, or
// HX_RUNTIME_DIR where that is set (tests). The path is all a client needs to find the service.
//
// Free functions without state; any thread.
#pragma once

#include <string>

namespace service {

std::string serviceSocketPath();

// Makes the socket's folder (0755) when missing; false, logged, when it is not a folder of this
// user that only this user may change, so nobody else can put a socket of theirs there.
bool prepareServiceSocketFolder(std::string const& socketPath);

} // namespace service
