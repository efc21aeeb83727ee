// hx::DelayedStart: holds a process at numbered wait-points during its start, as the option
// "delayedStart <index> [<time-out ms>]" (given any number of times) asks; a time-out of -1 (the
// default) waits for ever. Used to attach a debugger or order the start of several processes.
// Runs on the thread that starts the process; the wait serves no task queue and nothing ends it
// early.
#pragma once

#include <cstdint>

namespace hx {

class commandLineInterface;

class DelayedStart {
public:
    // Waits at wait-point `index` of the process's command line when an occurrence names it.
    explicit DelayedStart(int64_t index);
    // With `waitWhenAbsent`, a wait-point no occurrence names waits for ever.
    DelayedStart(int64_t index, bool waitWhenAbsent);

    static void wait4Index(commandLineInterface& cli, int64_t index, bool waitWhenAbsent);
    // Declares "delayedStart" on the parser unless it is declared there already.
    static void setupCommandLine(commandLineInterface& cli);
    static bool passWait4Ever(bool& flag) { return flag; }
};

} // namespace hx
