// Helpers of tests that start processes: what /proc says about a process, single programs first on
// PATH that record their calls (systemctl, pkexec, xdg-open; RecordingStubs.h holds the folder),
// this binary run again as a peer, and a process without a descriptor to spare.
#pragma once

#include "hx_test/RecordingStubs.h"
#include "hx_test/TestSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace hx::test {

// The first line of a file below /proc; empty when the process went away meanwhile.
inline std::string procLine(std::filesystem::path const& path)
{
    std::string line;
    if (FILE* file = std::fopen(path.c_str(), "r")) {
        char buffer[1024];
        if (std::fgets(buffer, sizeof buffer, file))
            line = buffer;
        std::fclose(file);
    }
    return line;
}

// A whole file below /proc (a command line, an environment); empty when the process went away
// meanwhile. Read without iostreams, whose reads throw when the process ends half-way (ESRCH).
inline std::string procFile(std::filesystem::path const& path)
{
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

// The state letter of /proc/<pid>/stat ('R', 'S', 'Z', ...), or 0 when there is no such process.
inline char processState(long pid)
{
    std::string line = procLine("/proc/" + std::to_string(pid) + "/stat");
    size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

inline bool processGone(long pid)
{
    char state = processState(pid);
    return state == 0 || state == 'Z' || state == 'X';
}

struct ProcessEntry {
    long pid;
    long parent;
    char state;
};

// Every process /proc shows now, with its parent and state letter.
inline std::vector<ProcessEntry> processTable()
{
    std::vector<ProcessEntry> table;
    for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string line = procLine(entry.path() / "stat");
        size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2)
            table.push_back({ std::stol(name), ppid, state });
    }
    return table;
}

// The children of `parent`, each with its state letter.
inline std::map<long, char> childProcesses(long parent)
{
    std::map<long, char> children;
    for (ProcessEntry const& process : processTable()) {
        if (process.parent == parent)
            children[process.pid] = process.state;
    }
    return children;
}

// The processes below `root`: its children, theirs, and so on.
inline std::set<long> descendantProcesses(long root)
{
    std::vector<ProcessEntry> const table = processTable();
    std::set<long> found;
    std::vector<long> open { root };
    while (!open.empty()) {
        long const parent = open.back();
        open.pop_back();
        for (ProcessEntry const& process : table) {
            if (process.parent == parent && found.insert(process.pid).second)
                open.push_back(process.pid);
        }
    }
    return found;
}

// The children of `parent` that are zombies.
inline std::set<long> zombieChildren(long parent)
{
    std::set<long> zombies;
    for (auto const& [pid, state] : childProcesses(parent)) {
        if (state == 'Z')
            zombies.insert(pid);
    }
    return zombies;
}

// A stand-in program first on PATH for the length of a test: it records each call's arguments
// (RecordingStubs), prints the output it is told and ends with the status it is told. Children
// started meanwhile find it too.
class RecordingProgram {
public:
    explicit RecordingProgram(std::string name, int status = 0)
        : mName(std::move(name))
    {
        answer(status);
    }

    // The status and the standard output of the calls from now on.
    void answer(int status, std::string const& output = "") { mStubs.answer(mName, status, output); }
    // Each call's argument vector, the program's name first.
    std::vector<std::vector<std::string>> calls() const { return mStubs.calls(mName); }
    // Forgets the calls recorded so far.
    void forget() const { mStubs.forget(mName); }
    std::filesystem::path program() const { return mStubs.program(mName); }
    // The folder of the program and its record: a program of another user (the UI session's
    // test user) calls it once the folder is lent to that user.
    std::filesystem::path const& folder() const { return mStubs.folder(); }
    // The output it prints; a FIFO put here holds it at its answer.
    std::filesystem::path reply() const { return mStubs.reply(mName); }

private:
    std::string mName;
    RecordingStubs mStubs;
};

// The system manager's command line, recorded.
class RecordingSystemctl : public RecordingProgram {
public:
    explicit RecordingSystemctl(int status = 0)
        : RecordingProgram("systemctl", status)
    {
    }
};

// polkit's pkexec, recorded: the elevated start's command is what it would run as administrator;
// nothing is run. 126 and 127 are its answers to a dismissed and a refused prompt.
class RecordingPkexec : public RecordingProgram {
public:
    explicit RecordingPkexec(int status = 0)
        : RecordingProgram("pkexec", status)
    {
    }
};

// The desktop's opener of addresses, recorded: Qt hands every URL it opens in the browser to it.
class RecordingXdgOpen : public RecordingProgram {
public:
    RecordingXdgOpen()
        : RecordingProgram("xdg-open")
    {
    }
};

// For its lifetime the soft descriptor limit stands at the lowest free descriptor: nothing more
// can be opened, as when a process has used up its descriptors. The limit is the whole process's:
// for a process of the test's own (a death test). Held only around the calls under test: the
// undefined-behaviour sanitizer needs a descriptor when it first checks a call on a class.
class DescriptorsUsedUp {
public:
    DescriptorsUsedUp()
    {
        getrlimit(RLIMIT_NOFILE, &mSaved);
        int const lowestFree = fcntl(2, F_DUPFD, 0);
        close(lowestFree);
        rlimit lowered = mSaved;
        lowered.rlim_cur = rlim_t(lowestFree);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorsUsedUp() { setrlimit(RLIMIT_NOFILE, &mSaved); }
    DescriptorsUsedUp(DescriptorsUsedUp const&) = delete;
    DescriptorsUsedUp& operator=(DescriptorsUsedUp const&) = delete;

private:
    rlimit mSaved {};
};

// This binary run again for its disabled test "suite.DISABLED_name" alone, the peer process of a
// test, with `environment` ("NAME=value") added. Not as a shard: started by one shard of many, the
// child would apply the same sharding to its one-test filter and might run nothing.
inline std::vector<std::string> disabledTestCommand(
    std::string const& suite, std::string const& name, std::vector<std::string> const& environment = {})
{
    std::vector<std::string> command { "env", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX", "-u",
        "GTEST_SHARD_STATUS_FILE" };
    command.insert(command.end(), environment.begin(), environment.end());
    for (std::string word : { std::filesystem::read_symlink("/proc/self/exe").string(),
             "--gtest_filter=" + suite + ".DISABLED_" + name, std::string("--gtest_also_run_disabled_tests") })
        command.push_back(word);
    return command;
}

} // namespace hx::test
