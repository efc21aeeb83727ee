// Starting a child from an argument vector: fork, then in the child set up the standard handles
// and the working folder and exec, never through a shell. Shared by every starter of the library.
// Callable from any thread; the child runs only async-signal-safe calls before exec.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace hx::threading::unix_tools {

struct SpawnRequest {
    // The file executed (empty: arguments[0]); looked up through PATH when it has no directory part.
    std::string file;
    // The child's argument vector, its own name first; must not be empty.
    std::vector<std::string> arguments;
    // Empty: the parent's.
    std::string workingDirectory;
    // Descriptors that become the child's standard input, output and error; -1: the parent's.
    int stdIn = -1;
    int stdOut = -1;
    int stdErr = -1;
    // The child's exit status when the folder cannot be entered or the program not executed.
    int failureStatus = 127;
    // The program runs as a grandchild that nobody waits for: the child that is returned only
    // hands it over and ends at once with 0 (or failureStatus when it could not fork).
    bool detached = false;
    // Set: the child takes these supplementary groups, group and user before anything else, and
    // ends with failureStatus when the system refuses one of them.
    struct Account {
        uid_t uid = 0;
        gid_t gid = 0;
        std::vector<gid_t> groups;
    };
    std::optional<Account> account;
    // Not empty: the child's whole environment ("NAME=value" each); empty: ours.
    std::vector<std::string> environment;
};

// The child's process id, or -1 with errno set when no child was created.
pid_t spawnChild(SpawnRequest const& request);

// Waits for the end of a child, retrying after interruptions: the process id when it ended (status
// written), 0 when noHang is set and it still runs, -1 with errno set when the wait failed.
pid_t waitForChild(pid_t pid, int* status, bool noHang);

// A descriptor that turns readable when the process ends (a pidfd, closed by the caller), or -1
// with errno set. Opened for a child not yet reaped, it cannot name another process meanwhile.
int openExitDescriptor(pid_t pid);

// Sleeps on the process's pidfd until it has ended or `limit` has passed, without reaping it;
// whether it ended. Without a pidfd (descriptors used up) a child of ours is looked at every 2 ms,
// and anything else counts as not ended.
bool awaitExit(pid_t pid, std::chrono::milliseconds limit);

// Starts the child and waits for its end. The exit status (0 to 255), or -1 when it could not be
// started, was not waited for or ended by a signal. With `output` set, the child's standard output
// is collected there (the request's own stdOut is then not used).
int runToEnd(SpawnRequest request, std::string* output = nullptr);

} // namespace hx::threading::unix_tools
