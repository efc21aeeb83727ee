// Setting logging up from the log options: which destinations and level, which directory and
// file, and the options to hand on to a child process.
#include "FullLog.h"

#include "LogContainer.h"
#include "SessionLog.h"
#include "SettingsPersister.h"
#include "command_line/commandLineInterface.h"
#include "command_line/commandLineOptions.h"
#include "io/Path.h"

#include <sstream>

namespace hx {

namespace {

char const* const cEnableLog = "enableLog";
char const* const cSessionLogPath = "sessionLogPath";
char const* const cSuppressAssert = "suppressAssert";

char const* const cEnableLogHelp = "Specifys the logging behaviour of this application. The first\n"
                                   "parameter specifys the destinations:\n"
                                   "2Debug   =  1;\n"
                                   "2File    =  2;\n"
                                   "2Console =  4;\n"
                                   "deflate =  8;\n"
                                   "AllowHooks =  16;\n"
                                   "the allowed flags can be mixed, \n"
                                   "the second parameter defines the logging-level:\n"
                                   " Verbose info messages:\n"
                                   " LogVerbose \t = 16,\n"
                                   " FullLog info messages:\n"
                                   " LogInfo\t\t = 8,\n"
                                   " FullLog profile informations:\n"
                                   " LogProfile   = 4,\n"
                                   " FullLog warnings:\n"
                                   " LogWarning   = 2,\n"
                                   " FullLog errors:\n"
                                   " LogError     = 1,\n"
                                   " FullLog fatal errors:  \n"
                                   " LogException = 0,\n"
                                   " LOG_ALL\t\t \n"
                                   "  = LogVerbose+LogInfo+LogProfile+LogWarning+LogError+LogException \n"
                                   "  = 0xf;.\n"
                                   "The third and optional\n"
                                   "parameter specifies an logging-file, if necessary.";

// The first accepted "enableLog", or null.
CL_CLUSTER* enableLogOption(commandLineInterface& parser)
{
    return parser.getArgumentList(cEnableLog, 0);
}

int64_t slotInt(CL_CLUSTER const& option, size_t slot)
{
    return option.mArgs.at(slot)->intValue();
}
std::string slotText(CL_CLUSTER const& option, size_t slot)
{
    return option.mArgs.at(slot)->strValue();
}

} // namespace

void FullLog::setupCommandLine(commandLineInterface& parser)
{
    parser.addArgument(cSuppressAssert,
        "If this is given, asserts are redirected into current logging destinations. \n"
        "If not, its using the standard assert schema.",
        0);
    parser.addArgument(cEnableLog, cEnableLogHelp, CL_MULTIPLE, cLArgInteger(), cLArgInteger(), cLArgString(""),
        cLArgString(""), cLArgString(""), cLArgString(""));
    parser.addArgument(cSessionLogPath, "defines standard log path", CL_MULTIPLE, cLArgString(""));
}

bool FullLog::setUpFromProcess()
{
    commandLineInterface* process = commandLineInterface::globalInstance();
    if (!process)
        return false;
    commandLineInterface::CommandList commands;
    commands.init(*process);

    // The all-users settings live in the all-users folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope,
        QString::fromStdString(io::Path::mCommonApplicationStorageDirectory));
    auto const settings = SettingsPersister::createAllUserSettings();
    if (settings->hasValue(cEnableLog)) {
        // Options on the command line win over the stored setting.
        commandLineInterface stored(
            ("--" + std::string(cEnableLog) + settings->valueAsString(cEnableLog, "")).c_str(), nullptr, false);
        commandLineInterface::CommandList storedCommands;
        storedCommands.init(stored);
        for (auto const& [name, values] : storedCommands) {
            if (!commands.has(name))
                commands.add(name, values);
        }
    }
    commandLineInterface parser(commands.getAsCmdLine().c_str(), nullptr, false);
    return init(parser, nullptr, nullptr);
}

bool FullLog::init(commandLineInterface& parser, char*, char const*)
{
    pLogStartTime.store(std::time(nullptr));
    auto* writer = new LogContainer(ToDebug, LogError, "");
    installWriter(writer);
    setupCommandLine(parser);
    if (hasOption(parser, cSuppressAssert))
        gSuppressAssert.store(true);
    CL_CLUSTER* enableLog = enableLogOption(parser);
    if (enableLog) {
        gDevices.store(int32_t(slotInt(*enableLog, 0)));
        writer->SetMode(gDevices.load());
        writer->SetLevel(int(slotInt(*enableLog, 1)));
    }
    gLogDirectory = getLogDirectory(parser);
    if (enableLog && (slotInt(*enableLog, 0) & ToFile)) {
        gLogFile = getLogFile(parser);
        prepareLogDirectory(gLogDirectory);
        writer->SetFile(
            gLogDirectory + "/" + gLogFile, slotText(*enableLog, 3), slotText(*enableLog, 4), slotText(*enableLog, 5));
        SessionLog::reportStartSession();
    }
    return true;
}

std::string FullLog::getLogDirectory(commandLineInterface& parser)
{
    setupCommandLine(parser);
    std::string directory;
    CL_CLUSTER* enableLog = enableLogOption(parser);
    if (enableLog && (slotInt(*enableLog, 0) & ToFile))
        directory = io::Path(slotText(*enableLog, 2), true).GetDirectory();
    if (directory.empty())
        directory = mergeDefaultDirectory(getFirstOptionString(parser, cSessionLogPath, ""));
    return directory;
}

std::string FullLog::getLogFile(commandLineInterface& parser)
{
    setupCommandLine(parser);
    CL_CLUSTER* enableLog = enableLogOption(parser);
    return enableLog ? getLogFile(slotText(*enableLog, 2)) : std::string();
}

std::string FullLog::getStartArgument(commandLineInterface& parser)
{
    setupCommandLine(parser);
    std::ostringstream out;
    if (hasOption(parser, cSuppressAssert))
        out << " --" << cSuppressAssert;
    CL_CLUSTER* enableLog = enableLogOption(parser);
    if (enableLog && slotInt(*enableLog, 0) != 0) {
        out << " --" << cEnableLog << " " << slotInt(*enableLog, 0) << " " << slotInt(*enableLog, 1) << " ";
        if (slotInt(*enableLog, 0) & ToFile)
            out << " --" << cSessionLogPath << " \"" << getLogDirectory(parser) << "\"";
    }
    return out.str();
}

} // namespace hx
