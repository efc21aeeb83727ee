/*
 * Connects to every program that has a socket in a folder and gathers what each reports.
 * Connecting is the whole request: nothing is sent, and a program marks the end of its reply by
 * closing. The first pass opens the connections and clears out dead sockets, one poll loop then
 * reads all replies side by side, and the last pass turns them into findings. The time limit is
 * shared, so one slow program does not add its wait to another's.
 */
#include "hx_test/TextFitAnswers.h"

#include "hx_test/TestSupport.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace hx::test {

namespace {

// One program asked: its socket, what it wrote so far, whether it closed.
struct Asked {
    std::string pid;
    int socket = -1;
    std::string reply;
    bool closed = false;
};

// The state letter of /proc/<pid>/stat ('T' stopped), 0 when the process is gone.
char processState(std::string const& pid)
{
    // The program name stands in parentheses and may itself hold blanks or ')', so the search is
    // for the last one: in "42 (a) b) S 1" the state is the S two places after it. A missing file
    // reads as empty text and gives 0.
    std::string const stat = readFile("/proc/" + pid + "/stat");
    size_t const end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? 0 : stat[end + 2];
}

std::string programName(std::string const& pid)
{
    std::string name = readFile("/proc/" + pid + "/comm");
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

int connectedTo(std::filesystem::path const& socketPath)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::string const path = socketPath.string();
    // The path must leave room for its terminating zero in the fixed-size field.
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::vector<std::string> askTextFits(std::filesystem::path const& folder, int ms)
{
    std::vector<Asked> asked;
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string const pid = entry.path().filename().string();
        char const state = processState(pid);
        // The kernel can accept a connection for a stopped program that will never answer, which
        // would look like a hang. Its socket stays in place for a later call.
        if (state == 'T' || state == 't')
            continue;
        int const fd = state == 0 ? -1 : connectedTo(entry.path());
        if (fd < 0) {
            std::filesystem::remove(entry.path(), error);
            continue;
        }
        asked.push_back({ pid, fd, {}, false });
    }
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Built anew each round from the open connections, since a closed one would keep waking
        // poll.
        std::vector<pollfd> waiting;
        for (Asked const& one : asked)
            if (!one.closed)
                waiting.push_back({ one.socket, POLLIN, 0 });
        auto const left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                  .count();
        if (waiting.empty() || left <= 0)
            break;
        // After an interrupted poll every revents is still 0, so the loop below reads nothing and
        // the next round waits for the time left.
        if (::poll(waiting.data(), waiting.size(), int(left)) < 0 && errno != EINTR)
            break;
        for (Asked& one : asked) {
            if (one.closed)
                continue;
            pollfd const* ready = nullptr;
            // Matched by descriptor, because `waiting` leaves out closed programs and its
            // positions differ from those in `asked`.
            for (pollfd const& polled : waiting)
                if (polled.fd == one.socket && polled.revents != 0)
                    ready = &polled;
            if (ready == nullptr)
                continue;
            char chunk[4096];
            // One read per round, which poll has shown will not block; a longer reply continues in
            // the next round.
            ssize_t const got = ::read(one.socket, chunk, sizeof chunk);
            if (got > 0)
                one.reply.append(chunk, size_t(got));
            else if (got == 0 || errno != EINTR)
                one.closed = true;
        }
    }
    std::vector<std::string> found;
    for (Asked& one : asked) {
        ::close(one.socket);
        std::string const who = "pid " + one.pid + " (" + programName(one.pid) + ")";
        if (!one.closed) {
            found.push_back(who + " gave no answer within " + std::to_string(ms) + " ms");
            continue;
        }
        // Closed without its first line: the program is ending.
        if (one.reply.rfind("checked ", 0) != 0)
            continue;
        // Starts at the newline ending the "checked" line. In "checked 5\nA\nB\n" `at` goes 9, 11,
        // 13, giving A and B, and stops as nothing follows 13. A last line without a newline is
        // still taken whole.
        for (size_t at = one.reply.find('\n'); at != std::string::npos && at + 1 < one.reply.size();) {
            size_t const end = one.reply.find('\n', at + 1);
            found.push_back(who + ": " + one.reply.substr(at + 1, end - at - 1));
            at = end;
        }
    }
    return found;
}

} // namespace hx::test
