// hx::LogContainer: the process's one log writer. Statements hand it their text; it numbers them
// per level, puts a time line before the first line of each new second, writes to the standard
// output at once when the console is on, and queues each line for its own thread
// "LogContainer", which writes the queued lines to the log file in batches and emits them on the
// hook signal. Made and deleted by the log set-up (FullLog). The writer sleeps while nothing is
// queued, woken by the first line; after each batch it pauses 250 ms, so a burst of lines is
// written in a few batches and never costs it a wake-up per line.
//
// Print and ReallyPrint run on any thread under the writer's lock, so lines never interleave and
// a time line always comes right before the line that caused it. The writer thread holds that
// lock only to swap the queue out; file writes and hook emissions run without it.
//
// Log files are created exclusively and never through a link: owner-only, group-readable when
// running as root. A name that is taken gets "~1" ... "~99" before its extension. Lines the file
// does not take (a full disk) are lost, but not in silence: the first such batch is said on
// standard error, and the first line the file takes again says how many were lost and why.
#pragma once

#include "FullLog.h"
#include "threading/Lockable.h"
#include "threading/ThreadObj.h"
#include "threading/UserToken.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

namespace hx {

class LogContainer : public threading::Lockable, public threading::ThreadObj {
public:
    LogContainer(ToDevice device, int level, char const* fileName);
    // Writes what is queued, records the end of the session and closes the file.
    ~LogContainer() override;

    void SetMode(int mode);
    void SetLevel(int level) { mLevel.store(level); }
    int GetLevel() const { return mLevel.load(); }
    int GetMode() const { return mMode.load(); }
    bool isToFile() const { return mToFile.load(); }
    bool isToDebug() const { return mToDebug.load(); }
    bool isToConsole() const { return mToConsole.load(); }
    bool isToZipMemory() const { return mToZipMemory.load(); }
    // Opens `path` (when the file destination is on); the account texts are kept for the
    // platforms that write as another account.
    void SetFile(std::string const& path, std::string const& user, std::string const& second, std::string const& third);
    static std::string getFileName();
    int WriteMemoryLog(std::string const& text);

    // Tries `name`, then `name` with "~1" ... "~99"; heads the opened file with the cleaned
    // command line. The caller holds the writer's lock. `mode` is kept for the callers' sake:
    // files are always created exclusively.
    bool OpenLogFile(std::string const& name, SmartPtr<UserToken>& token, char const* mode);
    // The path actually opened; empty without a file.
    std::string openedFileName() const;

    // Counts and writes one line unless its level is above the threshold.
    void Print(int level, char const* format, ...) __attribute__((format(printf, 3, 4)));
    // Writes one formatted line, with its time line when due. The caller holds the writer's lock.
    void ReallyPrint(int level, char const* format, va_list args) __attribute__((format(printf, 3, 0)));
    // Passes one finished line to the destinations. The caller holds the writer's lock.
    void ReallyPrintLine(int level, char const* text);
    bool hasScheduledLogEntries() const;
    // Writes the queued lines; on the writer thread.
    void flushLogQueueToFileAndHooks();

    // The candidate name of attempt `attempt` (0 is `name` itself).
    static std::string candidateName(std::string const& name, int attempt);

    // Printed statements per level; levels outside 0-32 count in 32. Never reset.
    static std::array<std::atomic<uint32_t>, 33> countLogEvents;
    static size_t counterIndex(int level) { return level < 0 || level > 32 ? 32 : size_t(level); }

    // Longest line kept; a longer one is cut.
    static constexpr size_t cMaxLine = 65533;

protected:
    ErrorID OnBeginThread() override;

private:
    void closeFile();
    // Writes one batch of `lines` lines to the open file, after the note of the lines lost before;
    // under mFileMutex.
    void writeBatch(std::string const& bytes, size_t lines);

    std::atomic<bool> mToFile { false };
    std::atomic<bool> mToDebug { false };
    std::atomic<bool> mToConsole { false };
    std::atomic<bool> mToZipMemory { false };
    std::atomic<bool> mAllowHooks { false };
    std::atomic<int32_t> mLevel { LogError };
    std::atomic<int32_t> mMode { 0 };
    // The file and its name, guarded by mFileMutex (taken after the writer's lock).
    mutable std::mutex mFileMutex;
    int mFd = -1;
    std::atomic<bool> mFileOpen { false }; // mFd is open; read without the mutex
    std::string mOpenedName;
    // Lines lost since the file last took a batch, and the reason of the first loss; on the writer
    // thread, under mFileMutex.
    size_t mLostLines = 0;
    int mLostErrno = 0;
    std::string mFileName;
    SmartPtr<UserToken> mToken;
    time_t mLastSecond = 0;
    std::deque<std::pair<int32_t, std::string>> mQueue;
    // The writer sleeps until a line comes; the first one wakes it. Under the writer's lock.
    bool mWriterAsleep = false;
};

} // namespace hx
