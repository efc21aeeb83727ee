// The command-line parser on arbitrary input with include files in memory: the input is split at
// zero bytes into the command line and the files "1.txt", "2.txt", ... (an empty piece is a file
// that cannot be opened). Every declared option is queried, the help is laid out, one file is
// included on request, and the commands are written back.
#include "command_line/commandLineInterface.h"

#include "hx_test/MemoryIncludeFiles.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const input(reinterpret_cast<char const*>(data), size);
    std::map<std::string, std::optional<std::string>> files;
    size_t start = input.find('\0');
    std::string const line = input.substr(0, start);
    for (int k = 1; start != std::string::npos && k < 16; ++k) {
        size_t const end = input.find('\0', start + 1);
        std::string content = input.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        files[std::to_string(k) + ".txt"] = content.empty() ? std::nullopt : std::optional<std::string>(content);
        start = end;
    }
    files["dir/"] = "";

    hx::commandLineInterface cli(line);
    cli.setIncludeFiles(std::make_shared<hx::test::MemoryIncludeFiles>(files));
    char const* const names[] = { "n", "u", "f", "s", "p", "e", "pair", "a", "I", "H", "V", "echo" };
    cli.addArgument("n", "an integer", 0, hx::cLArgInteger());
    cli.addArgument("u", "unique", hx::CL_UNIQUE, hx::cLArgInteger(0, 100, -100));
    cli.addArgument("f", "float", 0, hx::cLArgFloat(2.0f, 0.0f));
    cli.addArgument("s", "text", hx::CL_MULTIPLE, hx::cLArgString(), hx::cLArgString("x"));
    cli.addArgument("p", "path", hx::CL_REMOTE_EXECUTABLE, hx::cLArgPath(""));
    cli.addArgument("e", "enum", hx::CL_HELP_LAST, hx::cLArgEnum({ { "red", 1 }, { "green", 2 } }));
    cli.addArgument("pair", "two", 0, hx::cLArgInteger(), hx::cLArgInteger(7));
    cli.addArgument("a", nullptr, 0);

    for (char const* name : names)
        for (size_t i = 0; hx::CL_CLUSTER* occurrence = cli.getArgumentList(name, i); ++i)
            for (auto& slot : occurrence->mArgs)
                slot->toStr();
    std::stringstream help;
    cli.executeHelp(help);
    cli.executeInclude("1.txt", false);
    hx::commandLineInterface::CommandList commands;
    commands.init(cli);
    commands.getAsCmdLine();
    // A later declaration re-checks the same commands.
    cli.addArgument("late", nullptr, 0, hx::cLArgString());
    cli.getArgumentList("late", 0);
    return 0;
}
