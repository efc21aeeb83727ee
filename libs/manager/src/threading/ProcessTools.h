// Process lists and process tools: hx::threading::ProcessInfo records of the processes of this
// computer, read from /proc, with their stream forms; the short command name of a process; a
// direct start of a program (argument vector, never a shell); process trees; and the tools that
// have no meaning here and give fixed answers.
//
// No state of its own; any thread. Processes may end while they are listed: such a process is
// simply left out.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "setex.h"
#include "threading/LogonSession.h"

#include <cstdint>
#include <iosfwd>
#include <list>
#include <map>
#include <string>

namespace hx::threading {

class ProcessInfo : public hx::smart_ptr::Obj {
public:
    ProcessInfo();

    int64_t mProcessId = -1;
    int64_t mParentProcessId = -1;
    // The kernel's command name of the program (at most 15 characters here).
    char mFileName[260];
    // Only in the list of the current user: the file name of the program's executable.
    char mAppName[260];
    std::string mTitle;
    int32_t mTopLevelWindowCount = 0;
};

// The set's order: by process id.
bool operator<(ProcessInfo const& a, ProcessInfo const& b);

// Every process of the computer, or only `processId` unless it is -1. Records of ids already in
// the set are kept as they are. Always true; what cannot be read is left out.
bool GetProcessList(std::setex<ProcessInfo>& set, long processId);
// The processes of the calling user, with their application names.
bool GetProcessListOfCurrentUser(std::setex<ProcessInfo>& set, long processId);
// The same records as GetProcessList, read from each process's own command-name file.
bool GetProcessListAlternative(std::setex<ProcessInfo>& set, long processId);
// The kernel's short command name; sl_GeneralException (logged) when the process cannot be read.
hx::ErrorID GetProcessCommand(int processId, std::string& command);

std::ostream& operator<<(std::ostream& out, ProcessInfo const& info);
std::ostream& operator<<(std::ostream& out, std::setex<ProcessInfo> const& set);

// Starts `path` (through PATH without a directory part) with the argument vector `arguments`
// (its own name first by convention). Without `wait`: true when the program was handed over to
// run on its own (it is never left behind as a zombie). With `wait`: true when it ended with status 0.
bool ExecuteProcess(std::string const& path, bool wait, std::list<std::string> const& arguments);

// Every descendant of `processId` (every process for -1), by id with its command name.
void getChildren(std::map<long, std::string>* tree, long processId);
// The process and its ancestors, by id with their command names.
void getParents(std::map<long, std::string>* tree, long processId);

// No lookup by name here: -1.
long processID(std::string const& name, LOGON_SESSION_ID session);
// No effect here: 0.
int LoadClipboardWithString(std::string const& text);
// Always true here.
bool IsCurrentSessionStartSession();

} // namespace hx::threading
