#include "startup/Controller/StartupModel.h"

#include "startup/Templates/StartupStrategies.h"

namespace application::controller {

namespace {

// What the tokenizer would split at, turn into a separator or read as a comment outside quotes.
bool argumentNeedsQuotes(std::string const& argument)
{
    if (argument.empty() || argument.find_first_of("+|=") == 0)
        return true;
    if (argument.find_first_of(" \t\n,;()") != std::string::npos || argument.find("/*") != std::string::npos)
        return true;
    // "//" begins a comment unless it follows ':' or '/', as in an address.
    for (size_t at = argument.find("//"); at != std::string::npos; at = argument.find("//", at + 1)) {
        if (at == 0 || (argument[at - 1] != ':' && argument[at - 1] != '/'))
            return true;
    }
    return false;
}

} // namespace

std::string const StartupModel::cDefaultCommandLine = " -I CommandLine.txt";

StartupModel::StartupModel(char const* commandLine, tavolux::VornaStartMode startMode)
{
    init(commandLine, startMode);
}

StartupModel::~StartupModel()
{
    disconnect_all();
}

void StartupModel::init(char const* commandLine, tavolux::VornaStartMode startMode)
{
    mThread.checkThread("StartupModel::init");
    std::string const text = getDefaultCommandLine(commandLine);
    mCommandLine = std::make_unique<hx::commandLineInterface>(text, nullptr, true);
    mStartMode = startMode;
}

std::string StartupModel::getDefaultCommandLine(char const* commandLine)
{
    std::string text = commandLine ? commandLine : "";
    size_t const first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return cDefaultCommandLine;
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void StartupModel::lazyInit()
{
    mThread.checkThread("StartupModel::lazyInit");
    if (mStartModeConfig)
        return;
    SmartPtr<vorna::VornaStartModeConfig> config(new vorna::VornaStartModeConfig());
    config->init(*mCommandLine, mStartMode);
    mStartModeConfig = config;
    mStartupTemplate = createStartupTemplate(config->mStartMode);
}

std::string joinArguments(std::vector<std::string> const& arguments)
{
    std::string line;
    for (std::string const& argument : arguments) {
        bool const quote = argument.find('"') == std::string::npos && argumentNeedsQuotes(argument);
        line += quote ? hx::addApostrophes(argument) : argument;
        line += ' ';
    }
    return line;
}

} // namespace application::controller
