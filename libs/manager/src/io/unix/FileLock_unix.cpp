// The lock of an "e" open. An open-file-description lock on "<name>.lock": it belongs to the open
// file (so a second object in the same process is refused too) and dies with the process that held
// it, so a lock file left behind by a crash is simply taken over.
#include "io/File.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::io {

namespace {

bool lockWhole(int fd, short type)
{
    struct flock description { };
    description.l_type = type;
    description.l_whence = SEEK_SET;
    description.l_start = 0;
    description.l_len = 0;
    return ::fcntl(fd, F_OFD_SETLK, &description) == 0;
}

// The locked file must still be the one the name leads to: a holder that released it may
// have removed the name between our open and our lock.
bool stillNamed(int fd, std::string const& name)
{
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::stat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
}

bool takeLock(FileLock& lock, std::string const& name)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        if (!lockWhole(fd, F_WRLCK)) {
            ::close(fd);
            return false;
        }
        if (stillNamed(fd, name)) {
            lock.mFd = fd;
            lock.mName = name;
            return true;
        }
        ::close(fd);
    }
    return false;
}

} // namespace

FILE* File::fopen(char const* name, char const* mode, FileLock* lock) const
{
    if (lock != nullptr && lock->mFd < 0 && !takeLock(*lock, std::string(name) + ".lock"))
        return nullptr;
    // "e": close-on-exec, so child processes do not inherit our files.
    return ::fopen(name, (std::string(mode) + "e").c_str());
}

void File::releaseLock(FileLock*& lock)
{
    if (lock == nullptr)
        return;
    if (lock->mFd >= 0) {
        // Removed while still held, so nobody can lock the old file under the name in between.
        ::unlink(lock->mName.c_str());
        lockWhole(lock->mFd, F_UNLCK);
        ::close(lock->mFd);
    }
    delete lock;
    lock = nullptr;
}

} // namespace hx::io
