// application::controller::AsRunAs: the start template of the run-as start. Such an instance of
// the program only starts the one process that the start configuration describes (the run-as
// argument of the "StartMode" option) and ends: its first step starts the process and reports
// hx_Quit, or the start's error, so the controller runs no further step but the exit step. The
// started process keeps running after the program has ended. No domain model, no user interface.
//
// Main thread, as every template.
#pragma once

#include "startup/Templates/StartupTemplateBase.h"

#include "StartVocabulary.h"
#include "threading/ProcessOptions.h"

namespace application::controller {

class AsRunAs : public StartupTemplateBase {
public:
    static tavolux::VornaStartMode implements();
    static SmartPtr<IStartupTemplate> create();

    // Starts the process; the incoming ErrorID is not used.
    void onAppPreInit(hx::ErrorID error, SmartPtr<StartupModel> const& model, OnResult const& callback) override;

    // Starts the process the options describe and does not wait for it: NoError when it runs,
    // hx_FileDoesNotExists (logged) when its program is no executable file, else the start's error.
    static hx::ErrorID startProcess(hx::threading::ProcessOptions const& options);
};

} // namespace application::controller
