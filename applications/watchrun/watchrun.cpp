// watchrun PROGRAM [ARGUMENT...]
//
// Runs PROGRAM (a path, executed as given, never through a shell) with the arguments as its one
// child and stands for it: the child gets our standard input, output and error, and we end with
// its exit code (128 plus the signal number when a signal ended it). We end the child when we are
// asked to end (SIGTERM, SIGINT, SIGHUP) and when our parent dies: first with SIGTERM, then, after
// a grace period, with SIGKILL. Should we be killed ourselves, the kernel kills the child.
//
// Exit codes of our own: 2 wrong use, 1 no child could be made, 127 PROGRAM could not be executed.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Shorter than the grace our parent gives us, so an orderly end still fits in it.
constexpr long cGraceMs = 1500;
constexpr int cUsage = 2;
constexpr int cNoChild = 1;
constexpr int cNotExecuted = 127;

long nowMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

[[noreturn]] void becomeProgram(char** argv, pid_t watcher, sigset_t const& originalMask, int released)
{
    // Should the watcher die in any way, the program dies with it.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != watcher)
        _exit(cNotExecuted);
    // The program starts once the watcher has let go of the input (the pipe then reports its end).
    char ignored;
    while (read(released, &ignored, 1) < 0 && errno == EINTR) { }
    sigprocmask(SIG_SETMASK, &originalMask, nullptr);
    execv(argv[0], argv);
    std::fprintf(stderr, "watchrun: cannot execute %s: %s\n", argv[0], std::strerror(errno));
    _exit(cNotExecuted);
}

int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return cNoChild;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: watchrun PROGRAM [ARGUMENT...]\n", stderr);
        return cUsage;
    }

    // The signals are taken one by one with sigtimedwait, never by handlers.
    sigset_t watched, originalMask;
    sigemptyset(&watched);
    for (int signal : { SIGTERM, SIGINT, SIGHUP, SIGCHLD })
        sigaddset(&watched, signal);
    sigprocmask(SIG_BLOCK, &watched, &originalMask);

    // Our parent's death arrives as SIGTERM; a parent already gone before that was set counts the same.
    pid_t parent = getppid();
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
        return cNoChild;

    int release[2];
    if (pipe2(release, O_CLOEXEC) != 0) {
        std::perror("watchrun: pipe");
        return cNoChild;
    }
    pid_t watcher = getpid();
    pid_t child = fork();
    if (child < 0) {
        std::perror("watchrun: fork");
        return cNoChild;
    }
    if (child == 0) {
        close(release[1]);
        becomeProgram(argv + 1, watcher, originalMask, release[0]);
    }
    // The input is the program's alone: when it closes it or ends, a writer must see that at once.
    int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) {
        dup2(nothing, STDIN_FILENO);
        close(nothing);
    }
    close(release[0]);
    close(release[1]);

    long deadline = -1;
    for (;;) {
        int status = 0;
        pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            return exitCodeOf(status);
        if (ended < 0 && errno != EINTR)
            return cNoChild;

        int signal;
        if (deadline < 0) {
            signal = sigwaitinfo(&watched, nullptr);
        } else {
            long left = deadline - nowMs();
            if (left <= 0) {
                kill(child, SIGKILL);
                while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
                return exitCodeOf(status);
            }
            timespec wait { left / 1000, (left % 1000) * 1000000L };
            signal = sigtimedwait(&watched, nullptr, &wait);
        }
        if (signal > 0 && signal != SIGCHLD && deadline < 0) {
            kill(child, SIGTERM);
            deadline = nowMs() + cGraceMs;
        }
    }
}
