// application::controller::AsClient: the start template of the interactive client, in both roles,
// and of every start mode that no other template serves (a start without a "StartMode" option
// among them). It lives with the program, which builds the user interface; its registry row is
// put in front of the library's rows while the program loads (StartupStrategies.h).
//
// This build does not have the interactive client yet: its first step reports
// hx_NotSupportedFeature, so the program ends at once with that error.
//
// Main thread, as every template.
#pragma once

#include "startup/Templates/StartupTemplateBase.h"

#include "StartVocabulary.h"

namespace application::controller {

class AsClient : public StartupTemplateBase {
public:
    static tavolux::VornaStartMode implements();
    static SmartPtr<IStartupTemplate> create();

    void onAppPreInit(hx::ErrorID error, SmartPtr<StartupModel> const& model, OnResult const& callback) override;
};

} // namespace application::controller
