// vorna::VornaStartModeConfig: the start configuration of one process of the component platform.
// It declares the platform's start options in a command-line parser, reads them into typed
// fields, keeps every parsed command it does not consume, and writes the whole configuration back
// as a command line so the program can start itself again with the same options. A run-as start
// also carries the options of the process to start, as one scrambled argument.
//
// The run-as argument never carries the account's password: the starter hands it to the child
// through a pipe (vorna/RunAsPassword.h). A password found in an argument of an older starter is
// still read.
//
// Reference counted; built and read by one thread at a time; no locks of its own (the parser
// guards itself).
#pragma once

#include "ErrorID.h"
#include "StartVocabulary.h"
#include "command_line/commandLineInterface.h"
#include "delegate/SmartPtr.h"
#include "threading/ProcessOptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorna {

// The start-mode value that means "no start mode".
inline constexpr auto cNoStartMode = static_cast<tavolux::VornaStartMode>(0x800000);

class VornaStartModeConfig : public hx::smart_ptr::Obj {
public:
    // Bit flags: parts left out of the rebuilt command line.
    enum CommandLineSegments : int32_t {
        AllSegments = 0,
        NoFlashPaths = 2,
        NoStartPrivilege = 4,
        NoRemainingCommands = 8,
        NoBuiltInCommands = 16,
    };
    enum UsageMode : int32_t {
        STANDARD = 0,
        USB = 1,
    };

    VornaStartModeConfig();
    ~VornaStartModeConfig() override;
    VornaStartModeConfig(VornaStartModeConfig const&) = delete;
    VornaStartModeConfig& operator=(VornaStartModeConfig const&) = delete;

    // Declares the options and reads the parsed command line; a mode other than cNoStartMode
    // replaces the start mode read.
    void init(hx::commandLineInterface& parser, tavolux::VornaStartMode mode);
    // The same on the process-wide parser (an empty command line while it is unset).
    void init(tavolux::VornaStartMode mode);
    // A run-as configuration: start mode AsRunAs and a copy of the options.
    void init(hx::threading::ProcessOptions const& options);
    // Copies the options in; the start mode stays.
    void copyProcessOptions(hx::threading::ProcessOptions const& options);
    // Made with the defaults on first call; never null.
    hx::threading::ProcessOptions* getProcessOptions();
    // Declares the options only (nothing when the parser knows them already).
    static void initCommandLine(hx::commandLineInterface& parser);
    // Decodes a run-as argument into the process options. An argument that does not read leaves
    // them unchanged and answers hx_WrongParameter.
    hx::ErrorID initProcessOptions(std::string const& encoded);
    // The process options, without the password, as one quoted command-line argument.
    std::string processOptionsAsBase64String();
    // The privilege assumed when none is given.
    static tavolux::PrivilegeOfProcess currentPrivileges();
    // Company name, "." and product name.
    std::string getApplicationName() const;
    std::string getAsCmdLine_Excluding(int32_t segments, std::vector<std::string> const& excluded);
    std::string getAsCmdLine();

    tavolux::VornaStartMode mStartMode = cNoStartMode;
    int32_t mUsageMode = STANDARD;
    // Passes the log options on to a child process.
    std::string mLogArguments;
    // Where the update description lies.
    std::string mUpdateInfo;
    std::string mCompanyName;
    std::string mProductName;
    std::string mFlashSwfFile;
    std::string mFlashDllPath;
    // 0: no console requested.
    int32_t mConsole = 0;
    // One of tavolux::PrivilegesOfProcess2String: a "startPrivilege" outside it is refused (logged)
    // and the start goes on as without the option.
    tavolux::PrivilegeOfProcess mPrivilege = tavolux::UNDEFINED_PRIVILEGE_MODE;
    hx::commandLineInterface::CommandList mRemainingCommands;

private:
    std::unique_ptr<hx::threading::ProcessOptions> mProcessOptions;
};

// The process options as the XML text of their record, as they are.
std::string processOptionsAsString(hx::threading::ProcessOptions const& options);
// Reads that XML text; hx_WrongParameter (and `options` unchanged) when it does not read.
hx::ErrorID processOptionsFromString(std::string const& xml, hx::threading::ProcessOptions& options);

} // namespace vorna
