// Reads a start command line into the start configuration and writes it back, as a process does
// with the command line it was given. Include files come from memory, never from the disk.
// Oracles: the configuration always has a start mode and a privilege, the privilege one with a
// name (a number without one is refused); when the start mode has a name too (a number without one
// is written as "unknown ... id (n)", which reads as nothing) the rebuilt line reads back to the
// same start mode, usage mode and privilege.
#include "command_line/commandLineInterface.h"
#include "vorna/VornaStartModeConfig.h"

#include "hx_test/MemoryIncludeFiles.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

SmartPtr<vorna::VornaStartModeConfig> read(std::string const& line)
{
    hx::commandLineInterface parser(line);
    parser.setIncludeFiles(std::make_shared<hx::test::MemoryIncludeFiles>(
        std::map<std::string, std::optional<std::string>> { { "opts.txt", "--StartMode AsHost --UsageMode USB" } }));
    SmartPtr<vorna::VornaStartModeConfig> config(new vorna::VornaStartModeConfig());
    config->init(parser, vorna::cNoStartMode);
    return config;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 4096)
        return 0;
    std::string const line(reinterpret_cast<char const*>(data), size);
    auto config = read(line);
    if (config->mStartMode == vorna::cNoStartMode || config->mPrivilege == tavolux::UNDEFINED_PRIVILEGE_MODE
        || !tavolux::PrivilegesOfProcess2String.count(config->mPrivilege))
        std::abort();
    if (!tavolux::VornaStartMode2String.count(config->mStartMode))
        return 0;
    std::string const rebuilt = config->getAsCmdLine_Excluding(
        vorna::VornaStartModeConfig::NoRemainingCommands | vorna::VornaStartModeConfig::NoFlashPaths, {});
    auto again = read(rebuilt);
    if (again->mStartMode != config->mStartMode || again->mUsageMode != config->mUsageMode
        || again->mPrivilege != config->mPrivilege)
        std::abort();
    return 0;
}
