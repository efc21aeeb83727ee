#include "threading/unix/ChildErrorLog.h"

#include "FullLog.h"
#include "str_utils.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace hx::threading {

ChildErrorLog::ChildErrorLog(std::string program)
    : mProgram(std::move(program))
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    mStop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (mStop < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    // Ours never blocks: the reading takes what there is and then sleeps on both descriptors.
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    mRead = ends[0];
    mWrite = ends[1];
}

ChildErrorLog::~ChildErrorLog()
{
    if (mReader.joinable()) {
        uint64_t const one = 1;
        [[maybe_unused]] ssize_t const told = ::write(mStop, &one, sizeof one);
        mReader.join();
    }
    for (int fd : { mRead, mWrite, mStop })
        if (fd >= 0)
            ::close(fd);
}

void ChildErrorLog::started()
{
    if (mWrite >= 0)
        ::close(mWrite);
    mWrite = -1;
    if (mRead >= 0 && !mReader.joinable())
        mReader = std::thread([this] { read(); });
}

void ChildErrorLog::read()
{
    std::string pending;
    char chunk[4096];
    for (bool open = true; open;) {
        pollfd entries[2] = { { mRead, POLLIN, 0 }, { mStop, POLLIN, 0 } };
        if (::poll(entries, 2, -1) < 0 && errno != EINTR)
            break;
        for (;;) {
            ssize_t const got = ::read(mRead, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                // The end of the pipe (every writer closed it) or a failure: nothing more comes.
                open = open && got < 0 && errno == EAGAIN;
                break;
            }
            pending.append(chunk, size_t(got));
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                logLine(pending.substr(0, end));
            // A line without its end is held up to a log line's length; a character that the
            // cut would halve waits for the next piece.
            if (pending.size() >= cLongestLine) {
                size_t const whole = std::utf8BoundaryBefore(
                    pending, std::min(pending.size() - pending.size() % cLongestLine, std::utf8WholeLength(pending)));
                logLine(pending.substr(0, whole));
                pending.erase(0, whole);
            }
        }
        // Told to end: what the pipe held is taken, writers still there are not waited for.
        if (entries[1].revents != 0)
            open = false;
    }
    if (!pending.empty())
        logLine(pending);
}

void ChildErrorLog::logLine(std::string const& line) const
{
    size_t const length = !line.empty() && line.back() == '\r' ? line.size() - 1 : line.size();
    size_t at = 0;
    do {
        // Pieces end at whole characters: half of one is no UTF-8.
        size_t const end = length - at <= cLongestLine ? length : std::utf8BoundaryBefore(line, at + cLongestLine);
        HX_LOG(LogInfo) << mProgram << ": " << line.substr(at, end - at) << std::endl;
        at = end;
    } while (at < length);
}

} // namespace hx::threading
