// hx::FullLog: one log statement. Made on the stack with a level, filled through its stream,
// handed to the log writer when destroyed. Statements made before logging is set up are dropped.
// The errno seen at construction is put back after the hand-over, so logging never disturbs
// an error code the caller is about to examine. Any thread.
//
// Call sites write through HX_LOG, which adds the statement prefix:
//   HX_LOG(hx::LogError) << "could not open : \"" << name << "\"" << std::endl;
#pragma once

#include <cstdint>
#include <sstream>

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

class FullLog {
public:
    explicit FullLog(int level);
    FullLog(FullLog const&) = delete;
    FullLog& operator=(FullLog const&) = delete;
    virtual ~FullLog();

    std::ostream& stream() { return mText; }
    int level() const { return mLevel; }

    static bool gInitialized;

protected:
    int32_t mLevel;
    int64_t mErrno;
    std::stringstream mText;
};

// The statement prefix: "<file>(<line>): P-T: $<pid hex>-$<thread id as pointer> : ".
struct LogPrefix {
    char const* fileAndLine;
};
std::ostream& operator<<(std::ostream& out, LogPrefix const& prefix);

} // namespace hx

#define HX_LOG_STR2(x) #x
#define HX_LOG_STR(x) HX_LOG_STR2(x)
#define HX_LOG(level) \
    ::hx::FullLog(level).stream() << ::hx::LogPrefix{__FILE__ "(" HX_LOG_STR(__LINE__) "): P-T: $"}
