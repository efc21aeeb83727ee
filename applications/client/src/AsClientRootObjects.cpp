// The client's domain model and the root objects every later part of the program expects to find
// in its repositories: product role, configuration, desired connection, local computer, periodic
// updater, product-generation switch, and the loopback and keep-alive services. The root service
// gets the role and the configuration only: its calls use no more, and it never reaches the server.
#include "AsClient.h"

#include "FullLog.h"
#include "UiToolsLinks.h"
#include "command_line/commandLineOptions.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/ProductRole.h"
#include "domainmodel/UrlValues.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/computer/PeriodicUpdaterForRemoteHost.h"
#include "domainmodel/computer/SwitchProductGeneration.h"
#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "domainmodel/online/DesiredConnection.h"
#include "echo/KeepAliveService.h"
#include "echo/LoopbackService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

namespace application::controller {

namespace {

constexpr char const* cDisplayNameOption = "displayName";

} // namespace

hx::ErrorID AsClient::createDomainModelForGuest()
{
    mBuilder = std::make_unique<dm::DM_Builder>();
    hx::ErrorID const built = mBuilder->build(nullptr, startPrivilege());
    if (built != hx::NoError)
        HX_LOG(LogError) << "build failed with: " << built << std::endl;
    createAndConfigureRootObjectsForGuest();
    return built;
}

void AsClient::createAndConfigureRootObjectsForGuest()
{
    tavolux::PrivilegeOfProcess const privilege = startPrivilege();
    service::DO_Repository* const objects = mBuilder->mObjectRepository;
    ::service::ServiceRepository* const services = mBuilder->mServiceRepository;

    vorna::COMPONENT_ROLE const role = tavolux::hasRemoteHostPrivilege(privilege) ? vorna::remoteHost : vorna::guest;
    SmartPtr<dm::ProductRole> const product = objects->createLocalSingleton<dm::ProductRole>(role, privilege);
    objects->localRepo()->add(product);

    SmartPtr<dm::Configuration> const configuration = objects->createLocalSingleton<dm::Configuration_w_Qt>(
        mModel->mCommandLine.get(), dm::UserStorage::create(privilege), dm::GlobalStorage::create(privilege));
    objects->localRepo()->add(configuration);
    // Whatever follows goes online, or talks to the server once it is.
    if (privilege == tavolux::STARTED_AS_SERVICE)
        return;

    if (product->role() == vorna::remoteHost) {
        std::string const typed = hx::getFirstOptionString(*mModel->mCommandLine, tavolux::GATEWAY_SERVER, "");
        configuration->selectWorkingServer(dm::Url_w_SSH_Auth(tools::getGatewayAdress(typed)));
    }
    configuration->setDesiredOnlineState(dm::ONLINE);
    trySetDisplayNameFromCmdLine(configuration);

    objects->instance<dm::DesiredConnection>();
    objects->instance<dm::LocalComputer>();

    if (product->role() == vorna::guest) {
        objects->instanceOfPeriodicUpdaterWithCurrentProperties();
    } else if (product->role() == vorna::remoteHost
        && dm::PeriodicUpdaterForRemoteHost::isPrivilegeSufficient(privilege)) {
        objects->localRepo()->add(objects->createLocalSingleton<dm::PeriodicUpdaterForRemoteHost>());
    }

    objects->instance<dm::SwitchProductGeneration>();
    services->instance<::service::LoopbackService>();
    services->instance<::service::KeepAliveService>()->enable(cKeepAlivePeriodMs);
}

void AsClient::trySetDisplayNameFromCmdLine(SmartPtr<dm::Configuration> const& configuration)
{
    if (hx::hasOptionString(*mModel->mCommandLine, cDisplayNameOption))
        configuration->setUserAlias(hx::getFirstOptionString(*mModel->mCommandLine, cDisplayNameOption, ""));
}

} // namespace application::controller
