#include "io/Console.h"

namespace hx::io {

ErrorID Console::alloc()
{
    return vorna_NotImplemented;
}

ErrorID Console::attach(int64_t)
{
    return vorna_NotImplemented;
}

ErrorID Console::detach()
{
    return vorna_NotImplemented;
}

} // namespace hx::io
