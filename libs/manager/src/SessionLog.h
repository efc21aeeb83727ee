// The session list "sessions.txt" in the log directory: one line when a process starts logging to
// a file, one when it stops. Each record is one append, so processes may share the list. The list
// is created owner-only (group-readable for root) and never opened through a link. A record the list
// does not take (a full disk) is said once a process for each list, on standard error and in the
// log. Any thread.
#pragma once

#include <iosfwd>

namespace hx {

class SessionLog {
public:
    static void reportStartSession();
    static void reportStopSession();
    // The list opened for appending, after up to 10 attempts with random waits below 50 ms; -1
    // when it cannot be opened.
    static int prepareAndOpenSessionLog();
    // "<start time>; session: ...; user: '/<name>', process: <pid> elevated; build: ...; log file: '...'"
    static std::ostream& createSessionDescription(std::ostream& out);
};

} // namespace hx
