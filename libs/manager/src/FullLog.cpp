#include "FullLog.h"

#include "threading/Thread.h"

#include <cerrno>

namespace hx {

bool FullLog::gInitialized = false;

FullLog::FullLog(int level)
    : mLevel(level)
    , mErrno(errno)
{
}

FullLog::~FullLog()
{
    // Until the log writer exists every statement is dropped.
    errno = static_cast<int>(mErrno);
}

std::ostream& operator<<(std::ostream& out, LogPrefix const& prefix)
{
    out << prefix.fileAndLine << std::hex << threading::GetCurrentProcessID() << "-$"
        << reinterpret_cast<void*>(threading::GetCurrentThreadId()) << std::dec << " : ";
    return out;
}

} // namespace hx
