// Where the root service's local IPC listens: a Unix socket at a fixed path in a root-owned folder,
// <machine runtime folder>/<organisation name>/service.sock (RuntimeFolder.h: "/run", moved by
// HX_RUNTIME_DIR with root's instance locks). The path is all a client needs to find the service.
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
