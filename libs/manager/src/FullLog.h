// hx::FullLog: one log statement. Made on the stack with a level, filled through its stream,
// handed to the log writer (LogContainer) when destroyed. The first statement made after the
// foundation is started, while the process command line exists, sets logging up from the log
// options; statements made before are dropped. The errno seen at construction is put back after
// the hand-over, so logging never disturbs an error code the caller is about to examine.
// A statement made while the same thread is already handing one over is dropped, so logging code
// may call code that logs. Statements are made on any thread and belong to that thread.
//
// Call sites write through HX_LOG, which adds the statement prefix:
//   HX_LOG(LogError) << "could not open : \"" << name << "\"" << std::endl;
// This header is the floor of the library: it includes only the standard library, so every layer
// may log. The hook signal's type is in LogEvent.h, the lock's in threading/Lockable.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <sstream>
#include <string>

enum LOGGING_LEVEL : int32_t {
    LogException = 0,
    LogError = 1,
    LogWarning = 2,
    LogProfile = 4,
    LogInfo = 8,
    LogPlain = 16,
    LogVerbose = 32,
};

namespace hx {

class commandLineInterface;
class LogContainer;
class LogEventType;
namespace threading {
class Lockable;
}

// Destinations, the first value of the option "enableLog".
enum ToDevice : int32_t {
    ToDebug = 1, // recorded only
    ToFile = 2,
    ToConsole = 4,
    ToZipMemory = 8, // queued, never written on this platform
    AllowHooks = 16,
};

class FullLog {
public:
    explicit FullLog(int level);
    FullLog(FullLog const&) = delete;
    FullLog& operator=(FullLog const&) = delete;
    virtual ~FullLog();

    std::ostream& stream() { return mText; }
    int level() const { return mLevel; }

    // Hands the text collected so far to the writer and starts the text afresh.
    void flush();
    // A line of its own at once, without level head, prefix or count.
    FullLog& operator()(char const* format, ...) __attribute__((format(printf, 2, 3)));
    static int WriteMemoryLog(std::string const& text);

    // Set-up from a parser that holds the log options. Returns true.
    static bool init(commandLineInterface& parser, char* unused1, char const* unused2);
    // Declares "suppressAssert", "enableLog" and "sessionLogPath"; repeated calls change nothing.
    static void setupCommandLine(commandLineInterface& parser);
    static std::string getLogDirectory(commandLineInterface& parser);
    static std::string getLogFile(commandLineInterface& parser);
    // The file name part of `name`, or "log <start time> <pid>.txt"; "/", "\" and ":" become "_".
    static std::string getLogFile(std::string const& name);
    // `dir`, or the default log directory when it is empty.
    static std::string mergeDefaultDirectory(std::string const& dir);
    // Creates the directory, owner-only (group-readable for root), when it does not exist.
    static void prepareLogDirectory(std::string const& dir);
    // The log options for a child process: " --suppressAssert", " --enableLog a b ", ...
    static std::string getStartArgument(commandLineInterface& parser);
    // Ends logging: later statements are dropped until a new start of the foundation.
    static void LogExit();

    static bool IsToDebug();
    static bool IsToFile();
    static bool IsToConsole();
    static bool IsToZipMemory();
    static uint32_t NumberExceptions();
    static uint32_t NumberErrors();
    static uint32_t NumberWarnings();
    static uint32_t NumberProfiles();
    static uint32_t NumberInfos();
    static std::string getLogFileName();
    static LogEventType& GetLogEvent();

    // The calling thread's indentation.
    static void pushTab(float x);
    static void incTab(float x);
    static void popTab();
    // The current indentation, 0 without any.
    static float currentTab();

    // Hands statements to `writer` from now on (null: to nobody).
    static void installWriter(LogContainer* writer);
    // Drops every later statement of the calling thread; the writer thread calls it.
    static void raiseInsideLog();

    static std::atomic<bool> gInitialized;
    static std::atomic<int32_t> g_nested;
    static std::atomic<int32_t> gDevices;
    static std::atomic<bool> gSuppressAssert;
    static std::string gLogDirectory;
    static std::string gLogFile;
    static threading::Lockable g_lock;
    static std::map<std::string, std::string> g_properties;

protected:
    // Sets logging up from the process command line and the all-users settings.
    static bool setUpFromProcess();

    int32_t mLevel;
    int64_t mErrno;
    std::stringstream mText;
    // The level head at the start of the text; a text of nothing more is not handed over.
    size_t mHeadLength = 0;
};

// Cleans secrets out of its text before handing it over.
class FullLogSecure : public FullLog {
public:
    explicit FullLogSecure(int level);
    ~FullLogSecure() override;
    static std::string postProcessLog(std::string text);
};

// The log of code built without logging; its hook signal is never emitted.
class EmptyLog {
public:
    static LogEventType& GetLogEvent();
};

// Marks nested dump output; does nothing.
class LogIdent {
public:
    LogIdent() { }
    ~LogIdent() { }
};

// When logging was set up, -1 before.
extern std::atomic<time_t> pLogStartTime;

// Stream manipulators.
std::ostream& tab(std::ostream& out);
std::ostream& properties(std::ostream& out);
std::ostream& lastError(std::ostream& out);
std::ostream& lastSockError(std::ostream& out);
std::ostream& numberProzessors(std::ostream& out);
std::ostream& currentProcesses(std::ostream& out);
std::ostream& currentHardware(std::ostream& out);
std::ostream& currentModules(std::ostream& out);
std::ostream& sessionStartTime(std::ostream& out);
std::ostream& moduleVersion(std::ostream& out);
std::ostream& summarizeLogging(std::ostream& out);

// `prefix` at the start and after every run of line feeds or BEL characters followed by more text.
std::string addPrefix(std::string const& text, std::string const& prefix);
std::string addCurrentTabs(std::string const& text);

// The statement prefix: "<file>(<line>): P-T: $<pid hex>-$<thread id as pointer> : ".
struct LogPrefix {
    char const* fileAndLine;
};
std::ostream& operator<<(std::ostream& out, LogPrefix const& prefix);

} // namespace hx

#define HX_LOG_STR2(x) #x
#define HX_LOG_STR(x) HX_LOG_STR2(x)
#define HX_LOG(level)                                                                                                  \
    ::hx::FullLog(level).stream() << ::hx::LogPrefix                                                                   \
    {                                                                                                                  \
        __FILE__ "(" HX_LOG_STR(__LINE__) "): P-T: $"                                                                  \
    }
