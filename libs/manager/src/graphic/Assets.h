// Where the program's asset files ("assets/Pause.jpg", ...) are found: in the program's folder
// when that holds the file, else relative to the working folder. Any thread.
#pragma once

#include <string>

namespace hx {

std::string assetFile(std::string const& name);

} // namespace hx
