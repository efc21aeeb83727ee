// The program's icon in trayer's panel, as the desktop shows it.
#pragma once

#include <string>

namespace e2e {

// The window id ("0x...") of the program's icon embedded in trayer's panel on `display`, as
// `xwininfo -root -tree` lists it below the panel by the program's window class; empty when none.
std::string trayIconWindow(std::string const& display);

} // namespace e2e
