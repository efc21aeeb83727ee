// hx::test::LogCapture: what log statements write while an action runs. While a capture exists, a
// hook on the log signal collects every line that a writer with hooks passes on; loggedBy installs
// such a writer, runs the action and returns the lines once the writer has written them;
// linesWithLevels then gives the same lines each with the level it was written at. Inside the
// action, waitForLine waits until a line holding a text has been written: the event a test needs,
// where the code under test shows it only in its log. One capture at a time, on the test's thread;
// the hook runs on the log writer's thread. The test links the foundation library.
#pragma once

#include "FullLog.h"
#include "LogContainer.h"
#include "LogEvent.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hx::test {

class LogCapture {
public:
    LogCapture()
    {
        hx::FullLog::GetLogEvent().connect(&LogCapture::hook);
        ++gCaptures;
    }
    ~LogCapture()
    {
        hx::FullLog::LogExit();
        hx::FullLog::GetLogEvent().disconnect(&LogCapture::hook);
        --gCaptures;
    }
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    static std::string loggedBy(std::function<void()> const& action)
    {
        {
            std::lock_guard guard(gMutex);
            gLines.clear();
        }
        // Called without a capture, it makes its own: else it would collect nothing, and a test
        // that a text is never logged would pass without looking.
        std::optional<LogCapture> own;
        if (gCaptures == 0)
            own.emplace();
        hx::FullLog::installWriter(new hx::LogContainer(hx::AllowHooks, LogVerbose, ""));
        hx::FullLog::gInitialized.store(true);
        action();
        hx::FullLog::LogExit();
        std::string all;
        std::lock_guard guard(gMutex);
        for (auto const& line : gLines)
            all += line.second;
        return all;
    }

    // Inside loggedBy's action: whether `count` lines holding `part` are written within `timeoutMs`.
    static bool waitForLine(std::string const& part, int timeoutMs, size_t count = 1)
    {
        std::unique_lock guard(gMutex);
        return gWritten.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
            size_t seen = 0;
            for (auto const& line : gLines)
                seen += line.second.find(part) != std::string::npos;
            return seen >= count;
        });
    }

    // The lines of the last loggedBy with their levels, in order.
    static std::vector<std::pair<LOGGING_LEVEL, std::string>> const& linesWithLevels() { return gLines; }

private:
    static void hook(LOGGING_LEVEL level, std::string const& text)
    {
        std::lock_guard guard(gMutex);
        gLines.emplace_back(level, text);
        gWritten.notify_all();
    }

    static inline int gCaptures = 0; // on the test's thread
    static inline std::mutex gMutex;
    static inline std::condition_variable gWritten;
    static inline std::vector<std::pair<LOGGING_LEVEL, std::string>> gLines; // under gMutex
};

} // namespace hx::test
