/*
 * Gives tests throwaway files and runs outside programs under a time limit. A run puts its input
 * in a temporary file, spawns the program with its output on a pipe, drains that pipe, and only
 * then waits for the exit: a child blocked on a full pipe would never end. One deadline covers
 * draining and waiting together. Ending a child that the caller started itself is a separate path,
 * with its own grace period.
 */
#include "hx_test/TestSupport.h"

#include "threading/unix/Spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace hx::test {

TempFile::TempFile(std::string const& suffix, std::string const& content)
{
    // The six X must stand directly before the suffix, whose length mkstemps takes to find them:
    // with ".in" it skips 3 characters from the end and fills in the X before them.
    std::string pattern = (std::filesystem::temp_directory_path() / "hxtest.XXXXXX").string() + suffix;
    int const fd = mkstemps(pattern.data(), int(suffix.size()));
    if (fd < 0)
        std::abort();
    // Only the name is needed from here on, as write() opens the file again by its path.
    close(fd);
    mPath = pattern;
    mText = pattern;
    write(content);
}

TempFile::~TempFile()
{
    std::error_code ignored;
    std::filesystem::remove(mPath, ignored);
}

std::string const& TempFile::write(std::string_view content)
{
    return write(content.data(), content.size());
}

std::string const& TempFile::write(void const* data, size_t size)
{
    // Opening with "wb" empties the file, so shorter content leaves no tail of the longer one
    // before it. The fclose result counts too, because buffered bytes may reach the disk only
    // there.
    FILE* file = std::fopen(mText.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
    return mText;
}

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, at least 0.
int leftMs(Clock::time_point deadline)
{
    // A negative timeout would make poll wait forever, so a deadline already past becomes 0.
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Reads the child's output until it closes it, or, once the child has ended (`exitFd`, -1 when
// there is no pidfd), until the pipe holds nothing more: a process it left behind may hold the
// pipe open for good. False when the deadline came first.
bool collect(int fd, int exitFd, Clock::time_point deadline, std::string& out)
{
    char chunk[65536];
    bool ended = false;
    for (;;) {
        pollfd entries[2] { { fd, POLLIN, 0 }, { exitFd, POLLIN, 0 } };
        // The pidfd of an ended child stays readable. Left in the set, it would wake every later
        // poll, and the 0 that means an empty pipe would never come.
        nfds_t const watched = ended || exitFd < 0 ? 1 : 2;
        int const ready = poll(entries, watched, ended ? 0 : leftMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        // Nothing ready means one of two things: the deadline passed with the child still running
        // (false), or the child has ended and the pipe is drained (true).
        if (ready == 0)
            return ended;
        if (watched == 2 && entries[1].revents != 0)
            ended = true;
        if (entries[0].revents == 0)
            continue;
        ssize_t const got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return true;
        out.append(chunk, size_t(got));
    }
}

// The child's exit code; kills it when it has not ended by the deadline.
int reap(pid_t child, Clock::time_point deadline, bool& timedOut)
{
    // The child's pidfd wakes the wait when it ends.
    if (!hx::threading::unix_tools::awaitExit(child, std::chrono::milliseconds(leftMs(deadline)))) {
        kill(child, SIGKILL);
        timedOut = true;
    }
    // This wait also follows the SIGKILL above, so the child leaves no zombie. An exit with code 3
    // gives 3; death by a signal or a timeout gives -1.
    int status = 0;
    pid_t ended;
    do
        ended = waitpid(child, &status, 0);
    while (ended < 0 && errno == EINTR);
    if (ended != child || timedOut)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

void endChild(pid_t child, std::chrono::milliseconds grace)
{
    if (child <= 0)
        return;
    kill(child, SIGTERM);
    if (!hx::threading::unix_tools::awaitExit(child, grace))
        kill(child, SIGKILL);
    // Reaps the child whichever signal ended it; a wait interrupted by a signal is taken up again.
    pid_t ended;
    do
        ended = waitpid(child, nullptr, 0);
    while (ended < 0 && errno == EINTR);
}

std::vector<std::string> words(std::string const& text)
{
    std::vector<std::string> result;
    size_t start = text.find_first_not_of(' ');
    while (start != std::string::npos) {
        // For the last word `end` is npos: substr then stops at the end of the text, and the next
        // search from npos finds nothing, which ends the loop. "-size  7x5" gives "-size" from 0
        // to 5, then "7x5" from 7.
        size_t const end = text.find(' ', start);
        result.push_back(text.substr(start, end - start));
        start = text.find_first_not_of(' ', end);
    }
    return result;
}

ToolResult runTool(std::vector<std::string> const& arguments, ToolRun const& how)
{
    ToolResult result;
    if (arguments.empty())
        return result;
    // The input goes through a file: a program that stops reading early can never block us.
    TempFile input(".in", how.input);
    int out[2];
    // Close-on-exec keeps the pipe's own descriptors out of the program; the copies dup2 makes on
    // 1 or 2 lack the flag and stay open.
    if (pipe2(out, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.path().c_str(), O_RDONLY, 0);
    if (how.errorsOnly) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (how.errorsToOut)
            posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    }
    if (!how.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, how.folder.c_str());
    std::vector<char*> argv;
    for (std::string const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    int const spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end has to go, or the pipe would never report its end while we read
    // it.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return result;
    }
    Clock::time_point const deadline = Clock::now() + how.deadline;
    int const exitFd = hx::threading::unix_tools::openExitDescriptor(child);
    bool const complete = collect(out[0], exitFd, deadline, result.out);
    if (exitFd >= 0)
        close(exitFd);
    close(out[0]);
    // When collecting did not complete, the time left is set to none, so a child still running is
    // killed at once. A program that closed its output early may still use up the rest of the
    // deadline.
    result.status = reap(child, complete ? deadline : Clock::now(), result.timedOut);
    return result;
}

} // namespace hx::test
