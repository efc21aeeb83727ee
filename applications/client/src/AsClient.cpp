#include "AsClient.h"

#include "startup/Templates/StartupStrategies.h"

namespace application::controller {

namespace {

ClientStartupStrategy const cClientRow({ &AsClient::implements, &AsClient::create });

} // namespace

tavolux::VornaStartMode AsClient::implements()
{
    return tavolux::AsClient;
}

SmartPtr<IStartupTemplate> AsClient::create()
{
    return SmartPtr<IStartupTemplate>(new AsClient());
}

void AsClient::onAppPreInit(hx::ErrorID, SmartPtr<StartupModel> const& model, OnResult const& callback)
{
    checkThread("AsClient::onAppPreInit");
    mModel = model;
    postResult(hx::hx_NotSupportedFeature, callback);
}

} // namespace application::controller
