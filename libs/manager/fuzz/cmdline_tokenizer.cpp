// The command-line tokenizer on arbitrary text, fed line by line as include files are. Checks that
// the modes stay in range and that commands written back read back the same where the grammar can
// carry them (values without quotes or backslashes).
#include "command_line/commandLineInterface.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    using Cli = hx::commandLineInterface;
    std::string const input(reinterpret_cast<char const*>(data), size);
    std::vector<std::string> tokens;
    Cli::TRANS_MODE mode = Cli::TM_OUTSIDE;
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        std::string line = input.substr(start, end - start);
        mode = Cli::parseLine(tokens, line.data(), mode);
        if (mode != Cli::TM_OUTSIDE && mode != Cli::TM_IN_COMMENT && mode != Cli::TM_IN_QUOTES)
            std::abort();
        start = end + 1;
    }

    Cli::CommandList commands;
    Cli::ExtractToCommands(commands, tokens);
    for (auto const& [name, values] : commands) {
        if (name == "-")
            return 0;
        for (auto const& value : values)
            if (value.find_first_of("\"\\") != std::string::npos)
                return 0;
    }
    std::string written = commands.getAsCmdLine();
    std::vector<std::string> again;
    if (Cli::parseLine(again, written.data(), Cli::TM_OUTSIDE) != Cli::TM_OUTSIDE)
        std::abort();
    Cli::CommandList reread;
    Cli::ExtractToCommands(reread, again);
    if (reread != commands)
        std::abort();
    return 0;
}
