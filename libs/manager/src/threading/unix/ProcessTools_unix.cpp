#include "threading/ProcessTools.h"

#include "FullLog.h"
#include "threading/unix/Spawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <sstream>

namespace hx::threading {

namespace {

constexpr char cUnknownFilename[] = "UnknownFilename";

void copyName(char (&field)[260], std::string const& text)
{
    size_t n = std::min(text.size(), sizeof field - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

std::string procFile(long processId, char const* name)
{
    return "/proc/" + std::to_string(processId) + "/" + name;
}

// Plain reads: a process that ends while its files are read makes read() fail with ESRCH, which
// the standard streams report by throwing.
bool readFile(std::string const& path, std::string& text)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    text.clear();
    char chunk[4096];
    ssize_t got = 0;
    while ((got = read(fd, chunk, sizeof chunk)) != 0) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        text.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return got == 0;
}

// The ids of the processes that pass the filter: the one id when it names a process, else all.
template <class Visit> void forEachProcess(long processId, Visit const& visit)
{
    if (processId != -1) {
        if (processId > 0 && access(procFile(processId, "").c_str(), F_OK) == 0)
            visit(processId);
        return;
    }
    DIR* dir = opendir("/proc");
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        long id = std::strtol(entry->d_name, &end, 10);
        if (id > 0 && end && *end == '\0')
            visit(id);
    }
    closedir(dir);
}

// Command name and parent from the stat line "pid (name) state ppid ..."; the name may hold
// blanks and parentheses, so it ends at the last ")".
bool readStat(long processId, std::string& name, long& parent)
{
    std::string line;
    if (!readFile(procFile(processId, "stat"), line))
        return false;
    size_t open = line.find('(');
    size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    return bool(rest >> state >> parent);
}

ProcessInfo listed(long processId, std::string const& fileName, long parent)
{
    ProcessInfo info;
    info.mProcessId = processId;
    info.mParentProcessId = parent;
    copyName(info.mFileName, fileName);
    info.mTopLevelWindowCount = 1;
    return info;
}

uid_t ownerOf(long processId)
{
    struct stat status { };
    return stat(procFile(processId, "").c_str(), &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
}

std::string baseName(std::string const& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file name of the program: its executable, else the first word of its command line.
std::string applicationName(long processId)
{
    char target[4096];
    ssize_t n = readlink(procFile(processId, "exe").c_str(), target, sizeof target - 1);
    if (n > 0)
        return baseName(std::string(target, size_t(n)));
    std::string arguments;
    if (readFile(procFile(processId, "cmdline"), arguments))
        return baseName(arguments.substr(0, arguments.find('\0')));
    return std::string();
}

} // namespace

ProcessInfo::ProcessInfo()
{
    mFileName[0] = '\0';
    mAppName[0] = '\0';
}

bool operator<(ProcessInfo const& a, ProcessInfo const& b)
{
    return a.mProcessId < b.mProcessId;
}

bool GetProcessList(std::setex<ProcessInfo>& set, long processId)
{
    forEachProcess(processId, [&set](long id) {
        std::string name;
        long parent = -1;
        if (readStat(id, name, parent))
            set.insert(listed(id, name, parent));
    });
    return true;
}

bool GetProcessListAlternative(std::setex<ProcessInfo>& set, long processId)
{
    forEachProcess(processId, [&set](long id) {
        std::string name;
        if (GetProcessCommand(int(id), name) == hx::NoError)
            set.insert(listed(id, name, -1));
    });
    return true;
}

bool GetProcessListOfCurrentUser(std::setex<ProcessInfo>& set, long processId)
{
    uid_t user = getuid();
    forEachProcess(processId, [&set, user](long id) {
        if (ownerOf(id) != user)
            return;
        std::string command;
        if (GetProcessCommand(int(id), command) != hx::NoError || command.empty())
            command = cUnknownFilename;
        ProcessInfo info = listed(id, command, -1);
        copyName(info.mAppName, applicationName(id));
        set.insert(info);
    });
    return true;
}

hx::ErrorID GetProcessCommand(int processId, std::string& command)
{
    std::string text;
    if (processId <= 0 || !readFile(procFile(processId, "comm"), text) || text.empty()) {
        hx::FullLog(LogError).stream() << "Error getting command for PID " << processId << std::endl;
        return hx::sl_GeneralException;
    }
    if (text.back() == '\n')
        text.pop_back();
    command = text;
    return hx::NoError;
}

std::ostream& operator<<(std::ostream& out, ProcessInfo const& info)
{
    return out << "process: " << info.mProcessId << ", appName: " << info.mAppName << ", title: \"" << info.mTitle
               << "\", file name: \"" << info.mFileName << "\", has " << info.mTopLevelWindowCount
               << " top level windows.";
}

std::ostream& operator<<(std::ostream& out, std::setex<ProcessInfo> const& set)
{
    for (ProcessInfo const& info : set)
        out << "  " << info << std::endl;
    return out;
}

bool ExecuteProcess(std::string const& path, bool wait, std::list<std::string> const& arguments)
{
    unix_tools::SpawnRequest request;
    request.file = path;
    request.arguments.assign(arguments.begin(), arguments.end());
    if (request.arguments.empty())
        request.arguments.push_back(path);
    request.failureStatus = 1;
    if (!wait) {
        request.detached = true;
        return unix_tools::runToEnd(request) == 0;
    }
    if (unix_tools::runToEnd(request) == 0)
        return true;
    HX_LOG(LogError) << "Kid process returned an error" << std::endl;
    return false;
}

void getChildren(std::map<long, std::string>* tree, long processId)
{
    std::setex<ProcessInfo> all;
    GetProcessList(all, -1);
    if (processId == -1) {
        for (ProcessInfo const& info : all)
            tree->emplace(long(info.mProcessId), info.mFileName);
        return;
    }
    // One snapshot for the whole walk; an id seen twice (reused meanwhile) is not followed again.
    std::function<void(long)> collect = [&](long parent) {
        for (ProcessInfo const& info : all) {
            if (info.mParentProcessId == parent && tree->emplace(long(info.mProcessId), info.mFileName).second)
                collect(long(info.mProcessId));
        }
    };
    collect(processId);
}

void getParents(std::map<long, std::string>* tree, long processId)
{
    std::setex<ProcessInfo> all;
    if (processId != -1)
        GetProcessList(all, -1);
    for (long id = processId; id != -1;) {
        ProcessInfo probe;
        probe.mProcessId = id;
        auto found = all.find(probe);
        if (found == all.end() || !tree->emplace(id, found->mFileName).second)
            break;
        id = long(found->mParentProcessId);
    }
}

long processID(std::string const&, LOGON_SESSION_ID)
{
    return -1;
}

int LoadClipboardWithString(std::string const&)
{
    return 0;
}

bool IsCurrentSessionStartSession()
{
    return true;
}

} // namespace hx::threading
