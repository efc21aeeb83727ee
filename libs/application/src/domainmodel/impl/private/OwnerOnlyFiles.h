// File-system steps of the machine-wide settings files that hold secrets: their folders are
// readable by all and writable by their owner only, the files themselves their owner's only.
// Plain functions; failures are left to the settings library's next write to meet.
#pragma once

#include <string>
#include <sys/types.h>

namespace application::dm {

// Creates the missing folders of the absolute `folder` with `mode`.
void makeFolders(std::string const& folder, mode_t mode);
// Takes away rights beyond `allowed` on a path of ours; an older file may have been opened to all.
void narrowRights(std::string const& path, mode_t allowed);
// Creates `path` empty and 0600 when it does not exist: the settings library would create it with
// the process's umask, and it must never exist readable by others, not even for a moment.
void createOwnerOnly(std::string const& path);
// The same with `mode` (less the umask), for a file others may read but never write.
void createWithRights(std::string const& path, mode_t mode);
// Removes the copies of `path` ("<path>.XXXXXX", ours) that a writer of the settings library left
// when it ended while writing, each holding what the file held; under the lock every such writer
// takes, so no write under way loses its copy. Logged once when one was found.
void removeLeftoverCopies(std::string const& path);

} // namespace application::dm
