// application::controller::StartupModel: what the program knows about its own start. It holds the
// parser of the command line, the start mode given by main (cNoStartMode: the command line decides)
// and, from the first lazyInit on, the start configuration read from the command line and the
// start template that serves its start mode. The templates read their options through it.
//
// Shared: main holds it, the controller keeps it from start on, every template from its first step
// on. Used on the main thread only (checked in debug builds); not locked.
#pragma once

#include "StartVocabulary.h"
#include "command_line/commandLineInterface.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"
#include "startup/Templates/IStartupTemplate.h"
#include "vorna/VornaStartModeConfig.h"

#include <memory>
#include <string>
#include <vector>

namespace application::controller {

class StartupModel : public hx::smart_ptr::Obj, public hx::delegate::CallBack {
public:
    // The command line of a start without arguments: read the options from that file, which the
    // parser looks for in the working folder.
    static std::string const cDefaultCommandLine;

    StartupModel(char const* commandLine, tavolux::VornaStartMode startMode);
    ~StartupModel() override;

    // A new parser for the command line (or the default one) and the start mode.
    void init(char const* commandLine, tavolux::VornaStartMode startMode);
    // The command line without blanks at either end; cDefaultCommandLine when nothing is left.
    static std::string getDefaultCommandLine(char const* commandLine);
    // Reads the start configuration and creates the template of its start mode; later calls do
    // nothing. Every reader of the configuration or the template calls it first.
    void lazyInit();

    // Holders of the plain pointer keep the model alive: the parser ends with it.
    std::unique_ptr<hx::commandLineInterface> mCommandLine;
    SmartPtr<vorna::VornaStartModeConfig> mStartModeConfig;
    SmartPtr<IStartupTemplate> mStartupTemplate;
    tavolux::VornaStartMode mStartMode = vorna::cNoStartMode;

private:
    hx::SingleThreadPolicy mThread;
};

// The command line of a start from its arguments (the program's name not among them), as one text
// the parser splits back into the same words: each argument followed by one blank, and one that
// the parser would split or drop (blanks, separators, comment marks, nothing at all) enclosed in
// double quotes. An argument that holds a double quote is taken as its writer quoted it.
std::string joinArguments(std::vector<std::string> const& arguments);

} // namespace application::controller
