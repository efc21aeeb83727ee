#include "startup/Templates/AsRemoteHostConfigurator.h"

#include "startup/Templates/ConfiguratorOptions.h"
#include "startup/Templates/ConfiguratorPasswords.h"

#include "FullLog.h"
#include "QtMessageLog.h"
#include "UiTools.h"
#include "UiToolsLinks.h"
#include "command_line/DelayedStart.h"
#include "command_line/commandLineInterface.h"
#include "command_line/commandLineOptions.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/DomainEnums.h"
#include "domainmodel/ProductRole.h"
#include "domainmodel/UrlValues.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "domainmodel/online/DesiredConnection.h"
#include "ftp/SFTP_ServerService.h"
#include "process/ExecuteService.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"

#include <QCoreApplication>
#include <QString>

#include <iostream>
#include <sstream>

namespace application::controller {

tavolux::VornaStartMode AsRemoteHostConfigurator::implements()
{
    return tavolux::AsRemoteHostConfigurator;
}

SmartPtr<IStartupTemplate> AsRemoteHostConfigurator::create()
{
    return SmartPtr<IStartupTemplate>(new AsRemoteHostConfigurator());
}

AsRemoteHostConfigurator::AsRemoteHostConfigurator() = default;

AsRemoteHostConfigurator::~AsRemoteHostConfigurator() = default;

void AsRemoteHostConfigurator::onAppPreInit(
    hx::ErrorID error, SmartPtr<StartupModel> const& model, OnResult const& callback)
{
    checkThread("AsRemoteHostConfigurator::onAppPreInit");
    hx::DelayedStart const waitPoint(0);
    mModel = model;
    postResult(error, callback);
}

void AsRemoteHostConfigurator::onAppInit(hx::ErrorID, OnResult const& callback)
{
    checkThread("AsRemoteHostConfigurator::onAppInit");
    setupQt();
    hx::ErrorID const built = createDomainModelForRH_Configuration();
    if (built != hx::NoError) {
        HX_LOG(LogError) << "got an error (" << built << ") , leave application ... " << std::endl;
        callback(built);
        return;
    }
    callback(hx::NoError);
}

void AsRemoteHostConfigurator::onAppRun(hx::ErrorID error, OnResult const& callback)
{
    checkThread("AsRemoteHostConfigurator::onAppRun");
    std::string refusal = ConfiguratorOptions::unusable(commandLine(), hx::commandLineInterface::globalInstance());
    hx::ErrorID refused = refusal.empty() ? hx::NoError : hx::hx_WrongParameter;
    ConfiguratorPasswords passwords;
    if (refused == hx::NoError)
        refused = ConfiguratorPasswords::read(commandLine(), std::cin, &passwords, &refusal);
    if (refused == hx::NoError && locksEveryoneOut(*configuration(), commandLine(), passwords)) {
        refusal = std::string("'--") + tavolux::cEnablePasswordForSettingsDialog + "' needs a settings password ('--"
            + tavolux::cSettingsDialogPassword + "') while none is set: nothing is set";
        HX_LOG(LogError) << refusal << std::endl;
        refused = hx::hx_WrongParameter;
    }
    if (refused != hx::NoError) {
        tellCaller(refusal);
        callback(refused);
        return;
    }
    applySettingsOptions(*configuration(), commandLine(), passwords);
    hx::ErrorID registered = hx::NoError;
    if (hx::hasOptionString(commandLine(), cRegisterAtCompanyAccount))
        registered = registerAtCompanyAccount(option(cRegisterAtCompanyAccount));
    if (hx::hasOptionString(commandLine(), cRemoveRemoteProcDll))
        serviceRepository()->instance<::service::ExecuteService>()->disableExecutePossibilites();
    postResult(error, callback);
    if (error != hx::NoError)
        callback(error);
    else
        callback(registered == hx::NoError ? hx::hx_Quit : registered);
}

void AsRemoteHostConfigurator::tellCaller(std::string const& line)
{
    std::cerr << "tvx_client: " << line << std::endl;
}

void AsRemoteHostConfigurator::onAppExit(hx::ErrorID, OnResult const& callback)
{
    checkThread("AsRemoteHostConfigurator::onAppExit");
    if (!mBuilder) {
        StartupTemplateBase::onAppExit(hx::NoError, callback);
        return;
    }
    SmartPtr<AsRemoteHostConfigurator> const self(this);
    mBuilder->demolish(
        [self, callback](hx::ErrorID demolished) { self->onReadyForContinueDeletion(demolished, callback); });
}

void AsRemoteHostConfigurator::onReadyForContinueDeletion(hx::ErrorID error, OnResult const& callback)
{
    checkThread("AsRemoteHostConfigurator::onReadyForContinueDeletion");
    mBuilder.reset();
    StartupTemplateBase::onAppExit(error, callback);
}

// Requested with no password stored, no entry ever matches: the tray and the root service would
// refuse every change, switching it off included.
bool AsRemoteHostConfigurator::locksEveryoneOut(
    dm::Configuration& configuration, hx::commandLineInterface& commandLine, ConfiguratorPasswords const& passwords)
{
    return hx::hasOption(commandLine, tavolux::cEnablePasswordForSettingsDialog)
        && !(passwords.settingsDialog && !passwords.settingsDialog->empty())
        && !configuration.passwordForSettingsDialogRequested();
}

void AsRemoteHostConfigurator::applySettingsOptions(
    dm::Configuration& configuration, hx::commandLineInterface& commandLine, ConfiguratorPasswords const& passwords)
{
    std::string const gateway = hx::getFirstOptionString(commandLine, tavolux::GATEWAY_SERVER, "");
    configuration.selectWorkingServer(dm::Url_w_SSH_Auth(tools::getGatewayAdress(gateway)));
    if (hx::hasOption(commandLine, tavolux::cEnablePasswordForSettingsDialog))
        configuration.setEnablePasswordForSettingsDialog(true);
    else if (hx::hasOption(commandLine, tavolux::cDisablePasswordForSettingsDialog))
        configuration.setEnablePasswordForSettingsDialog(false);
    if (passwords.settingsDialog)
        configuration.setSettingsAccessPassword(*passwords.settingsDialog);
    if (hx::hasOptionString(commandLine, cPreferedCompanyAccount))
        configuration.setPreferedCompanyAccount(hx::getFirstOptionString(commandLine, cPreferedCompanyAccount, ""));
    if (passwords.access)
        configuration.setComputerAccessPassword(*passwords.access);
}

void AsRemoteHostConfigurator::setupQt()
{
    qInstallMessageHandler(&hx::logQtMessage);
    QCoreApplication::setOrganizationName(QString::fromStdString(tavolux::DefaultCompanyName));
    QCoreApplication::setOrganizationDomain(QString::fromStdString(tavolux::DefaultProductName));
    QCoreApplication::setApplicationName("tavolux client");
}

hx::ErrorID AsRemoteHostConfigurator::createDomainModelForRH_Configuration()
{
    mBuilder = std::make_unique<dm::DM_Builder>();
    hx::ErrorID const built = mBuilder->build(nullptr, tavolux::UNDEFINED_PRIVILEGE_MODE);
    // The configurator serves no files: no SFTP server child, no host key of its own.
    mBuilder->mServiceRepository->withoutType(::service::SFTP_ServerService::cServiceName);
    createAndConfigureRootObjectsForRH_Configuration();
    return built;
}

void AsRemoteHostConfigurator::createAndConfigureRootObjectsForRH_Configuration()
{
    service::DO_Repository* const objects = getDO_Repository();
    objects->localRepo()->add(objects->createLocalSingleton<dm::ProductRole>(
        vorna::remoteHostSetup, tavolux::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE));
    SmartPtr<dm::Configuration_w_Qt> const settings = objects->createLocalSingleton<dm::Configuration_w_Qt>(
        &commandLine(), dm::UserStorage::create(dm::cStorageIni), dm::GlobalStorage::create(dm::cStorageIni));
    objects->localRepo()->add(settings);
    settings->setDesiredOnlineState(dm::ONLINE);
    objects->instance<dm::DesiredConnection>();
    objects->instance<dm::LocalComputer>();
}

hx::ErrorID AsRemoteHostConfigurator::registerAtCompanyAccount(std::string const& value)
{
    std::string id = value;
    if (!tools::extractRawCompanyID(&id)) {
        dumpResultOfAddingComputer(hx::vorna_InvalidParameter, dm::CompanyAccountNameIdentity());
        return hx::vorna_InvalidParameter;
    }
    dm::CompanyAccountNameIdentity const name(id);
    hx::ErrorID const result = addMyselfToRemoteHostListOfSupporter(name);
    configuration()->setPreferedCompanyAccount(id);
    dumpResultOfAddingComputer(result, name);
    return result;
}

hx::ErrorID AsRemoteHostConfigurator::addMyselfToRemoteHostListOfSupporter(dm::CompanyAccountNameIdentity const& name)
{
    RegistrationLimits const limits;
    hx::ErrorID const online = awaitOnlineState(getDO_Repository(), serviceRepository(), limits.onlineMs);
    if (online != hx::NoError)
        return online;
    return addMyselfToRemoteHostListOfSupporter(name, getDO_Repository(), serviceRepository(), limits);
}

void AsRemoteHostConfigurator::dumpResultOfAddingComputer(
    hx::ErrorID result, dm::CompanyAccountNameIdentity const& name)
{
    SmartPtr<dm::Computer> const computer = getDO_Repository()->instance<dm::LocalComputer>()->computer();
    std::string const line = resultLine(result, name, computer ? computer->getIdentity() : std::string());
    HX_LOG(LogProfile) << line << std::endl;
    if (result != hx::NoError)
        tellCaller(line + credentialsHint(result));
}

std::string AsRemoteHostConfigurator::credentialsHint(hx::ErrorID result)
{
    if (result != hx::sl_WrongSSHTunnelCredentials && result != hx::sl_ServerCertificateCorrupted)
        return {};
    return " (the gateway's key files that the machine's settings name, gatewayClientKeyFile and "
           "gatewayHostKeyFile, were refused or do not fit: the log says why)";
}

std::string AsRemoteHostConfigurator::resultLine(
    hx::ErrorID result, dm::CompanyAccountNameIdentity const& name, std::string const& computer)
{
    std::ostringstream line;
    if (result != hx::NoError)
        line << "failed to add this computer to the remote hosts of '" << name << "' due to: " << result;
    else
        line << "added '" << computer << "' sucessfully to the remote hosts of '" << name << "'";
    return line.str();
}

hx::commandLineInterface& AsRemoteHostConfigurator::commandLine() const
{
    return *mModel->mCommandLine;
}

SmartPtr<dm::Configuration> AsRemoteHostConfigurator::configuration() const
{
    return getDO_Repository()->instance<dm::Configuration>();
}

std::string AsRemoteHostConfigurator::option(char const* name) const
{
    return hx::getFirstOptionString(commandLine(), name, "");
}

::service::ServiceRepository* AsRemoteHostConfigurator::serviceRepository() const
{
    return mBuilder->mServiceRepository;
}

service::DO_Repository* AsRemoteHostConfigurator::getDO_Repository() const
{
    return mBuilder->mObjectRepository;
}

} // namespace application::controller
