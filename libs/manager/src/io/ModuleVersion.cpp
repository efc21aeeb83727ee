#include "io/ModuleVersion.h"

#include <fstream>

namespace hx::io {

std::string getModuleVersion(std::string const& name)
{
    static std::string const cScriptEnding = ".sh";
    static std::string const cMarker = "#version=";
    if (name.size() < cScriptEnding.size()
        || name.compare(name.size() - cScriptEnding.size(), std::string::npos, cScriptEnding) != 0)
        return HX_MODULE_VERSION;
    std::ifstream script(name, std::ios::binary);
    std::string version;
    std::string line;
    while (std::getline(script, line)) {
        size_t at = line.find(cMarker);
        if (at != std::string::npos)
            version = line.substr(at + cMarker.size());
    }
    return version;
}

} // namespace hx::io
