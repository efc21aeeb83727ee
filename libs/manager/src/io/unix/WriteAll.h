// Writing a whole buffer to a descriptor: the one loop that every writer of files and pipes uses,
// retrying after interruptions and short writes. Stateless; any thread; never closes the descriptor.
#pragma once

#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace hx::io {

// True when every byte was written; false at the first error (or a write of nothing).
inline bool writeAll(int fd, char const* data, size_t length)
{
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

} // namespace hx::io
