#include "tunnel/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tx {

std::mutex gLogMutex;
int gMinLoglevel = 0;
std::string gLogFileName;
int gLogFd = -1;
// Lines the file did not take since it last took one, and why: said once on standard error when
// it stops taking them, and in the file once it takes them again.
size_t gLostLines = 0;
int gLostErrno = 0;

namespace {

char const* levelName(int level)
{
    switch (level) {
    case Debug:
        return " Debug";
    case Info:
        return "  Info";
    case Notice:
        return "Notice";
    case Warn:
        return "  Warn";
    case Error:
        return " Error";
    default:
        return "Unknown";
    }
}

bool writeWholeLine(int fd, std::string const& line)
{
    for (size_t done = 0; done < line.size();) {
        ssize_t const n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

char const* baseName(char const* file)
{
    char const* base = file;
    for (char const* p = file; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\')
            base = p + 1;
    }
    return base;
}

} // namespace

void logexec(char const* file, int line, int level, std::string const& p1, std::string const& p2, std::string const& p3,
    std::string const& p4, std::string const& p5)
{
    std::lock_guard lock(gLogMutex);
    if (level < gMinLoglevel)
        return;
    // Appended piece by piece: GCC's warning on overlapping copies misreads a chain of "+" here.
    std::string text;
    text.append("[").append(levelName(level)).append("][").append(baseName(file)).append(":");
    text.append(std::to_string(line)).append("] ").append(p1);
    for (std::string const* p : { &p2, &p3, &p4, &p5 }) {
        if (!p->empty())
            text.append(" ").append(*p);
    }
    text.append("\n");
    if (gLogFd < 0) {
        std::cerr << text << std::flush;
        return;
    }
    if (gLostLines != 0) {
        std::string const note = "[ Error][Log.cpp] " + std::to_string(gLostLines)
            + " log lines were lost: the file did not take them (" + std::strerror(gLostErrno) + ")\n";
        if (!writeWholeLine(gLogFd, note)) {
            ++gLostLines;
            return;
        }
        gLostLines = 0;
    }
    if (writeWholeLine(gLogFd, text))
        return;
    if (gLostLines == 0) {
        gLostErrno = errno;
        std::cerr << "[ Error][Log.cpp] the log file '" << gLogFileName << "' could not be written ("
                  << std::strerror(gLostErrno) << "): its lines are lost until it takes them again" << std::endl;
    }
    ++gLostLines;
}

void setMinLogLevel(int level)
{
    std::lock_guard lock(gLogMutex);
    gMinLoglevel = level;
}

bool setLogfile(std::string const& path)
{
    std::lock_guard lock(gLogMutex);
    if (path == gLogFileName)
        return true;
    if (gLogFd >= 0)
        ::close(gLogFd);
    gLogFd = -1;
    gLostLines = 0;
    if (!path.empty()) {
        // The user's alone, as the session logs are; never through a link.
        gLogFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat info { };
        if (gLogFd >= 0 && ::fstat(gLogFd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
            && (info.st_mode & 077) != 0)
            ::fchmod(gLogFd, 0600);
    }
    gLogFileName = path;
    return gLogFd >= 0;
}

} // namespace tx
