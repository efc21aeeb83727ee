#include "LogContainer.h"

#include "LogCleaner.h"
#include "LogEvent.h"
#include "SessionLog.h"
#include "io/Path.h"
#include "io/unix/WriteAll.h"
#include "str_utils.h"
#include "threading/LogonSession.h"
#include "time/DateTime.h"
#include "time/Time.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hx {

namespace {

constexpr size_t cBufferSize = 64 * 1024;
constexpr size_t cFormatLimit = 65534;
constexpr int cAttempts = 100;
// The writer's pause after a batch: the lines of a burst gather meanwhile.
constexpr unsigned cBatchPauseMs = 250;

} // namespace

std::array<std::atomic<uint32_t>, 33> LogContainer::countLogEvents {};

LogContainer::LogContainer(ToDevice device, int level, char const* fileName)
    : threading::ThreadObj("LogContainer", false, true)
    , mFileName(fileName ? fileName : "")
{
    io::Path::setLogFileName(mFileName);
    SetMode(device);
    mLevel.store(level);
    Start();
}

LogContainer::~LogContainer()
{
    // The writer's waits end on a signal, not on the finish request alone.
    FinishWithoutJoin();
    SignalTask();
    FinishThread();
    closeFile();
    std::lock_guard<Lockable> guard(*this);
    mQueue.clear();
}

void LogContainer::SetMode(int mode)
{
    mMode.store(mode);
    mToDebug.store(mode & ToDebug);
    mAllowHooks.store(mode & AllowHooks);
    mToFile.store(mode & ToFile);
    if (!(mode & ToFile))
        closeFile();
    // A console needs no allocation here: the standard output is there.
    mToConsole.store(mode & ToConsole);
    mToZipMemory.store(mode & ToZipMemory);
}

void LogContainer::closeFile()
{
    std::lock_guard<std::mutex> guard(mFileMutex);
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
    mFileOpen.store(false);
    mOpenedName.clear();
}

void LogContainer::SetFile(
    std::string const& path, std::string const& user, std::string const& second, std::string const& third)
{
    threading::ScopedLock guard(*this);
    closeFile();
    mFileName = path;
    io::Path::setLogFileName(path);
    if (path.empty())
        return;
    mToken = user.empty() ? UserToken::CurrentUser()
                          : UserToken::CredentialUser(user.c_str(), second.c_str(), third.c_str());
    if (mToFile.load())
        OpenLogFile(mFileName, mToken, "we");
}

std::string LogContainer::getFileName()
{
    return io::Path::mLogFileName;
}

int LogContainer::WriteMemoryLog(std::string const&)
{
    return 0;
}

std::string LogContainer::candidateName(std::string const& name, int attempt)
{
    if (attempt == 0)
        return name;
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "~%d", attempt);
    size_t const component = name.find_last_of("/\\");
    size_t const dot = name.rfind('.');
    if (dot == std::string::npos || (component != std::string::npos && dot < component))
        return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

bool LogContainer::OpenLogFile(std::string const& name, SmartPtr<UserToken>&, char const*)
{
    // Root's log is for the service and its administrators' group; anyone else's is private.
    mode_t const permissions = threading::isElevated() ? 0640 : 0600;
    std::string const head = LogCleaner::cleanArguments(io::Path::mArguments) + "\n";
    for (int attempt = 0; attempt < cAttempts; ++attempt) {
        std::string const candidate = candidateName(name, attempt);
        int const fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> guard(mFileMutex);
        if (mFd >= 0)
            ::close(mFd);
        mFd = fd;
        mFileOpen.store(true);
        mOpenedName = candidate;
        io::writeAll(fd, head.data(), head.size());
        return true;
    }
    return false;
}

std::string LogContainer::openedFileName() const
{
    std::lock_guard<std::mutex> guard(mFileMutex);
    return mOpenedName;
}

void LogContainer::Print(int level, char const* format, ...)
{
    if (level > mLevel.load())
        return;
    threading::ScopedLock guard(*this);
    countLogEvents[counterIndex(level)].fetch_add(1);
    va_list args;
    va_start(args, format);
    ReallyPrint(level, format, args);
    va_end(args);
}

void LogContainer::ReallyPrint(int level, char const* format, va_list args)
{
    time_t const now = std::time(nullptr);
    if (now != mLastSecond) {
        mLastSecond = now;
        char clock[32] = {};
        ctime_r(&now, clock);
        char line[160];
        std::snprintf(line, sizeof line, "%.24s, %s , %lld \r\n", clock,
            time::DateTime::Current().ToISO8601_w_MS(true).c_str(), static_cast<long long>(time::time_ms()));
        ReallyPrintLine(level, line);
    }

    // A huge format keeps its head and its tail.
    char shortened[cBufferSize];
    size_t const length = std::strlen(format);
    if (length >= 65536) {
        std::memcpy(shortened, format, 32768);
        std::memcpy(shortened + 32768, format + length - 32766, 32766);
        shortened[cFormatLimit] = 0;
        format = shortened;
    }
    // Three bytes past the longest line tell whether its cut halves a character, which then goes.
    char text[cMaxLine + 4];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int const written = std::vsnprintf(text, sizeof text, format, args);
#pragma GCC diagnostic pop
    if (written > int(cMaxLine))
        text[std::utf8BoundaryBefore(std::string_view(text, std::min(size_t(written), cMaxLine + 3)), cMaxLine)] = 0;
    ReallyPrintLine(level, text);
}

void LogContainer::ReallyPrintLine(int level, char const* text)
{
    if (mToConsole.load()) {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
    if ((mToFile.load() && mFileOpen.load()) || mToZipMemory.load() || mAllowHooks.load()) {
        mQueue.emplace_back(level, text);
        if (mWriterAsleep) {
            mWriterAsleep = false;
            SignalTask();
        }
    }
}

bool LogContainer::hasScheduledLogEntries() const
{
    threading::ScopedLock guard(*this);
    return !mQueue.empty();
}

void LogContainer::flushLogQueueToFileAndHooks()
{
    std::deque<std::pair<int32_t, std::string>> batch;
    {
        threading::ScopedLock guard(*this);
        batch.swap(mQueue);
    }
    if (batch.empty())
        return;
    if (mToFile.load()) {
        std::string bytes;
        for (auto const& line : batch)
            bytes += line.second;
        std::lock_guard<std::mutex> guard(mFileMutex);
        if (mFd >= 0)
            writeBatch(bytes, batch.size());
    }
    if (mAllowHooks.load()) {
        LogEventType& hooks = FullLog::GetLogEvent();
        if (hooks.GetNumberSlots() > 0) {
            for (auto const& line : batch)
                hooks(static_cast<LOGGING_LEVEL>(line.first), line.second);
        }
    }
}

void LogContainer::writeBatch(std::string const& bytes, size_t lines)
{
    if (mLostLines != 0) {
        std::string const note = std::to_string(mLostLines) + " log lines were lost: the file did not take them ("
            + std::strerror(mLostErrno) + ")\r\n";
        if (!io::writeAll(mFd, note.data(), note.size())) {
            mLostLines += lines;
            return;
        }
        mLostLines = 0;
    }
    // One write per batch; a failed write drops the batch but never the writer.
    if (io::writeAll(mFd, bytes.data(), bytes.size()))
        return;
    if (mLostLines == 0) {
        mLostErrno = errno;
        std::fprintf(stderr, "the log file '%s' does not take its lines (%s): they are lost until it does\n",
            mOpenedName.c_str(), std::strerror(mLostErrno));
        std::fflush(stderr);
    }
    mLostLines += lines;
}

ErrorID LogContainer::OnBeginThread()
{
    FullLog::raiseInsideLog();
    while (!receivedFinishAndEmptyQueue()) {
        {
            threading::ScopedLock guard(*this);
            mWriterAsleep = mQueue.empty();
        }
        // Tasks posted to this thread run meanwhile.
        threading::runTasksUntil([this] { return hasScheduledLogEntries() || receivedFinish(); }, threading::cInfinite);
        flushLogQueueToFileAndHooks();
        if (receivedFinish()) {
            // The waits end at once now: what was posted before the finish request runs here.
            threading::SleepEx(0);
            continue;
        }
        threading::runTasksUntil([this] { return receivedFinish(); }, cBatchPauseMs);
    }
    flushLogQueueToFileAndHooks();
    if (mToFile.load())
        SessionLog::reportStopSession();
    return NoError;
}

} // namespace hx
