#include "vorna/VornaStartModeConfig.h"

#include "FullLog.h"
#include "PlatformInfo.h"
#include "command_line/commandLineOptions.h"
#include "encrypt.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/UrpXml.h"
#include "presentation/XmlMessage.h"
#include "threading/LogonSession.h"
#include "vorna/RemoteProcessOptions.h"
#include "xml/XmlDocument.h"

#include <algorithm>
#include <cstdint>
#include <sstream>

namespace vorna {

namespace {

// Only the scrambler needs it; decoding reads the seed from the text.
constexpr int32_t cStartOptionsSeed = 0x5374;
constexpr char cQuoteStandIn = 8;
// Values of the process-options record.
constexpr int cRecordValues = 10;

char const* const cStartModeHelp = "Defines the vorna start mode.\n@param1: start mode.\n@param2: nur nötig, wenn "
                                   "als runAs gestartet wird. Sind dann die kodierten Argumente für runAs";
char const* const cStartPrivilegeHelp
    = "Defines the vorna start privilege.\n@param1: privilege, eines aus PrivilegeOfProcess.\nWenn hier "
      "UNDEFINED_PRIVILEGE_MODE übergeben wird, dann versucht die Klasse den Mode\nselbst zu ermitteln. Hier werden "
      "aber vor allem die Service-Start Modi nicht sicher erkannt! \n";
char const* const cDisplayNameHelp = "pre sets the display name of the LoggedOnuser.\n@param1: name to be used.";
char const* const cUsageModeHelp
    = "Defines the vorna usage mode.\n@param1: usage mode (STANDARD|USB). Default: STANDARD";
char const* const cUpdateInfoHelp = "Defines the location of the xml document, providing update information and the "
                                    "necessary type of the update.";
char const* const cProductIdHelp = "Describes the product itself (company + product name).\nNote: several paths and "
                                   "registry keys are built from CompanyName + ProductName! So, if they are\nnot "
                                   "given not all vorna features might work. ";
char const* const cAssetPathHelp
    = "Path to the assets directory. Here it expects all swf+html stuff for the\nstart process.";
char const* const cSplashScreenHelp = "Name of an persistent SharedPorperty , that observes the lifecycle of the "
                                      "\nresponsible Start Up Html Screen and faces application.";
char const* const cFlashDllPathHelp = "Path fo the flash player to use.";
char const* const cShowConsoleHelp = "if given, it opens an output console window, independend from log config.";

constexpr int32_t cOptionFlags = 2;

void addEnums(hx::cLArgEnum& slot, hx::EnumNameMap const& names)
{
    for (auto const& [value, name] : names)
        slot.addEnum(name.c_str(), value);
}

// The value of slot `index` of the first occurrence, read at once: the occurrence lives only
// until the next parse.
bool firstInt(hx::commandLineInterface& parser, std::string const& name, size_t index, int64_t& value)
{
    hx::CL_CLUSTER* occurrence = parser.getArgumentList(name, 0);
    if (!occurrence || occurrence->mArgs.size() <= index)
        return false;
    value = occurrence->mArgs[index]->intValue();
    return true;
}

bool firstText(hx::commandLineInterface& parser, std::string const& name, size_t index, std::string& value)
{
    hx::CL_CLUSTER* occurrence = parser.getArgumentList(name, 0);
    if (!occurrence || occurrence->mArgs.size() <= index)
        return false;
    value = occurrence->mArgs[index]->strValue();
    return true;
}

std::string quotedOption(std::string const& text)
{
    return "\"" + text + "\"";
}

} // namespace

VornaStartModeConfig::VornaStartModeConfig() = default;
VornaStartModeConfig::~VornaStartModeConfig() = default;

void VornaStartModeConfig::initCommandLine(hx::commandLineInterface& parser)
{
    if (parser.hasArgument(tavolux::START_MODE) && parser.hasArgument(tavolux::UDPATE_INFO_URL)
        && parser.hasArgument(tavolux::PRODUCT_ID) && parser.hasArgument("enableLog")
        && parser.hasArgument("showConsole"))
        return;
    hx::cLArgEnum startMode(tavolux::DefaultStartMode, {});
    addEnums(startMode, tavolux::VornaStartMode2String);
    parser.addArgument(tavolux::START_MODE, cStartModeHelp, cOptionFlags, startMode, hx::cLArgString(""));
    hx::cLArgEnum privilege(tavolux::UNDEFINED_PRIVILEGE_MODE, {});
    addEnums(privilege, tavolux::PrivilegesOfProcess2String);
    parser.addArgument("startPrivilege", cStartPrivilegeHelp, cOptionFlags, privilege);
    parser.addArgument("displayName", cDisplayNameHelp, cOptionFlags, hx::cLArgString());
    parser.addArgument(tavolux::USAGE_MODE, cUsageModeHelp, cOptionFlags,
        hx::cLArgEnum(STANDARD, { { "STANDARD", STANDARD }, { "USB", USB } }));
    parser.addArgument(tavolux::UDPATE_INFO_URL, cUpdateInfoHelp, cOptionFlags, hx::cLArgString());
    parser.addArgument(tavolux::PRODUCT_ID, cProductIdHelp, cOptionFlags, hx::cLArgString(), hx::cLArgString());
    parser.addArgument("AssetPath", cAssetPathHelp, cOptionFlags, hx::cLArgString());
    parser.addArgument("SplashScreenProperty", cSplashScreenHelp, cOptionFlags, hx::cLArgString());
    parser.addArgument("FlashDllPath", cFlashDllPathHelp, cOptionFlags, hx::cLArgString());
    parser.addArgument("showConsole", cShowConsoleHelp, cOptionFlags, hx::cLArgInteger(-1));
    hx::FullLog::getStartArgument(parser);
}

void VornaStartModeConfig::init(hx::commandLineInterface& parser, tavolux::VornaStartMode mode)
{
    initCommandLine(parser);
    mRemainingCommands.init(parser);

    int64_t number = 0;
    mConsole = firstInt(parser, "showConsole", 0, number) ? int32_t(number) : 0;

    if (firstInt(parser, tavolux::START_MODE, 0, number)) {
        mStartMode = static_cast<tavolux::VornaStartMode>(number);
        std::string encoded;
        if (mStartMode == tavolux::AsRunAs && firstText(parser, tavolux::START_MODE, 1, encoded))
            initProcessOptions(encoded);
        mRemainingCommands.erase(tavolux::START_MODE);
    } else {
        mStartMode = tavolux::DefaultStartMode;
    }
    if (mode != cNoStartMode)
        mStartMode = mode;

    if (firstInt(parser, "startPrivilege", 0, number)) {
        // A number names no privilege by itself: one outside the list would name files and locks.
        if (number >= INT32_MIN && number <= INT32_MAX
            && tavolux::PrivilegesOfProcess2String.count(int32_t(number)) != 0)
            mPrivilege = static_cast<tavolux::PrivilegeOfProcess>(number);
        else
            HX_LOG(LogError) << "refused the start privilege " << number
                             << ": no such privilege, the start goes on as without one" << std::endl;
        mRemainingCommands.erase("startPrivilege");
    }
    if (mPrivilege == tavolux::UNDEFINED_PRIVILEGE_MODE)
        mPrivilege = currentPrivileges();

    if (firstInt(parser, tavolux::USAGE_MODE, 0, number)) {
        mUsageMode = int32_t(number);
        mRemainingCommands.erase(tavolux::USAGE_MODE);
    }

    if (firstText(parser, tavolux::PRODUCT_ID, 0, mCompanyName)
        && firstText(parser, tavolux::PRODUCT_ID, 1, mProductName)) {
        mRemainingCommands.erase(tavolux::PRODUCT_ID);
    } else {
        mCompanyName = tavolux::DefaultCompanyName;
        mProductName = tavolux::DefaultProductName;
    }

    if (firstText(parser, tavolux::UDPATE_INFO_URL, 0, mUpdateInfo))
        mRemainingCommands.erase(tavolux::UDPATE_INFO_URL);

    mFlashSwfFile = hx::getFirstOptionString(parser, "FlashSwfFile", "");
    mRemainingCommands.erase("FlashSwfFile");
    mFlashDllPath = hx::getFirstOptionString(parser, "FlashDllPath", "");
    mRemainingCommands.erase("FlashDllPath");

    mLogArguments = hx::FullLog::getStartArgument(parser);
    mRemainingCommands.erase("enableLog");
    mRemainingCommands.erase("sessionLogPath");
    mRemainingCommands.erase("suppressAssert");
}

void VornaStartModeConfig::init(tavolux::VornaStartMode mode)
{
    if (hx::commandLineInterface* parser = hx::commandLineInterface::globalInstance()) {
        init(*parser, mode);
        return;
    }
    // No command line was given to the process: read an empty one.
    hx::commandLineInterface empty(std::vector<std::string> {});
    init(empty, mode);
}

void VornaStartModeConfig::init(hx::threading::ProcessOptions const& options)
{
    mStartMode = tavolux::AsRunAs;
    copyProcessOptions(options);
}

void VornaStartModeConfig::copyProcessOptions(hx::threading::ProcessOptions const& options)
{
    *getProcessOptions() = options;
}

hx::threading::ProcessOptions* VornaStartModeConfig::getProcessOptions()
{
    if (!mProcessOptions)
        mProcessOptions
            = std::make_unique<hx::threading::ProcessOptions>(service::remote_process::defaultProcessOptions());
    return mProcessOptions.get();
}

hx::ErrorID VornaStartModeConfig::initProcessOptions(std::string const& encoded)
{
    std::string xml = hx::decrypt(encoded);
    std::replace(xml.begin(), xml.end(), cQuoteStandIn, '"');
    hx::threading::ProcessOptions read(service::remote_process::defaultProcessOptions());
    hx::ErrorID const error = processOptionsFromString(xml, read);
    if (error != hx::NoError) {
        HX_LOG(LogError) << "the run-as argument does not read: " << error << std::endl;
        return error;
    }
    *getProcessOptions() = read;
    return hx::NoError;
}

std::string VornaStartModeConfig::processOptionsAsBase64String()
{
    hx::threading::ProcessOptions options(*getProcessOptions());
    // Anybody may read a command line; the password reaches the child through a pipe.
    options.mPassword.clear();
    std::string xml = processOptionsAsString(options);
    std::replace(xml.begin(), xml.end(), '"', cQuoteStandIn);
    return hx::addApostrophes(hx::encrypt(xml, cStartOptionsSeed));
}

tavolux::PrivilegeOfProcess VornaStartModeConfig::currentPrivileges()
{
    if (hx::basic_service::IsAtLeastWinNT_Vista() && hx::threading::isElevated() && hx::threading::isRunningAsService())
        return tavolux::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE;
    return tavolux::STARTED_BY_USER_AS_INTERACTIVE;
}

std::string VornaStartModeConfig::getApplicationName() const
{
    return mCompanyName + "." + mProductName;
}

std::string VornaStartModeConfig::getAsCmdLine_Excluding(int32_t segments, std::vector<std::string> const& excluded)
{
    std::ostringstream line;
    line << " --" << tavolux::START_MODE << " " << mStartMode << " ";
    if (mStartMode & tavolux::AsRunAs)
        line << processOptionsAsBase64String();
    line << " --" << tavolux::USAGE_MODE << " " << mUsageMode;
    if (!mUpdateInfo.empty())
        line << " --" << tavolux::UDPATE_INFO_URL << " " << quotedOption(mUpdateInfo) << " ";
    line << " --" << tavolux::PRODUCT_ID << " " << quotedOption(mCompanyName) << " " << quotedOption(mProductName);
    if (!(segments & NoFlashPaths)) {
        if (!mFlashDllPath.empty())
            line << " --FlashDllPath " << quotedOption(mFlashDllPath);
        if (!mFlashSwfFile.empty())
            line << " --FlashSwfFile " << quotedOption(mFlashSwfFile);
    }
    if (!(segments & NoStartPrivilege))
        line << " --startPrivilege " << mPrivilege;
    if (mConsole != 0)
        line << " --showConsole " << mConsole;
    if (!mLogArguments.empty())
        line << " " << mLogArguments;

    hx::commandLineInterface::CommandList remaining = mRemainingCommands;
    if (segments & NoBuiltInCommands)
        for (char const* builtIn : { "I", "H", "V", "echo" })
            remaining.erase(builtIn);
    for (std::string const& name : excluded)
        remaining.erase(name);
    if (!(segments & NoRemainingCommands))
        line << remaining.getAsCmdLine();
    return line.str();
}

std::string VornaStartModeConfig::getAsCmdLine()
{
    return getAsCmdLine_Excluding(AllSegments, {});
}

std::string processOptionsAsString(hx::threading::ProcessOptions const& options)
{
    std::string text;
    sl::asUrpXml(service::remote_process::ProcessOptions(options))->mXmlPart.peek(text);
    return text;
}

hx::ErrorID processOptionsFromString(std::string const& xml, hx::threading::ProcessOptions& options)
{
    // The message reader fills what it finds; a record with a value missing is refused here, so
    // no half-read options start a process.
    xml::Document document;
    if (document.parse(xml.c_str(), xml.size()) != 0)
        return hx::hx_WrongParameter;
    xml::Node const top = document.locate("Msg/Val");
    if (top.empty() || std::string(top.attribute("type").defValue("")) != "ProcessOptions" || !top.next("Val").empty())
        return hx::hx_WrongParameter;
    int values = 0;
    for (xml::Node value = top.child("Val"); !value.empty(); value = value.next("Val"))
        ++values;
    if (values != cRecordValues)
        return hx::hx_WrongParameter;

    sl::XmlMessage message;
    message.Initialize(xml.c_str(), hx::mem::MemoryAtomList());
    if (message.GetReadError() != hx::NoError)
        return hx::hx_WrongParameter;
    service::remote_process::ProcessOptions record;
    record.deserialize(message);
    if (message.GetReadError() != hx::NoError)
        return hx::hx_WrongParameter;
    options = record.mOptions;
    return hx::NoError;
}

} // namespace vorna
