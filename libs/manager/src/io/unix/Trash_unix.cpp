// Moving to the trash the way desktops share it: the object goes to <data home>/Trash/files/ and a
// "[Trash Info]" entry with its old place and the deletion date to <data home>/Trash/info/, so a
// trash view can list and restore it.
#include "io/Path.h"
#include "io/unix/WriteAll.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::io {

namespace {

constexpr int cMaxNameTries = 1000;

std::string trashFolder()
{
    char const* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return std::string(data) + "/Trash/";
    char const* home = std::getenv("HOME");
    return std::string(home != nullptr && home[0] != '\0' ? home : "/tmp") + "/.local/share/Trash/";
}

// Percent-encoding of a path for the "Path=" line: everything but unreserved characters and "/".
std::string escaped(std::string const& path)
{
    static char const hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool makeFolder(std::string const& name)
{
    if (::mkdir(name.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat st;
        return ::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    return false;
}

} // namespace

ErrorID Path::MoveToTrash()
{
    std::string const source = GetCanonicalPath_wo_Separator();
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0)
        return hx_DoesNotExists;
    std::string const trash = trashFolder();
    std::string const dataHome = trash.substr(0, trash.size() - std::string("Trash/").size());
    if (!makeFolder(dataHome) || !makeFolder(trash) || !makeFolder(trash + "files") || !makeFolder(trash + "info"))
        return hx_CouldNotWriteFile;

    char date[32];
    time_t now = ::time(nullptr);
    tm local;
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::string const entry = "[Trash Info]\nPath=" + escaped(source) + "\nDeletionDate=" + date + "\n";

    std::string const name = Path(source, true).GetFile();
    for (int attempt = 1; attempt <= cMaxNameTries; ++attempt) {
        std::string candidate = attempt == 1 ? name : name + "." + std::to_string(attempt);
        std::string info = trash + "info/" + candidate + ".trashinfo";
        // The info entry claims the name: made exclusively, before the object moves.
        int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return hx_CouldNotWriteFile;
        }
        bool written = writeAll(fd, entry.data(), entry.size());
        written = ::close(fd) == 0 && written;
        if (written
            && ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, (trash + "files/" + candidate).c_str(), RENAME_NOREPLACE)
                == 0) {
            invalidateCache();
            return NoError;
        }
        int error = errno;
        ::unlink(info.c_str());
        if (written && error == EEXIST)
            continue;
        return hx_CouldNotWriteFile;
    }
    return hx_CouldNotWriteFile;
}

} // namespace hx::io
