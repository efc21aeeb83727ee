// Checks that keep a name from outside (an archive entry, a path in a downloaded description)
// below a folder of ours: the name must be relative without a step up, and no symbolic link may
// lie between the folder and the place the name leads to. Free functions without state; any
// thread. They only look at the text and at the file system (lstat); they never create or open.
#pragma once

#include <string>

namespace hx::io {

// Relative, with no ".." element and no NUL; "/" and "\" both separate (archives made elsewhere
// use either). An empty name is refused.
bool staysInside(std::string const& name);

// No entry on the way from `folder` (ending with a separator) to folder + name is a symbolic
// link; entries that do not exist yet pass.
bool noLinkOnTheWay(std::string const& folder, std::string const& name);

} // namespace hx::io
