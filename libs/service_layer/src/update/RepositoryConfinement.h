// Where an update may write: the local paths of an update description come from outside, so once
// their macros are expanded each must name the component repository folder or a place below it.
// An absolute path elsewhere, a relative one (which would land in the working folder), a ".."
// element, or a symbolic link between the repository folder and the place is refused. Stateless
// free functions; any thread. They only read the file system (lstat), never change it.
#pragma once

#include "ErrorID.h"

#include <string>

namespace service {

// `path` is the folder `root` itself or lies below it along a relative way without a ".."
// element. Textual only: both are expanded and unified; root ends with "/".
bool isInsideRepository(std::string const& path, std::string const& root);

// 0 when `path` is inside the repository and no symbolic link lies on the way from `root` to it;
// otherwise hx_WrongName and one log line naming `what`, the path and the root.
hx::ErrorID checkRepositoryPlace(std::string const& what, std::string const& path, std::string const& root);

} // namespace service
