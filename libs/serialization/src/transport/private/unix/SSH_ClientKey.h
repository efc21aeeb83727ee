// Reading the ssh client's private key from the file a setting names. The key is a secret: the file
// is taken only when it is a regular file (never through a symbolic link) that the calling user owns
// and that nobody else may read or write, and only up to cMaxClientKeyBytes. Stateless; any thread.
#pragma once

#include "ErrorID.h"

#include <cstddef>
#include <string>

namespace sl {

// Far above any key ssh accepts; a larger file is no key.
inline constexpr size_t cMaxClientKeyBytes = 64 * 1024;

// NoError with the file's content in `key`; sl_WrongSSHTunnelCredentials (logged, `key` emptied)
// when the path is empty or the file is missing, unreadable, empty, too large, not ours alone.
hx::ErrorID readClientKeyFile(std::string const& path, std::string* key);

} // namespace sl
