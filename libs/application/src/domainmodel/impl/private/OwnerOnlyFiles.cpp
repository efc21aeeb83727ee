#include "domainmodel/impl/private/OwnerOnlyFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace application::dm {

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

} // namespace application::dm
