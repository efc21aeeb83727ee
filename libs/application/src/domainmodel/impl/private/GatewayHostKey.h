// The gateway's public host key, in ssh's known-hosts form, read from the file a machine setting
// names: the installed copy's all-users settings name the key its gateway publishes, and the local
// stand-in writes its own ("known_hosts" in its run folder). ssh pins the gateway with it, so the
// file is trusted only when nobody but its owner (this user or root) may change it: a regular file,
// never through a symbolic link, no write right for group or others, 1 to cMaxGatewayHostKeyBytes
// long. Stateless; any thread.
#pragma once

#include "ErrorID.h"

#include <cstddef>
#include <string>

namespace application::dm {

// Far above the few lines of one gateway's keys.
inline constexpr size_t cMaxGatewayHostKeyBytes = 64 * 1024;

// NoError with the file's content in `hostKey`; sl_ServerCertificateCorrupted (logged, `hostKey`
// emptied) when the path is empty or the file is missing, unreadable, empty, too large, or may be
// changed by anybody else.
hx::ErrorID readGatewayHostKeyFile(std::string const& path, std::string* hostKey);

} // namespace application::dm
