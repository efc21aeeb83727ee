#include "graphic/Assets.h"

#include "io/Path.h"

#include <sys/stat.h>

namespace hx {

std::string assetFile(std::string const& name)
{
    std::string const& folder = io::Path::mApplicationDirectory;
    if (folder.empty())
        return name;
    std::string const inProgramFolder = folder + (folder.back() == '/' ? "" : "/") + name;
    struct stat status;
    return ::stat(inProgramFolder.c_str(), &status) == 0 ? inProgramFolder : name;
}

} // namespace hx
