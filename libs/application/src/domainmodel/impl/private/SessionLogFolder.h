// How the settings store reads and writes the folder of the session logs: a stored text of blanks
// or line ends counts as none, and a program run from a removable drive keeps the folder relative
// to its start drive, so that the drive may carry another letter next time. Plain functions.
#pragma once

#include <string>

namespace application::dm {

// The start drive's placeholder of a folder kept for a program run from a removable drive.
inline constexpr char const* cAppStartDrive = "%AppStartDrive%";

// `stored` without blanks, tabs, line feeds and carriage returns at both ends; `defaultFolder`
// when nothing is left.
std::string sessionLogText(std::string const& stored, std::string const& defaultFolder);
// `path` with its drive replaced by the placeholder when it has at least three characters and
// begins with the drive letter and colon of `applicationFolder`, case aside; else `path`
// unchanged (a folder of this platform names no drive).
std::string pathForMobileApp(std::string const& path, std::string const& applicationFolder);

} // namespace application::dm
