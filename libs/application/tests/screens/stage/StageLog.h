// What the stages share that say the program's log beside their answers: a line said whole while
// the log writer's thread says its own, the log's lines said as "log <line>" once sayLogLines()
// started them, and a desired connection that says "reconnect" for each reconnect request.
// Included by the one source of a stage program.
#pragma once

#include "FullLog.h"
#include "LogContainer.h"
#include "LogEvent.h"
#include "domainmodel/online/DesiredConnection.h"

#include <iostream>
#include <mutex>
#include <string>

// The log writer's thread says its lines beside the main thread's.
inline void sayOnStage(std::string const& line)
{
    static std::mutex saying;
    std::lock_guard const lock(saying);
    std::cout << line << std::endl;
}

// A log line on one line of its own.
inline void sayLogLine(LOGGING_LEVEL, std::string const& text)
{
    std::string line = text;
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    for (char& c : line)
        if (c == '\n')
            c = ' ';
    sayOnStage("log " + line);
}

// Every log line from now on, said; hx::FullLog::LogExit() at the program's end ends the writer.
inline void sayLogLines()
{
    hx::FullLog::GetLogEvent().connect(&sayLogLine);
    hx::FullLog::installWriter(new hx::LogContainer(hx::AllowHooks, LogVerbose, ""));
    hx::FullLog::gInitialized.store(true);
}

// The settings' reconnect request, said; it neither connects nor reconnects.
class SayingConnection : public application::dm::DesiredConnection {
public:
    bool reconnectIfSettingsChanged() override
    {
        sayOnStage("reconnect");
        return false;
    }
    void connect() override { }
    void disconnect() override { }
};
