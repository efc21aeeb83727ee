// hx::test::LogCapture: what log statements write while an action runs. While a capture exists, a
// hook on the log signal collects every line that a writer with hooks passes on; loggedBy installs
// such a writer, runs the action and returns the lines once the writer has written them;
// linesWithLevels then gives the same lines each with the level it was written at. One capture at
// a time, on the test's thread; the test links the foundation library.
#pragma once

#include "FullLog.h"
#include "LogContainer.h"
#include "LogEvent.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace hx::test {

class LogCapture {
public:
    LogCapture() { hx::FullLog::GetLogEvent().connect(&LogCapture::hook); }
    ~LogCapture()
    {
        hx::FullLog::LogExit();
        hx::FullLog::GetLogEvent().disconnect(&LogCapture::hook);
    }
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    static std::string loggedBy(std::function<void()> const& action)
    {
        gLines.clear();
        hx::FullLog::installWriter(new hx::LogContainer(hx::AllowHooks, LogVerbose, ""));
        hx::FullLog::gInitialized.store(true);
        action();
        hx::FullLog::LogExit();
        std::string all;
        for (auto const& line : gLines)
            all += line.second;
        return all;
    }

    // The lines of the last loggedBy with their levels, in order.
    static std::vector<std::pair<LOGGING_LEVEL, std::string>> const& linesWithLevels() { return gLines; }

private:
    static void hook(LOGGING_LEVEL level, std::string const& text) { gLines.emplace_back(level, text); }

    static inline std::vector<std::pair<LOGGING_LEVEL, std::string>> gLines;
};

} // namespace hx::test
