// The starts of the execute service as they run on a pool thread, and the pieces they are made of:
// the argument vector of a plain start, the check that a program can be started at all, and the
// wait for a started program. Each task works on its own copy of the options and calls its result
// callback exactly once, on the pool thread. Nothing goes through a shell.
#pragma once

#include "process/ExecuteService.h"

#include "threading/Process.h"

#include <string>
#include <vector>

namespace service {

// The last segment of `folder` (split at every "/") that is a four-part version: four groups of
// ASCII digits joined by "."; empty when there is none.
std::string versionSegment(std::string const& folder);
// The argument vector of a plain start: the program, the version segment of its working folder
// when there is one, then the words of the command line after the program's name, each as it is.
std::vector<std::string> runArguments(hx::threading::ProcessOptions const& options);
// NoError when `executable` names a file we may execute; hx_WrongParameter for an empty name,
// hx_FileDoesNotExists otherwise.
hx::ErrorID checkExecutable(std::string const& executable);
// Waits while the process runs, running the calling thread's queue and woken by the process's
// end: NoError once it has ended, sl_TimeOut when the limit (cNoTimeLimit: none) passed first.
hx::ErrorID waitWhileRunning(hx::threading::ProcessLCI const& process, uint32_t timeLimitMs);

// The plain start (the task of run): calls back after the start, then reaps the program.
void runAsync(hx::threading::ProcessOptions options, ExecuteService::OnResult const& onResult);
// The start for an account (the task of runAs). A password reaches the program as one frame on its
// standard input, written before the start.
void runAsAsync(hx::threading::ProcessOptions options, ExecuteService::OnResult const& onResult, uint32_t timeLimitMs);
// The administrator start (the task of runAsAdmin); a Debian package as the executable is installed
// (hx::threading::packageInstallJob).
void runAsyncAsAdmin(
    hx::threading::ProcessOptions options, ExecuteService::OnResult const& onResult, uint32_t timeLimitMs);

} // namespace service
