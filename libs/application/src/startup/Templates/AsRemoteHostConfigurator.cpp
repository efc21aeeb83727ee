#include "startup/Templates/AsRemoteHostConfigurator.h"

namespace application::controller {

tavolux::VornaStartMode AsRemoteHostConfigurator::implements()
{
    return tavolux::AsRemoteHostConfigurator;
}

SmartPtr<IStartupTemplate> AsRemoteHostConfigurator::create()
{
    return SmartPtr<IStartupTemplate>(new AsRemoteHostConfigurator());
}

void AsRemoteHostConfigurator::onAppPreInit(hx::ErrorID, SmartPtr<StartupModel> const& model, OnResult const& callback)
{
    checkThread("AsRemoteHostConfigurator::onAppPreInit");
    mModel = model;
    postResult(hx::hx_NotSupportedFeature, callback);
}

} // namespace application::controller
