// The version of a program or script: for a shell script the value of its last "#version=" line,
// for anything else the version this program was built with. Stateless; any thread.
#pragma once

#include <string>

namespace hx::io {

// Never fails: an unreadable script, or one without a version line, gives the empty text.
std::string getModuleVersion(std::string const& name);

} // namespace hx::io
