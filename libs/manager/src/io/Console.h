// Console windows, which this platform does not have: every operation answers vorna_NotImplemented
// and callers go on without a console.
#pragma once

#include "ErrorID.h"

#include <cstdint>

namespace hx::io {

class Console {
public:
    static ErrorID alloc();
    static ErrorID attach(int64_t process);
    static ErrorID detach();
};

} // namespace hx::io
