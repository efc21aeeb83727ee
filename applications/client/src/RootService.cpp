#include "RootService.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/impl/private/RootServiceCalls.h"
#include "process/ExecuteService.h"
#include "process/IPC_ServiceServer.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "startup/Controller/StartupModel.h"
#include "vorna/VornaStartModeConfig.h"

#include "FullLog.h"
#include "command_line/commandLineInterface.h"

#include <algorithm>
#include <unistd.h>

namespace application::controller::RootService {

hx::ErrorID start(
    ::service::ServiceRepository& services, application::service::DO_Repository& objects, hx::ErrorID rightToLife)
{
    if (::geteuid() != 0) {
        HX_LOG(LogError) << "the root service runs as root only, not as user " << ::geteuid() << std::endl;
        return hx::sl_InsufficientRights;
    }
    // A second start must not take the socket of the service that runs.
    if (rightToLife != hx::NoError)
        return hx::NoError;
    SmartPtr<dm::Configuration> const settings = objects.findLocal<dm::Configuration>();
    if (!settings) {
        HX_LOG(LogError) << "the root service found no configuration to serve" << std::endl;
        return hx::hx_CouldNotStartService;
    }
    // The execute service offers its calls when it is made; one made before the server has not.
    std::vector<std::string> const made = services.instanceNames();
    if (std::find(made.begin(), made.end(), ::service::ExecuteService::cServiceName) != made.end()) {
        HX_LOG(LogError) << "the root service came too late for the execute service's calls" << std::endl;
        return hx::hx_CouldNotStartService;
    }
    std::vector<std::string> const known = services.creatorNames();
    if (std::find(known.begin(), known.end(), ::service::IPC_ServiceServer::cServiceName) == known.end())
        services.registerType<::service::IPC_ServiceServer>();
    SmartPtr<::service::IPC_ServiceServer> const server = services.instance<::service::IPC_ServiceServer>();
    if (!server || !server->isListening()) {
        HX_LOG(LogError) << "the root service could not listen on its socket" << std::endl;
        return hx::hx_CouldNotStartService;
    }
    dm::RootServiceCalls::serve(*server, settings);
    // Made now, it finds the server and offers its root-rights calls there.
    services.instance<::service::ExecuteService>();
    HX_LOG(LogProfile) << "the root service listens" << std::endl;
    return hx::NoError;
}

bool startsRootService(std::string const& commandLine)
{
    hx::commandLineInterface parser(StartupModel::getDefaultCommandLine(commandLine.c_str()), nullptr, true);
    vorna::VornaStartModeConfig config;
    config.init(parser, vorna::cNoStartMode);
    return config.mPrivilege == tavolux::STARTED_AS_SERVICE;
}

} // namespace application::controller::RootService
