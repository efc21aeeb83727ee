#include "FullLog.h"

#include <cerrno>
#include <pthread.h>
#include <unistd.h>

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
    out << prefix.fileAndLine << std::hex << static_cast<unsigned long>(getpid()) << "-$"
        << reinterpret_cast<void*>(pthread_self()) << std::dec << " : ";
    return out;
}

} // namespace hx
