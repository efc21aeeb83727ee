#include "tunnel/Log.h"

#include <fstream>
#include <iostream>
#include <mutex>

namespace tx {

std::mutex gLogMutex;
int gMinLoglevel = 0;
std::string gLogFileName;
std::ofstream gLogFileStream;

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
    std::ostream& out = gLogFileStream.is_open() ? static_cast<std::ostream&>(gLogFileStream) : std::cerr;
    out << "[" << levelName(level) << "][" << baseName(file) << ":" << line << "] " << p1;
    for (std::string const* p : { &p2, &p3, &p4, &p5 }) {
        if (!p->empty())
            out << " " << *p;
    }
    out << "\n" << std::flush;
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
    gLogFileStream.close();
    gLogFileStream.clear();
    if (!path.empty())
        gLogFileStream.open(path, std::ios::out | std::ios::trunc);
    gLogFileName = path;
    return gLogFileStream.is_open();
}

} // namespace tx
