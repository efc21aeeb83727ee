#include "threading/unix/Spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace hx::threading::unix_tools {

namespace {

using SpawnClock = std::chrono::steady_clock;

// How often a wait without a pidfd looks at the child.
constexpr int cExitStepMs = 2;

int msLeft(SpawnClock::time_point deadline)
{
    return int(
        std::max<int64_t>(std::chrono::ceil<std::chrono::milliseconds>(deadline - SpawnClock::now()).count(), 0));
}

// Without a pidfd (descriptors used up, a sandbox that refuses it): whether our child ended by the
// deadline, looked at in steps and left for its owner to reap.
bool awaitChildExitInSteps(pid_t pid, SpawnClock::time_point deadline)
{
    for (;;) {
        siginfo_t info {};
        int const result = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (result == 0 && info.si_pid == pid)
            return true;
        // Not a child of ours, or reaped already.
        if (result < 0 && errno != EINTR)
            return false;
        int const step = std::min(msLeft(deadline), cExitStepMs);
        if (step == 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
    }
}

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void becomeChild(SpawnRequest const& request, char* const* argv, char* const* envp)
{
    if (request.detached) {
        pid_t grandchild = fork();
        if (grandchild != 0)
            _exit(grandchild > 0 ? 0 : request.failureStatus);
    }
    // Groups first: once the user is given up, nothing else may be changed.
    if (auto const& account = request.account) {
        if (setgroups(account->groups.size(), account->groups.data()) != 0 || setgid(account->gid) != 0
            || setuid(account->uid) != 0)
            _exit(request.failureStatus);
    }
    // Copies above the standard range first, so that no target overwrites a source.
    int sources[3] = { request.stdIn, request.stdOut, request.stdErr };
    int copies[3] = { -1, -1, -1 };
    for (int i = 0; i < 3; ++i) {
        if (sources[i] >= 0 && (copies[i] = fcntl(sources[i], F_DUPFD_CLOEXEC, 3)) < 0)
            _exit(request.failureStatus);
    }
    for (int i = 0; i < 3; ++i) {
        if (copies[i] >= 0 && dup2(copies[i], i) < 0)
            _exit(request.failureStatus);
    }
    // Only the standard handles pass to the program: a descriptor opened without close-on-exec (the
    // network library's sockets are) would keep our listener or a connection open in the child.
    if (close_range(3, ~0U, 0) != 0)
        _exit(request.failureStatus);
    if (!request.workingDirectory.empty() && chdir(request.workingDirectory.c_str()) != 0)
        _exit(request.failureStatus);

    // Handlers are reset by exec, ignored signals and the mask are not: the program starts clean.
    struct sigaction defaults { };
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            sigaction(signal, &defaults, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    char const* const file = request.file.empty() ? argv[0] : request.file.c_str();
    if (envp)
        execvpe(file, argv, envp);
    else
        execvp(file, argv);
    _exit(request.failureStatus);
}

} // namespace

pid_t spawnChild(SpawnRequest const& request)
{
    if (request.arguments.empty()) {
        errno = EINVAL;
        return -1;
    }
    // Everything the child needs is prepared here: after fork it may not allocate.
    std::vector<char*> argv;
    argv.reserve(request.arguments.size() + 1);
    for (std::string const& argument : request.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string const& entry : request.environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0)
        becomeChild(request, argv.data(), request.environment.empty() ? nullptr : envp.data());
    return pid;
}

pid_t waitForChild(pid_t pid, int* status, bool noHang)
{
    pid_t result;
    do
        result = waitpid(pid, status, noHang ? WNOHANG : 0);
    while (result < 0 && errno == EINTR);
    return result;
}

int openExitDescriptor(pid_t pid)
{
    // glibc 2.36 declares pidfd_open without C linkage for C++.
    return int(syscall(SYS_pidfd_open, pid, 0));
}

bool awaitExit(pid_t pid, std::chrono::milliseconds limit)
{
    auto const deadline = SpawnClock::now() + limit;
    int const exitFd = openExitDescriptor(pid);
    if (exitFd < 0)
        return awaitChildExitInSteps(pid, deadline);
    int ready;
    do {
        pollfd entry { exitFd, POLLIN, 0 };
        ready = poll(&entry, 1, msLeft(deadline));
    } while (ready < 0 && errno == EINTR);
    close(exitFd);
    return ready > 0;
}

int runToEnd(SpawnRequest request, std::string* output)
{
    int fds[2] = { -1, -1 };
    if (output) {
        if (pipe2(fds, O_CLOEXEC) != 0)
            return -1;
        request.stdOut = fds[1];
    }
    pid_t pid = spawnChild(request);
    if (output) {
        close(fds[1]);
        char chunk[4096];
        ssize_t n;
        while (pid > 0 && ((n = read(fds[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))) {
            if (n > 0)
                output->append(chunk, size_t(n));
        }
        close(fds[0]);
    }
    int status = 0;
    if (pid < 0 || waitForChild(pid, &status, false) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace hx::threading::unix_tools
