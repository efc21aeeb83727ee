#include "domainmodel/impl/private/OwnerOnlyFiles.h"

#include "FullLog.h"

#include <QLockFile>
#include <QString>

#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace application::dm {

namespace {

// How long a set-up waits for a write under way before it leaves the copies for the next one.
constexpr int cLeftoverLockWaitMs = 2000;
// The settings library's copy: the file's name, a dot and six letters or digits.
constexpr size_t cCopySuffixLength = 6;

bool isCopyName(std::string const& name, std::string const& prefix)
{
    if (name.size() != prefix.size() + cCopySuffixLength || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t at = prefix.size(); at < name.size(); ++at)
        if (!std::isalnum(static_cast<unsigned char>(name[at])))
            return false;
    return true;
}

} // namespace

void makeFolders(std::string const& folder, mode_t mode)
{
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string const part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return;
        if (slash == std::string::npos)
            return;
    }
}

void narrowRights(std::string const& path, mode_t allowed)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0 || info.st_uid != ::geteuid() || S_ISLNK(info.st_mode))
        return;
    if ((info.st_mode & 07777 & ~allowed) != 0)
        ::chmod(path.c_str(), info.st_mode & allowed);
}

void createOwnerOnly(std::string const& path)
{
    createWithRights(path, 0600);
}

void createWithRights(std::string const& path, mode_t mode)
{
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0)
        ::close(fd);
}

void removeLeftoverCopies(std::string const& path)
{
    size_t const slash = path.rfind('/');
    std::string const folder = path.substr(0, slash);
    // Nothing can be removed from a folder this process may not write (root's, in a user's
    // process); trying would only ask for a lock file there.
    if (::access(folder.c_str(), W_OK) != 0)
        return;
    QLockFile lock(QString::fromStdString(path + ".lock"));
    if (!lock.tryLock(cLeftoverLockWaitMs))
        return;
    std::string const prefix = path.substr(slash + 1) + ".";
    DIR* const entries = ::opendir(folder.c_str());
    if (entries == nullptr)
        return;
    int removed = 0;
    while (dirent const* entry = ::readdir(entries)) {
        std::string const name = entry->d_name;
        if (!isCopyName(name, prefix))
            continue;
        std::string const copy = folder + "/" + name;
        struct stat info { };
        if (::lstat(copy.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
            && ::unlink(copy.c_str()) == 0)
            ++removed;
    }
    ::closedir(entries);
    if (removed != 0)
        HX_LOG(LogError) << "removed " << removed << " copies of '" << path
                         << "' that writers left when they ended while writing" << std::endl;
}

} // namespace application::dm
