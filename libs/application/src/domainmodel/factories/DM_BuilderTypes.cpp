// The table of every domain-object type, each registered with the repository that keeps it.
#include "domainmodel/factories/DM_Builder.h"

#include "domainmodel/LocalWindowsSessionResource.h"
#include "domainmodel/LogEventService.h"
#include "domainmodel/ProductRole.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/authentication/AssignedComputers.h"
#include "domainmodel/authentication/AuthenticationImpl.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/ComputerIODevicesImpl.h"
#include "domainmodel/computer/InstallRemoteHostService.h"
#include "domainmodel/computer/LocalComputerImpl.h"
#include "domainmodel/computer/ObserveUsersSFTP_AsLongAsInSession.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/computer/PeriodicUpdaterForRemoteHost.h"
#include "domainmodel/computer/ResourceOfShowingUser.h"
#include "domainmodel/computer/SwitchProductGeneration.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "domainmodel/inquiry/CreateAndAddInquiryBySupporterService.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesAndArchiveUpdaterService.h"
#include "domainmodel/inquiry/InquiriesDearchiveService.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/InquiriesRefreshService.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/log/ChatToFileService.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/log/RecorderEntity.h"
#include "domainmodel/online/impl/DesiredConnectionImpl.h"
#include "domainmodel/session/AccessControlService.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/session/ChatRecordOnServer.h"
#include "domainmodel/session/CurrentPosting.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "service/DO_Repository.h"
#include "service/ServerDO_Repository.h"

namespace application::dm {

void DM_Builder::addDefaultTypes(application::service::DO_Repository* objects)
{
    using application::service::DomainObjectCreator;
    DomainObjectCreator& local = objects->localRepo()->creator();
    // An isolated facade has neither; their types stay unknown to the process.
    DomainObjectCreator* distributed
        = objects->distributedDO_Repo() ? &objects->distributedDO_Repo()->creator() : nullptr;
    DomainObjectCreator* server = objects->serverDO_Repo() ? &objects->serverDO_Repo()->creator() : nullptr;

    local.registerType<AuthenticationImpl>();
    local.registerType<DesiredConnectionImpl>();
    if (distributed)
        distributed->registerType<SessionImpl>();
    if (server)
        server->registerType<SessionName>();
    if (distributed)
        distributed->registerType<LoggedOnUser>();
    if (distributed)
        distributed->registerType<ConsoleUser>();
    if (distributed)
        distributed->registerType<Supporter>();
    if (distributed)
        distributed->registerType<WindowsSessionResourceImpl>();
    local.registerType<ResourceOfShowingUser>();
    if (server)
        server->registerType<Computer>();
    local.registerType<LocalComputerImpl>();
    local.registerType<PeriodicUpdaterForRemoteHost>();
    local.registerType<Configuration_w_Qt>();
    if (distributed)
        distributed->registerType<Taxameter>();
    local.registerType<ComputerIODevicesImpl>();
    local.registerType<ObserveUsersSFTP_AsLongAsInSession>();
    local.registerType<LocalWindowsSessionResource>();
    local.registerType<ChatImpl>();
    if (server)
        server->registerType<InquiriesImpl>();
    if (server)
        server->registerType<ChatRecordOnServer>();
    if (server)
        server->registerType<CurrentPosting>();
    if (server)
        server->registerType<AssignedComputers>();
    if (server)
        server->registerType<CompanyAccount>();
    if (server)
        server->registerType<CompanyAccountName>();
    local.registerType<LogEventService>();
    local.registerType<ChatToFileService>();
    local.registerType<ProductRole>();
    local.registerType<ProductVersion>();
    local.registerType<PeriodicUpdater>();
    local.registerType<SwitchProductGeneration>();
    local.registerType<LogEventToChatService>();
    local.registerType<InstallRemoteHostService>();
    local.registerType<RecorderEntity>();
    local.registerType<AccessControlService>();
    local.registerType<InquiriesRdModelProjection>();
    local.registerType<InquiryRdModelProjectionActive>();
    local.registerType<InquiryRdModelProjectionArchive>();
    if (server)
        server->registerType<Inquiry>();
    local.registerType<KeepNotConfirmedInquiryAbstracts>();
    local.registerType<CreateAndAddInquiryBySupporterService>();
    if (server)
        server->registerType<InquiryDescription>();
    if (server)
        server->registerType<InquiriesArchive>();
    local.registerType<InquiriesAndArchiveUpdaterService>();
    local.registerType<InquiriesRefreshService>();
    local.registerType<InquiriesDearchiveService>();
    local.registerType<TaskList>();
    if (server)
        server->registerType<ComputerInquiries>();
    local.registerType<LocalComputerInquiryImpl>();
}

} // namespace application::dm
