#include "process/ExecuteStarts.h"

#include "vorna/RunAsPassword.h"

#include "FullLog.h"
#include "threading/Thread.h"
#include "threading/ThreadObj.h"
#include "threading/unix/Spawn.h"
#include "time/Time.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

namespace service {

namespace {

void callBack(ExecuteService::OnResult const& onResult, hx::ErrorID error, int64_t processId)
{
    if (onResult)
        onResult(error, processId);
}

// Lowers `ended` when the process ends: a thread of its own sleeps on the process's pidfd and on a
// stop descriptor that the destructor signals before it joins. It watches nothing (active() false)
// when either descriptor cannot be had (descriptors used up) or its thread cannot start (threads
// used up); its descriptors are then closed at once.
class ExitWatch : public hx::threading::Thread {
public:
    ExitWatch(pid_t pid, SmartPtr<hx::threading::CountableEvent> ended)
        : Thread("exitWatch", false, false)
        , mExit(hx::threading::unix_tools::openExitDescriptor(pid))
        , mStop(eventfd(0, EFD_CLOEXEC))
        , mEnded(std::move(ended))
    {
        if (!active()) {
            closeDescriptors();
            return;
        }
        try {
            Start();
        } catch (std::system_error const& error) {
            HX_LOG(LogWarning) << "no thread watches process " << pid << " for its end: " << error.what() << std::endl;
            closeDescriptors();
        }
    }
    ExitWatch(ExitWatch const&) = delete;
    ExitWatch& operator=(ExitWatch const&) = delete;
    ~ExitWatch() override
    {
        if (active()) {
            uint64_t const one = 1;
            static_cast<void>(::write(mStop, &one, sizeof one));
            Join();
        }
        closeDescriptors();
    }
    bool active() const { return mExit >= 0 && mStop >= 0; }

protected:
    hx::ErrorID OnBeginThread() override
    {
        pollfd entries[2] = { { mExit, POLLIN, 0 }, { mStop, POLLIN, 0 } };
        while (poll(entries, 2, -1) < 0 && errno == EINTR) { }
        if (entries[0].revents != 0)
            mEnded->DecrementTicks();
        return hx::NoError;
    }

private:
    void closeDescriptors()
    {
        for (int* fd : { &mExit, &mStop }) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    int mExit;
    int mStop;
    SmartPtr<hx::threading::CountableEvent> const mEnded;
};

// Four groups of ASCII digits joined by ".".
bool isVersion(std::string const& segment)
{
    int groups = 0;
    size_t begin = 0;
    for (;;) {
        size_t const end = std::min(segment.find('.', begin), segment.size());
        if (end == begin)
            return false;
        for (size_t i = begin; i < end; ++i)
            if (segment[i] < '0' || segment[i] > '9')
                return false;
        ++groups;
        if (end == segment.size())
            return groups == 4;
        begin = end + 1;
    }
}

// The password frame waits in the pipe before the program exists, so writing it never meets a
// reader that has gone: the read end becomes the program's standard input.
class PasswordPipe {
public:
    ~PasswordPipe()
    {
        for (int fd : mFds)
            if (fd >= 0)
                close(fd);
    }
    hx::ErrorID fill(std::string const& password)
    {
        if (pipe2(mFds, O_CLOEXEC) != 0)
            return hx::hx_CouldNotWriteFile;
        hx::ErrorID const error = vorna::sendRunAsPassword(mFds[1], password);
        close(mFds[1]);
        mFds[1] = -1;
        return error;
    }
    int readEnd() const { return mFds[0]; }

private:
    int mFds[2] = { -1, -1 };
};

} // namespace

std::string versionSegment(std::string const& folder)
{
    std::string version;
    for (size_t begin = 0;;) {
        size_t const end = folder.find('/', begin);
        std::string const segment = folder.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (isVersion(segment))
            version = segment;
        if (end == std::string::npos)
            return version;
        begin = end + 1;
    }
}

std::vector<std::string> runArguments(hx::threading::ProcessOptions const& options)
{
    std::vector<std::string> arguments = options.arguments();
    std::string const version = versionSegment(options.mWorkingDir);
    if (!version.empty() && !arguments.empty())
        arguments.insert(arguments.begin() + 1, version);
    return arguments;
}

hx::ErrorID checkExecutable(std::string const& executable)
{
    if (executable.empty())
        return hx::hx_WrongParameter;
    struct stat status { };
    if (stat(executable.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || access(executable.c_str(), X_OK) != 0)
        return hx::hx_FileDoesNotExists;
    return hx::NoError;
}

hx::ErrorID waitWhileRunning(hx::threading::ProcessLCI const& process, uint32_t timeLimitMs)
{
    static_assert(cNoTimeLimit == hx::threading::cInfinite);
    SmartPtr<hx::threading::CountableEvent> ended(new hx::threading::CountableEvent(1));
    ended->incrementTicks();
    ExitWatch const watch(pid_t(process.getProcessId()), ended);
    auto const notRunning = [&process] { return !process.isRunning(); };
    // This thread's queue keeps running meanwhile.
    if (watch.active())
        return hx::threading::runTasksUntil(notRunning, timeLimitMs, ended.get()) ? hx::NoError : hx::sl_TimeOut;
    // Nothing announces the end: look again every 2 ms.
    uint64_t const start = hx::time::time_ms();
    while (!hx::threading::runTasksUntil(notRunning, 2)) {
        if (timeLimitMs != cNoTimeLimit && hx::time::time_ms() >= start + timeLimitMs)
            return hx::sl_TimeOut;
    }
    return hx::NoError;
}

void runAsync(hx::threading::ProcessOptions options, ExecuteService::OnResult const& onResult)
{
    if (hx::ErrorID error = checkExecutable(options.mExecutable); error != hx::NoError) {
        callBack(onResult, error, -1);
        return;
    }
    options.setArguments(runArguments(options));
    hx::threading::Process process;
    hx::ErrorID const error = process.executeProcess(options);
    callBack(onResult, error, error == hx::NoError ? process.getProcessId() : -1);
    if (error == hx::NoError)
        process.wait(false);
}

void runAsAsync(hx::threading::ProcessOptions options, ExecuteService::OnResult const& onResult, uint32_t timeLimitMs)
{
    hx::ErrorID result = checkExecutable(options.mExecutable);
    PasswordPipe password;
    if (result == hx::NoError && !options.mPassword.empty()) {
        result = password.fill(options.mPassword);
        options.set_handles(password.readEnd(), -1, -1);
    }
    hx::threading::Process process;
    if (result == hx::NoError)
        result = hx::threading::runAs(process, options);
    HX_LOG(LogProfile) << "[obtainRootRights], user: " << options.mUser << " runAsAsync result: " << result
                       << std::endl;
    if (result != hx::NoError) {
        callBack(onResult, result, -1);
        return;
    }
    result = waitWhileRunning(process, timeLimitMs);
    HX_LOG(LogProfile) << "[obtainRootRights] runAsAsync, result: " << result << ", procID: " << process.getProcessId()
                       << std::endl;
    callBack(onResult, result, process.getProcessId());
}

void runAsyncAsAdmin(
    hx::threading::ProcessOptions options, ExecuteService::OnResult const& onResult, uint32_t timeLimitMs)
{
    // A package is installed by the package manager, not executed.
    hx::ErrorID result
        = hx::threading::isDebianPackage(options.mExecutable) ? hx::NoError : checkExecutable(options.mExecutable);
    hx::threading::Process process;
    if (result == hx::NoError)
        result = process.executeAsAdmin(options);
    if (result != hx::NoError) {
        callBack(onResult, result, -1);
        return;
    }
    result = waitWhileRunning(process, timeLimitMs);
    HX_LOG(LogProfile) << "[obtainRootRights] runAsyncAsAdmin result:" << result << std::endl;
    callBack(onResult, result, process.getProcessId());
}

} // namespace service
