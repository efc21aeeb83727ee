/*
 * Carries a log statement from its first character to the writer. The constructor sets logging up
 * if needed and writes the level head, the caller streams into mText, and the destructor calls
 * flush, which prints through gWriter; the printf form bypasses mText and prints at once. All
 * threads share gWriter under gWriterGuard, while the nesting count and the indentation belong to
 * each thread. The rest are stream manipulators and text helpers that build on the indentation and
 * the counters.
 */
#include "FullLog.h"

#include "LogCleaner.h"
#include "LogContainer.h"
#include "LogEvent.h"
#include "PlatformInfo.h"
#include "manager.h"
#include "threading/Lockable.h"
#include "threading/ProcessTools.h"
#include "threading/Thread.h"
#include "time/Time.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <shared_mutex>
#include <vector>

namespace hx {

std::atomic<bool> FullLog::gInitialized { false };
std::atomic<int32_t> FullLog::g_nested { 0 };
std::atomic<int32_t> FullLog::gDevices { 0 };
std::atomic<bool> FullLog::gSuppressAssert { false };
std::string FullLog::gLogDirectory;
std::string FullLog::gLogFile;
threading::Lockable FullLog::g_lock;
std::map<std::string, std::string> FullLog::g_properties;
std::atomic<time_t> pLogStartTime { -1 };

namespace {

// How many statements this thread is handing over; the writer thread stays above 0 for good.
// Per thread rather than per thread id: ids of ended threads come back quickly.
thread_local uint32_t tInsideLog = 0;
// This thread's indentation stack.
thread_local std::vector<float> tTabs;

// The writer. Statements use it under the shared side; LogExit takes it away under the exclusive
// side, so no statement is inside the writer when it is deleted.
std::shared_mutex gWriterGuard;
LogContainer* gWriter = nullptr;

struct LevelName {
    int32_t level;
    char const* name;
};
constexpr LevelName cLevelNames[] = { { LogException, "LogException" }, { LogError, "LogError" },
    { LogWarning, "LogWarning" }, { LogProfile, "LogProfile" }, { LogInfo, "LogInfo" }, { LogVerbose, "LogVerbose" } };

// Levels are not consecutive (0, 1, 2, 4, 8, 16, 32), so counterIndex turns one into an array
// position.
uint32_t counter(int32_t level)
{
    return LogContainer::countLogEvents[LogContainer::counterIndex(level)].load();
}

// Infos and verbose statements share one count.
uint32_t levelCount(int32_t level)
{
    if (level == LogInfo || level == LogVerbose)
        return counter(LogInfo) + counter(LogVerbose);
    return counter(level);
}

void writeLevelHead(std::ostream& out, int32_t level)
{
    if (level == LogPlain)
        return;
    out << properties;
    for (auto const& entry : cLevelNames) {
        if (entry.level == level) {
            out << entry.name << ":" << static_cast<int32_t>(levelCount(level)) << ": ";
            return;
        }
    }
    out << "??:" << -1 << ": ";
}

// The writer's answer under the shared guard, or `otherwise` without a writer.
template <class F, class T> T askWriter(F question, T otherwise)
{
    // Held while the question runs, so LogExit cannot delete the writer meanwhile. A question must
    // not call LogExit or installWriter, which would wait for this very lock.
    std::shared_lock<std::shared_mutex> guard(gWriterGuard);
    return gWriter ? question(*gWriter) : otherwise;
}

} // namespace

// LogExit deletes whatever is installed, so the writer must come from new and belongs to the log
// from here on.
void FullLog::installWriter(LogContainer* writer)
{
    std::unique_lock<std::shared_mutex> guard(gWriterGuard);
    gWriter = writer;
}

void FullLog::raiseInsideLog()
{
    ++tInsideLog;
}

// mErrno is declared before mText, so errno is read before the stream's construction could change
// it.
FullLog::FullLog(int level)
    : mLevel(level)
    , mErrno(errno)
{
    if (!IsManagerInitialized())
        return;
    // Only the statement that raises the count from 0 runs the set-up. Statements made by the
    // set-up itself find it above 0 and skip this, which prevents endless recursion. If set-up
    // returns false, a later statement tries again.
    if (g_nested.fetch_add(1) == 0 && !gInitialized.load())
        gInitialized.store(setUpFromProcess());
    g_nested.fetch_sub(1);
    if (gInitialized.load()) {
        writeLevelHead(mText, mLevel);
        mHeadLength = mText.str().size();
    }
}

FullLog::~FullLog()
{
    // Above 0 this thread is already handing a statement over, and the new one is dropped instead
    // of re-entering the writer.
    if (tInsideLog++ == 0)
        flush();
    --tInsideLog;
    errno = static_cast<int>(mErrno);
}

void FullLog::flush()
{
    std::string const text = mText.str();
    // str() replaces the text but leaves the error flags, so clear() is needed too before the
    // stream takes new text.
    mText.str(std::string());
    mText.clear();
    // A head alone would glue itself to the next line and count a statement nobody made.
    bool const headOnly = text.size() <= mHeadLength;
    mHeadLength = 0;
    if (headOnly || !gInitialized.load())
        return;
    std::shared_lock<std::shared_mutex> guard(gWriterGuard);
    // The text goes in as an argument, not as the format, so percent signs in it stay plain
    // characters.
    if (gWriter)
        gWriter->Print(mLevel, "%s", text.c_str());
}

// Overtakes text still waiting in mText. The level is checked here: with the writer at LogWarning
// (2), LogError (1) passes and LogInfo (8) does not. The writer's own lock is held around
// ReallyPrint.
FullLog& FullLog::operator()(char const* format, ...)
{
    if (tInsideLog++ == 0 && gInitialized.load()) {
        std::shared_lock<std::shared_mutex> guard(gWriterGuard);
        if (gWriter && mLevel <= gWriter->GetLevel()) {
            threading::ScopedLock writerLock(*gWriter);
            va_list args;
            va_start(args, format);
            gWriter->ReallyPrint(mLevel, format, args);
            va_end(args);
        }
    }
    --tInsideLog;
    return *this;
}

int FullLog::WriteMemoryLog(std::string const&)
{
    return 0;
}

void FullLog::LogExit()
{
    if (!gInitialized.load())
        return;
    LogContainer* writer = nullptr;
    {
        // Waits until no statement is inside the writer. A second caller that passed the check
        // above finds gWriter null, and deleting null does nothing.
        std::unique_lock<std::shared_mutex> guard(gWriterGuard);
        gInitialized.store(false);
        writer = gWriter;
        gWriter = nullptr;
    }
    // Outside the guard: the writer thread's hook subscribers may still ask the log.
    delete writer;
}

bool FullLog::IsToDebug()
{
    return askWriter([](LogContainer& w) { return w.isToDebug(); }, false);
}
bool FullLog::IsToFile()
{
    return askWriter([](LogContainer& w) { return w.isToFile(); }, false);
}
bool FullLog::IsToConsole()
{
    return askWriter([](LogContainer& w) { return w.isToConsole(); }, false);
}
bool FullLog::IsToZipMemory()
{
    return askWriter([](LogContainer& w) { return w.isToZipMemory(); }, false);
}

// The counters are static, not part of a writer object, so these getters need no guard.
uint32_t FullLog::NumberExceptions()
{
    return gInitialized.load() ? counter(LogException) : 0;
}
uint32_t FullLog::NumberErrors()
{
    return gInitialized.load() ? counter(LogError) : 0;
}
uint32_t FullLog::NumberWarnings()
{
    return gInitialized.load() ? counter(LogWarning) : 0;
}
uint32_t FullLog::NumberProfiles()
{
    return gInitialized.load() ? counter(LogProfile) : 0;
}
uint32_t FullLog::NumberInfos()
{
    return gInitialized.load() ? levelCount(LogInfo) : 0;
}

std::string FullLog::getLogFileName()
{
    return gInitialized.load() ? LogContainer::getFileName() : std::string();
}

// Built on the first call, so it can be used before logging is set up.
LogEventType& FullLog::GetLogEvent()
{
    static LogEventType event;
    return event;
}

LogEventType& EmptyLog::GetLogEvent()
{
    static LogEventType event;
    return event;
}

// Sets an absolute depth, not one relative to the entry below: after pushTab(2) and incTab(1) the
// depth is 3, and popTab brings back the earlier depth.
void FullLog::pushTab(float x)
{
    tTabs.push_back(x);
}

void FullLog::incTab(float x)
{
    if (tTabs.empty())
        tTabs.push_back(x);
    else
        tTabs.back() += x;
}

void FullLog::popTab()
{
    if (!tTabs.empty())
        tTabs.pop_back();
}

float FullLog::currentTab()
{
    return tTabs.empty() ? 0.0f : tTabs.back();
}

FullLogSecure::FullLogSecure(int level)
    : FullLog(level)
{
}

// Runs before ~FullLog, whose flush then hands over the cleaned text.
FullLogSecure::~FullLogSecure()
{
    // The statement's own line end stays outside: the width the cleaner takes after a password
    // option would take it too.
    std::string const text = mText.str();
    // For a text of line ends only, find_last_not_of gives npos, and npos + 1 wraps to 0: nothing
    // is cleaned and the whole text is kept as the tail.
    size_t const end = text.find_last_not_of("\r\n") + 1;
    std::string const cleaned = postProcessLog(text.substr(0, end)) + text.substr(end);
    mText.clear();
    mText.str(cleaned);
    // str() leaves the write position at the start, where further output would overwrite the text.
    mText.seekp(0, std::ios::end);
}

std::string FullLogSecure::postProcessLog(std::string text)
{
    return LogCleaner::cleanLogLine(text);
}

std::ostream& tab(std::ostream& out)
{
    if (tTabs.empty())
        return out;
    float const depth = tTabs.back();
    // Fractions round up: a depth of 1.5 gives two steps, eight spaces. Zero or less gives none.
    for (int j = 0; float(j) < depth; ++j)
        out << "    ";
    return out;
}

std::ostream& properties(std::ostream& out)
{
    threading::ScopedLock guard(FullLog::g_lock);
    bool first = true;
    for (auto const& [key, value] : FullLog::g_properties) {
        out << (first ? "" : ",") << '"' << key << "=" << value << '"';
        first = false;
    }
    if (!first)
        out << ":";
    return out;
}

std::ostream& lastError(std::ostream& out)
{
    // Read before any output, which might change errno.
    unsigned const error = static_cast<unsigned>(errno);
    out << std::endl;
    FullLog::incTab(1);
    out << tab << "os error: " << error << ", no description available.";
    FullLog::incTab(-1);
    return out;
}

std::ostream& lastSockError(std::ostream& out)
{
    return lastError(out);
}

std::ostream& numberProzessors(std::ostream& out)
{
    return out << "existing processors: " << sysconf(_SC_NPROCESSORS_CONF)
               << ", active processors: " << sysconf(_SC_NPROCESSORS_ONLN);
}

std::ostream& currentProcesses(std::ostream& out)
{
    std::setex<threading::ProcessInfo> processes;
    threading::GetProcessList(processes, -1);
    for (auto const& process : processes)
        out << tab << process << std::endl;
    return out;
}

std::ostream& currentHardware(std::ostream& out)
{
    return out;
}

std::ostream& currentModules(std::ostream& out)
{
    return out << tab << "currentModules(...) for this platform not yet implemented.." << std::endl;
}

std::ostream& sessionStartTime(std::ostream& out)
{
    // Formatted once; later calls repeat the same text.
    static std::string const text = [] {
        time_t const start = static_cast<time_t>(time::getProcessStartTime());
        tm local {};
        localtime_r(&start, &local);
        char buffer[80] = {};
        strftime(buffer, sizeof buffer, "%c", &local);
        return std::string(buffer);
    }();
    return out << text;
}

std::ostream& moduleVersion(std::ostream& out)
{
    std::string name;
    int major = 0, minor = 0, build = 0, revision = 0;
    basic_service::LoadVersionInformation(name, major, minor, build, revision, 0);
    return out << major << "." << minor << "." << build << "." << revision << " (" << name << ")";
}

std::ostream& summarizeLogging(std::ostream& out)
{
    if (!FullLog::gInitialized.load())
        return out << "FullLog object is not initialzed!" << std::endl;
    std::string const rule(58, '=');
    out << std::endl << rule << std::endl;
    out << "  log duration: " << static_cast<int32_t>(std::time(nullptr) - pLogStartTime.load()) << " seconds"
        << std::endl;
    out << "  exceptions  : " << FullLog::NumberExceptions() << std::endl;
    out << "  errors      : " << FullLog::NumberErrors() << std::endl;
    out << "  warnings    : " << FullLog::NumberWarnings() << std::endl;
    out << "  profiles    : " << FullLog::NumberProfiles() << std::endl;
    out << "  infos       : " << FullLog::NumberInfos() << std::endl;
    return out << rule << std::endl << std::endl;
}

// With prefix "> ", the text "a\n\nb\n" becomes "> a\n\n> b\n": empty lines and the end of the
// text get no prefix.
std::string addPrefix(std::string const& text, std::string const& prefix)
{
    if (text.empty())
        return text;
    auto const isBreak = [](char c) { return c == '\n' || c == '\a'; };
    std::string result = prefix;
    for (size_t i = 0; i < text.size(); ++i) {
        result += text[i];
        if (isBreak(text[i]) && i + 1 < text.size() && !isBreak(text[i + 1]))
            result += prefix;
    }
    return result;
}

std::string addCurrentTabs(std::string const& text)
{
    std::ostringstream tabs;
    tabs << tab;
    return addPrefix(text, tabs.str());
}

std::ostream& operator<<(std::ostream& out, LogPrefix const& prefix)
{
    // std::hex would stay set on the stream, so std::dec is put back for the numbers the caller
    // writes next.
    out << prefix.fileAndLine << std::hex << threading::GetCurrentProcessID() << "-$"
        << reinterpret_cast<void*>(threading::GetCurrentThreadId()) << std::dec << " : ";
    return out;
}

} // namespace hx
