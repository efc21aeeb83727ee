#include "threading/unix/ManagedProcessBase.h"

#include "FullLog.h"
#include "io/Path.h"
#include "threading/unix/ChildEndWatch.h"
#include "threading/unix/ChildErrorLog.h"
#include "threading/unix/Spawn.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

namespace hx::threading {

namespace {

// How often a wait looks at the child when no pidfd can be had.
constexpr int cStepWithoutExitFdMs = 10;

bool existsAsFileOrDirectory(std::string const& path)
{
    return (hx::io::Path(path, true).getAttributes() & (hx::io::ATTR_FILE | hx::io::ATTR_DIRECTORY)) != 0;
}

// Appended piece by piece: `"'" + text + "'"` draws a false -Wrestrict from GCC 12 at -O3.
std::string inApostrophes(std::string const& text)
{
    std::string word(1, '\'');
    word += text;
    word += '\'';
    return word;
}

} // namespace

ManagedProcessBase::ManagedProcessBase(bool captureStdErr, bool useStdIn)
    : mCaptureStdErr(captureStdErr)
    , mUseStdIn(useStdIn)
{
    if (!existsAsFileOrDirectory(watchrunExecutablePath()))
        HX_LOG(LogError) << "Watchrun doesn't exist!" << std::endl;
}

ManagedProcessBase::~ManagedProcessBase()
{
    if (mState == Running)
        stop();
}

std::string ManagedProcessBase::watchrunExecutablePath() const
{
    return hx::io::Path(hx::io::Path::mApplicationDirectory + "watchrun", true).GetCanonicalPath_wo_Separator();
}

bool ManagedProcessBase::executableExists() const
{
    return existsAsFileOrDirectory(executablePath());
}

hx::ErrorID ManagedProcessBase::run()
{
    mOwner.checkThread("ManagedProcessBase::run");
    // The apostrophes keep paths with blanks in one word; the starter removes them.
    CommandLineConstructor commandLine(inApostrophes(watchrunExecutablePath()));
    commandLine.mWords.push_back(inApostrophes(executablePath()));
    if (hx::ErrorID refused = constructCall(&commandLine))
        return refused;

    ProcessOptions options(std::string(), std::string(), CreationFlagsDefault, CurrentSessionId, "WinSta0\\Default",
        std::string(), std::string(), std::string(), std::string(), ElevationTypeDefault, 0, 0, 0);
    options.mConsoleSession = InvalidSessionId;
    options.setCommandLine(commandLine.commandLine());

    bool pipesOpen
        = (!mCaptureStdErr || mStdErrPipe.open() == hx::NoError) && (!mUseStdIn || mStdInPipe.open() == hx::NoError);
    // What the owner does not collect goes into the log: our standard error is a person's terminal.
    std::unique_ptr<ChildErrorLog> errorLog;
    if (!mCaptureStdErr)
        errorLog = std::make_unique<ChildErrorLog>(std::filesystem::path(executablePath()).filename().string());
    options.set_handles(mUseStdIn ? mStdInPipe.read_handle() : -1, -1,
        mCaptureStdErr ? mStdErrPipe.write_handle() : errorLog->writeEnd());
    hx::ErrorID result = pipesOpen ? mProcess.executeProcess(options) : cStartFailed;
    if (errorLog && result == hx::NoError) {
        errorLog->started();
        mErrorLog = std::move(errorLog);
    }
    // The child's ends belong to the child alone: with ours closed, the child sees the end of its
    // input when we close the writing end, and a write to a child that has gone fails instead of blocking.
    mStdInPipe.close_read();
    mStdErrPipe.close_write();
    if (result != hx::NoError) {
        finish();
        mState = StartFailed;
        return result;
    }
    mState = Running;
    return hx::NoError;
}

hx::ErrorID ManagedProcessBase::wait(bool noHang)
{
    mOwner.checkThread("ManagedProcessBase::wait");
    if (mState != Running)
        return hx::sl_WrongState;
    if (noHang && mCaptureStdErr)
        drainStdErr();
    pid_t ended = noHang ? mProcess.wait(true) : awaitEnd(std::chrono::milliseconds(-1));
    if (ended == 0)
        return hx::hx_ServiceAlreadyRunning;
    if (ended < 0) {
        // Not our child any more: its id may already name another process, so it is never signalled again.
        finish();
        mState = Ended;
        return hx::hx_ProcessDoesNotExists;
    }
    if (mCaptureStdErr)
        readAndCloseStdErr();
    mExitCode = mProcess.getReturnValue();
    mState = Ended;
    finish();
    return hx::NoError;
}

hx::ErrorID ManagedProcessBase::kill()
{
    mOwner.checkThread("ManagedProcessBase::kill");
    if (mState != Running)
        return hx::sl_WrongState;
    return stop();
}

hx::ErrorID ManagedProcessBase::stop()
{
    pid_t pid = static_cast<pid_t>(mProcess.getProcessId());
    ::kill(pid, SIGTERM);
    pid_t ended = awaitEnd(cStopGrace);
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ended = awaitEnd(std::chrono::milliseconds(-1));
    }
    if (mCaptureStdErr)
        readAndCloseStdErr();
    mState = Ended;
    finish();
    return ended > 0 ? hx::NoError : hx::hx_ProcessDoesNotExists;
}

pid_t ManagedProcessBase::awaitEnd(std::chrono::milliseconds limit)
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    bool pipeOpen = mCaptureStdErr && mStdErrPipe.read_handle() >= 0;
    // Readable once the child has ended: the wait sleeps on it and on the error pipe. Without one
    // (descriptors used up) it looks at the child in steps.
    struct ExitDescriptor {
        int fd;
        ~ExitDescriptor()
        {
            if (fd >= 0)
                close(fd);
        }
    } exitFd { unix_tools::openExitDescriptor(pid_t(mProcess.getProcessId())) };
    for (;;) {
        if (pid_t ended = mProcess.wait(true))
            return ended;
        if (!pipeOpen && limit.count() < 0)
            return mProcess.wait(false);
        int timeoutMs = -1;
        if (limit.count() >= 0) {
            auto const left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return 0;
            timeoutMs = int(left.count());
        }
        if (exitFd.fd < 0 && (timeoutMs < 0 || timeoutMs > cStepWithoutExitFdMs))
            timeoutMs = cStepWithoutExitFdMs;
        // poll passes over a negative descriptor.
        pollfd entries[2] = { { exitFd.fd, POLLIN, 0 }, { pipeOpen ? mStdErrPipe.read_handle() : -1, POLLIN, 0 } };
        if (poll(entries, 2, timeoutMs) > 0 && entries[1].revents != 0)
            pipeOpen = drainStdErr();
    }
}

bool ManagedProcessBase::drainStdErr()
{
    char chunk[4095];
    for (;;) {
        ssize_t n = recv(mStdErrPipe.read_handle(), chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0)
            mStdErrCollected.append(chunk, size_t(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void ManagedProcessBase::readAndCloseStdErr()
{
    mStdErrPipe.close_write();
    if (mStdErrPipe.read_handle() >= 0)
        drainStdErr();
    mStdErr = std::move(mStdErrCollected);
    mStdErrCollected.clear();
}

hx::ErrorID ManagedProcessBase::writeToProcess(std::string const& text)
{
    mOwner.checkThread("ManagedProcessBase::writeToProcess");
    if (mState != Running)
        return hx::sl_WrongState;
    int handle = mStdInPipe.write_handle();
    if (handle < 0)
        return hx::hx_CouldNotWriteFile;
    for (size_t written = 0; written < text.size();) {
        // MSG_NOSIGNAL: a child that has closed its input gives an error, not SIGPIPE for us.
        ssize_t n = send(handle, text.data() + written, text.size() - written, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return hx::hx_CouldNotWriteFile;
        written += size_t(n);
    }
    return hx::NoError;
}

void ManagedProcessBase::deleteFileAndClearString(std::string* fileName)
{
    if (fileName->empty())
        return;
    if (unlink(fileName->c_str()) != 0)
        HX_LOG(LogError) << "Could not delete " << *fileName << std::endl;
    fileName->clear();
}

void ManagedProcessBase::finish()
{
    stopWatchingEnd();
    mStdInPipe.close();
    mStdErrPipe.close();
}

bool ManagedProcessBase::watchEnd(std::function<void()> ended)
{
    mOwner.checkThread("ManagedProcessBase::watchEnd");
    stopWatchingEnd();
    if (mState != Running)
        return false;
    mEndWatch = child_end::watch(pid_t(mProcess.getProcessId()), std::move(ended));
    return mEndWatch != 0;
}

void ManagedProcessBase::stopWatchingEnd()
{
    child_end::unwatch(mEndWatch);
    mEndWatch = 0;
}

} // namespace hx::threading
