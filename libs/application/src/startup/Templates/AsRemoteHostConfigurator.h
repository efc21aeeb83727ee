// application::controller::AsRemoteHostConfigurator: the start template of the rezevi-zara
// configurator, which applies the remote host's settings from the command line without a user
// interface. This build does not have the configurator yet: its first step reports
// hx_NotSupportedFeature, so the program ends at once with that error.
//
// Main thread, as every template.
#pragma once

#include "startup/Templates/StartupTemplateBase.h"

#include "StartVocabulary.h"

namespace application::controller {

class AsRemoteHostConfigurator : public StartupTemplateBase {
public:
    static tavolux::VornaStartMode implements();
    static SmartPtr<IStartupTemplate> create();

    void onAppPreInit(hx::ErrorID error, SmartPtr<StartupModel> const& model, OnResult const& callback) override;
};

} // namespace application::controller
