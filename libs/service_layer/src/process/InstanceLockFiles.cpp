#include "process/InstanceLockFiles.h"
#include "process/RuntimeFolder.h"

#include "FullLog.h"
#include "StartVocabulary.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service {

namespace {

// Serialises root's takes and replacements of lock files; only root can open it.
char const* const cMachineGuardName = "guard";
// Root's private runtime folder in the machine's lock folder.
char const* const cRootRuntimeName = "root";

// One descriptor, closed at the end of the scope unless handed over.
class LockFileDescriptor {
public:
    explicit LockFileDescriptor(int fd)
        : mFd(fd)
    {
    }
    ~LockFileDescriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    LockFileDescriptor(LockFileDescriptor const&) = delete;
    LockFileDescriptor& operator=(LockFileDescriptor const&) = delete;

    int get() const { return mFd; }
    int release()
    {
        int const fd = mFd;
        mFd = -1;
        return fd;
    }

private:
    int mFd;
};

// The folder opened once, so that what was checked is what is used; -1 unless it is a folder (not
// a link) of `owner` without any of the `forbidden` permission bits.
int openLockFolderOf(std::string const& path, uid_t owner, mode_t forbidden)
{
    LockFileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status { };
    if (folder.get() < 0 || ::fstat(folder.get(), &status) != 0 || status.st_uid != owner
        || (status.st_mode & forbidden) != 0)
        return -1;
    return folder.release();
}

bool isLockFileOf(int fd, uid_t owner, mode_t forbidden)
{
    struct stat status { };
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == owner
        && (status.st_mode & forbidden) == 0;
}

// The type of a lock that keeps one of type `probe` from being taken, F_UNLCK when none. Asking
// for a read lock finds write locks only.
int blockingLockType(int fd, short probe)
{
    struct flock lock { };
    lock.l_type = probe;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 ? lock.l_type : -1;
}

bool takeWriteLock(int fd)
{
    struct flock lock { };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Root's folder, made when `make` and missing; -1 unless root alone may write it.
int openMachineLockFolder(bool make)
{
    std::string const path = machineLockFolder();
    bool const made = make && ::mkdir(path.c_str(), 0755) == 0;
    if (make && !made && errno != EEXIST) {
        HX_LOG(LogError) << "cannot make the lock folder " << path << ", errno " << errno << std::endl;
        return -1;
    }
    int const folder = openLockFolderOf(path, 0, 022);
    if (folder < 0) {
        if (make)
            HX_LOG(LogError) << "the lock folder " << path << " is not a folder that root alone may write" << std::endl;
        return -1;
    }
    // Whatever the umask: every account has to read it.
    if (made)
        ::fchmod(folder, 0755);
    return folder;
}

// Root's lock file, made when missing; -1 unless root alone may write it. 0644, so that every
// account can look for its lock.
int openMachineLockFile(int folder, std::string const& name, int exclusive)
{
    LockFileDescriptor file(
        ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | exclusive, 0644));
    if (file.get() < 0 || !isLockFileOf(file.get(), 0, 022))
        return -1;
    ::fchmod(file.get(), 0644);
    return file.release();
}

// A fresh file, locked before it takes the name: the read lock stays behind on the old one.
int replaceMachineLockFile(int folder, std::string const& name)
{
    std::string const fresh = name + ".new";
    ::unlinkat(folder, fresh.c_str(), 0);
    LockFileDescriptor file(openMachineLockFile(folder, fresh, O_EXCL));
    if (file.get() < 0 || !takeWriteLock(file.get()) || ::renameat(folder, fresh.c_str(), folder, name.c_str()) != 0) {
        ::unlinkat(folder, fresh.c_str(), 0);
        return -1;
    }
    return file.release();
}

int holdMachineLock(std::string const& name, bool* unusable)
{
    *unusable = true;
    LockFileDescriptor folder(openMachineLockFolder(true));
    if (folder.get() < 0)
        return -1;
    LockFileDescriptor guard(
        ::openat(folder.get(), cMachineGuardName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (guard.get() < 0 || !isLockFileOf(guard.get(), 0, 077) || ::flock(guard.get(), LOCK_EX) != 0) {
        HX_LOG(LogError) << "cannot use the guard of the lock folder " << machineLockFolder() << std::endl;
        return -1;
    }
    LockFileDescriptor file(openMachineLockFile(folder.get(), name, 0));
    if (file.get() < 0) {
        HX_LOG(LogError) << "the lock file " << name << " in " << machineLockFolder()
                         << " cannot be made or is not root's alone" << std::endl;
        return -1;
    }
    *unusable = false;
    if (takeWriteLock(file.get()))
        return file.release();
    // A write lock is another root process's instance. Our processes never hold a read lock here:
    // one is another account's, taken to keep us from starting.
    if (blockingLockType(file.get(), F_WRLCK) != F_RDLCK)
        return -1;
    int const replaced = replaceMachineLockFile(folder.get(), name);
    HX_LOG(LogWarning) << "another account holds a read lock on the lock file " << name << " in " << machineLockFolder()
                       << (replaced >= 0 ? ", replaced" : ", which cannot be replaced") << std::endl;
    // No instance of ours holds what another account keeps us from.
    *unusable = replaced < 0;
    return replaced;
}

// In root's folder, opened.
bool isMachineLockHeldIn(int folder, std::string const& name)
{
    LockFileDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    // Only root can write its file, so only root can hold a write lock on it.
    return file.get() >= 0 && isLockFileOf(file.get(), 0, 022) && blockingLockType(file.get(), F_RDLCK) == F_WRLCK;
}

bool isMachineLockHeld(std::string const& name)
{
    LockFileDescriptor folder(openMachineLockFolder(false));
    return folder.get() >= 0 && isMachineLockHeldIn(folder.get(), name);
}

// The runtime folder opened; -1 unless it is ours and closed to others.
int openRuntimeLockFolder()
{
    std::string const path = runtimeLockFolder();
    return path.empty() ? -1 : openLockFolderOf(path, ::geteuid(), 077);
}

int holdRuntimeLock(std::string const& name, bool* unusable)
{
    *unusable = true;
    LockFileDescriptor folder(openRuntimeLockFolder());
    if (folder.get() < 0) {
        HX_LOG(LogError) << "the lock folder " << runtimeLockFolder() << " is not a private folder of ours"
                         << std::endl;
        return -1;
    }
    LockFileDescriptor file(::openat(folder.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0 || !isLockFileOf(file.get(), ::geteuid(), 022)) {
        HX_LOG(LogError) << "the lock file " << name << " in " << runtimeLockFolder()
                         << " cannot be made or is not ours alone" << std::endl;
        return -1;
    }
    *unusable = false;
    // Root's instance of the same kind holds the lock that all accounts shared in one folder.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 || isMachineLockHeld(name))
        return -1;
    return file.release();
}

// In the account's own folder, opened.
bool isRuntimeLockHeldIn(int folder, std::string const& name)
{
    LockFileDescriptor file(::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0 || !isLockFileOf(file.get(), ::geteuid(), 022))
        return false;
    bool const used = ::flock(file.get(), LOCK_EX | LOCK_NB) != 0;
    if (!used)
        ::flock(file.get(), LOCK_UN | LOCK_NB);
    return used;
}

// Root's own runtime folder, made 0700 in the machine's lock folder; empty when it is not a folder
// that root alone may enter.
std::string rootRuntimeFolder()
{
    LockFileDescriptor machine(openMachineLockFolder(true));
    if (machine.get() < 0)
        return {};
    std::string const path = machineLockFolder() + "/" + cRootRuntimeName;
    if (::mkdirat(machine.get(), cRootRuntimeName, 0700) != 0 && errno != EEXIST) {
        HX_LOG(LogError) << "cannot make the runtime folder " << path << ", errno " << errno << std::endl;
        return {};
    }
    LockFileDescriptor own(::openat(machine.get(), cRootRuntimeName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status { };
    if (own.get() < 0 || ::fstat(own.get(), &status) != 0 || status.st_uid != 0 || (status.st_mode & 077) != 0) {
        HX_LOG(LogError) << "the runtime folder " << path << " is not a folder that root alone may enter" << std::endl;
        return {};
    }
    return path;
}

} // namespace

std::string machineLockFolder()
{
    return machineRuntimeFolder() + "/" + tavolux::DefaultCompanyName;
}

std::string runtimeLockFolder()
{
    if (char const* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        return runtime;
    std::string const uid = std::to_string(::geteuid());
    std::string const userRuntime = "/run/user/" + uid;
    struct stat status { };
    if (::stat(userRuntime.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid())
        return userRuntime;
    // Root has a folder of its own in the machine's; nothing of root's belongs in /tmp.
    if (::geteuid() == 0)
        return rootRuntimeFolder();
    // No runtime folder (containers, CI): a private one of our own. Its name is known, so another
    // user may have made it first; the SFTP key and the locks go there, so one made by another
    // user, a link, or one others may enter is refused here.
    std::string const own = "/tmp/tvx-runtime-" + uid;
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        HX_LOG(LogError) << "cannot make the lock folder " << own << ", errno " << errno << std::endl;
        return {};
    }
    if (LockFileDescriptor const checked(openLockFolderOf(own, ::geteuid(), 077)); checked.get() < 0) {
        HX_LOG(LogError) << "the runtime folder " << own << " is not a folder that we alone may enter" << std::endl;
        return {};
    }
    return own;
}

std::string instanceLockFolder()
{
    return ::geteuid() == 0 ? machineLockFolder() : runtimeLockFolder();
}

int holdInstanceLock(std::string const& fileName, bool* unusable)
{
    bool refused = false;
    int const held = ::geteuid() == 0 ? holdMachineLock(fileName, &refused) : holdRuntimeLock(fileName, &refused);
    if (unusable)
        *unusable = held < 0 && refused;
    return held;
}

bool isInstanceLockHeld(std::string const& fileName)
{
    return areInstanceLocksHeld({ fileName })[0];
}

std::vector<bool> areInstanceLocksHeld(std::vector<std::string> const& fileNames)
{
    std::vector<bool> held(fileNames.size(), false);
    {
        LockFileDescriptor folder(openMachineLockFolder(false));
        for (size_t at = 0; folder.get() >= 0 && at < fileNames.size(); ++at)
            held[at] = isMachineLockHeldIn(folder.get(), fileNames[at]);
    }
    if (::geteuid() == 0 || std::find(held.begin(), held.end(), false) == held.end())
        return held;
    LockFileDescriptor folder(openRuntimeLockFolder());
    for (size_t at = 0; folder.get() >= 0 && at < fileNames.size(); ++at)
        held[at] = held[at] || isRuntimeLockHeldIn(folder.get(), fileNames[at]);
    return held;
}

} // namespace service
