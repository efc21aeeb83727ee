/*
 * Reads the environment afresh on every call, so nothing is cached between callers.
 */
#include "process/RuntimeFolder.h"

#include <cstdlib>

namespace service {

std::string machineRuntimeFolder()
{
    char const* moved = std::getenv("HX_RUNTIME_DIR");
    std::string folder = moved && moved[0] == '/' ? moved : "/run";
    // The size check keeps a lone "/".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace service
