#include "startup/Templates/ConfiguratorOptions.h"

#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "startup/Templates/ConfiguratorPasswords.h"

#include "FullLog.h"
#include "StartVocabulary.h"
#include "command_line/commandLineInterface.h"
#include "command_line/commandLineOptions.h"

#include <array>
#include <vector>

namespace application::controller {

namespace {

// The parser's own commands: accepted by every parser, and executed when parsed, so never probed.
constexpr std::array<char const*, 4> cBuiltInCommands = { "I", "H", "V", "echo" };

std::string optionWord(std::string const& name)
{
    return (name.size() == 1 ? "-" : "--") + name;
}

// Built by appending: GCC 12 at -O3 reports a false overlap (-Wrestrict) in "'" + a temporary.
std::string quotedOptionWord(std::string const& name)
{
    std::string quoted = "'";
    quoted += optionWord(name);
    quoted += "'";
    return quoted;
}

// The configurator's own options, declared as the run reads them.
void declareConfiguratorOptions(hx::commandLineInterface& commandLine)
{
    for (char const* flag : { tavolux::cEnablePasswordForSettingsDialog, tavolux::cDisablePasswordForSettingsDialog })
        hx::hasOption(commandLine, flag);
    for (char const* text : { tavolux::GATEWAY_SERVER, tavolux::cSettingsDialogPassword, tavolux::cAccessPassword,
             ConfiguratorPasswords::cSettingsDialogPasswordFile, ConfiguratorPasswords::cAccessPasswordFile,
             AsRemoteHostConfigurator::cPreferedCompanyAccount, AsRemoteHostConfigurator::cRegisterAtCompanyAccount,
             AsRemoteHostConfigurator::cRemoveRemoteProcDll })
        hx::hasOptionString(commandLine, text);
}

bool builtIn(std::string const& name)
{
    for (char const* command : cBuiltInCommands)
        if (name == command)
            return true;
    return false;
}

// Whether `declaring` takes this one command with its values: a copy of it parses it alone, so that
// the values group as they did on the whole command line.
bool acceptedAlone(
    hx::commandLineInterface const& declaring, std::string const& name, std::vector<std::string> const& values)
{
    hx::commandLineInterface probe(declaring);
    std::vector<std::string> tokens { std::string(), optionWord(name) };
    tokens.insert(tokens.end(), values.begin(), values.end());
    probe.init(tokens);
    return probe.parseArguments(false);
}

std::string refusal(std::string const& line)
{
    HX_LOG(LogError) << line << std::endl;
    return line;
}

} // namespace

std::string ConfiguratorOptions::unusable(hx::commandLineInterface& commandLine, hx::commandLineInterface* process)
{
    declareConfiguratorOptions(commandLine);
    hx::commandLineInterface::CommandList commands;
    commands.init(commandLine);
    for (auto const& [name, values] : commands) {
        if (name.empty()) {
            if (!values.empty())
                return refusal("a value that follows no option cannot be used: nothing is set");
            continue;
        }
        if (builtIn(name))
            continue;
        hx::commandLineInterface* const declaring = commandLine.hasArgument(name)
            ? &commandLine
            : (process && process->hasArgument(name) ? process : nullptr);
        if (!declaring)
            return refusal(quotedOptionWord(name) + " is no option of the configurator: nothing is set");
        if (!acceptedAlone(*declaring, name, values))
            return refusal(quotedOptionWord(name) + " "
                + (values.empty() ? std::string("needs a value")
                                  : "cannot take the " + std::to_string(values.size())
                            + (values.size() == 1 ? " value" : " values") + " given")
                + ": nothing is set");
    }
    return {};
}

} // namespace application::controller
