// Builds the argument vector of a plain start from an executable path and a command line, both of
// which come from an update description. Input: the path, a NUL byte, the command line.
// Oracles: the version is a whole segment of the program's folder, digits and dots only; the vector
// is the command line's, with the version inserted second.
#include "process/ExecuteStarts.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const bytes(reinterpret_cast<char const*>(data), size);
    size_t const split = bytes.find('\0');
    std::string const executable = bytes.substr(0, split);
    std::string const commandLine = split == std::string::npos ? std::string() : bytes.substr(split + 1);
    hx::threading::ProcessOptions options(executable, commandLine, hx::threading::CreationFlagsDefault,
        hx::threading::CurrentSessionId, "", "", "", "", "", hx::threading::ElevationTypeDefault, 0, 0, 0);
    options.mWorkingDir = executable;
    std::string const version = service::versionSegment(executable);
    if (!version.empty()) {
        size_t const at = ("/" + executable + "/").find("/" + version + "/");
        if (at == std::string::npos || version.find_first_not_of("0123456789.") != std::string::npos)
            std::abort();
    }
    std::vector<std::string> const arguments = service::runArguments(options);
    if (arguments.size() != options.arguments().size() + (version.empty() || arguments.empty() ? 0 : 1))
        std::abort();
    if (!version.empty() && !arguments.empty() && arguments[1] != version)
        std::abort();
    return 0;
}
