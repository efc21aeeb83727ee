#include "RootService.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/impl/private/RootServiceCalls.h"
#include "process/ExecuteServiceImpl.h"
#include "process/IPC_ServiceServer.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "vorna/VornaStartModeConfig.h"

#include "FullLog.h"
#include "command_line/commandLineInterface.h"

#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace application::controller::RootService {

hx::ErrorID start(
    ::service::ServiceRepository& services, application::service::DO_Repository& objects, hx::ErrorID rightToLife)
{
    if (::geteuid() != 0) {
        HX_LOG(LogError) << "the root service runs as root only, not as user " << ::geteuid() << std::endl;
        // The person who started it reads why, not only the result's name that main prints.
        std::cerr << "tvx_client: the root service runs as root only, not as user " << ::geteuid()
                  << "; its system unit rezevi-zara.service starts it so." << std::endl;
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
    // The root objects may have made the execute service before the server exists.
    auto* const execute
        = dynamic_cast<::service::ExecuteServiceImpl*>(services.instance<::service::ExecuteService>().get());
    if (!execute) {
        HX_LOG(LogError) << "the root service has no execute service to serve" << std::endl;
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
    execute->offerRootRightsCalls(*server);
    HX_LOG(LogProfile) << "the root service listens" << std::endl;
    return hx::NoError;
}

bool startsRootService(hx::commandLineInterface& commandLine)
{
    vorna::VornaStartModeConfig config;
    config.init(commandLine, vorna::cNoStartMode);
    return config.mPrivilege == tavolux::STARTED_AS_SERVICE;
}

} // namespace application::controller::RootService
