#include "service/DM_AccessTools.h"

#include "service/DO_Repository.h"

#include "domainmodel/DistributedDO.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/user/SupporterConfig.h"

namespace application {

DM_AccessTools::DM_AccessTools(service::DO_Repository* repository)
    : mRepository(repository)
{
}

DM_AccessTools::~DM_AccessTools() = default;

::service::ServiceRepository* DM_AccessTools::services() const
{
    return mRepository->serviceRepo();
}

SmartPtr<dm::DomainObject> DM_AccessTools::localInstance(std::string const& type)
{
    return mRepository ? mRepository->localInstance(type) : nullptr;
}

SmartPtr<dm::DomainObject> DM_AccessTools::findLocalObject(std::string const& type) const
{
    return mRepository ? mRepository->findLocalObject(type) : nullptr;
}

SmartPtr<dm::DomainObject> DM_AccessTools::createDistributedObject(std::string const& type)
{
    return mRepository ? mRepository->createDistributedObject(type) : nullptr;
}

void DM_AccessTools::findDistributed(std::deque<dm::Identity> const& identities, OnList const& onDone)
{
    if (!mRepository) {
        onDone({});
        return;
    }
    mRepository->findDistributed(identities, onDone);
}

void DM_AccessTools::createInquiryRdModelProjection(
    dm::InquiryIdentity const& identity, OnFound const& onCreated, OnError const& onError)
{
    if (!mRepository) {
        if (onError)
            dm::DistributedDO::postFailure(onError, hx::sl_NotConnectedToServer);
        return;
    }
    mRepository->createInquiryRdModelProjection(identity, onCreated, onError);
}

void DM_AccessTools::createInquiryRdModelProjection(
    SmartPtr<dm::Inquiry> const& inquiry, OnFound const& onCreated, OnError const& onError)
{
    if (!refusedWithoutRepository(onError))
        mRepository->createInquiryRdModelProjection(inquiry, onCreated, onError);
}

void DM_AccessTools::createInquiryRdModelProjection(
    SmartPtr<dm::InquiryArchived> const& archived, OnFound const& onCreated, OnError const& onError)
{
    if (!refusedWithoutRepository(onError))
        mRepository->createInquiryRdModelProjection(archived, onCreated, onError);
}

void DM_AccessTools::recreateInquiryFromArchive(SmartPtr<dm::InquiryArchived> const& archived,
    SmartPtr<dm::Inquiries> const& list, OnFound const& onCreated, OnError const& onError)
{
    if (!refusedWithoutRepository(onError))
        mRepository->recreateInquiryFromArchive(archived, list, onCreated, onError);
}

SmartPtr<dm::PeriodicUpdater> DM_AccessTools::instanceOfPeriodicUpdaterWithCurrentProperties()
{
    return mRepository ? mRepository->instanceOfPeriodicUpdaterWithCurrentProperties() : nullptr;
}

void DM_AccessTools::findOnServer(dm::Identity const& identity, OnFound const& onFound, OnError const& onError)
{
    if (!mRepository) {
        if (onError)
            dm::DistributedDO::postFailure(onError, hx::sl_NotConnectedToServer);
        return;
    }
    mRepository->findOnServer(identity, onFound, onError);
}

void DM_AccessTools::createOrFindCompanyAccountForLocalAdmin(
    dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError)
{
    if (!mRepository) {
        if (onError)
            dm::DistributedDO::postFailure(onError, hx::sl_NotConnectedToServer);
        return;
    }
    mRepository->createOrFindCompanyAccountForLocalAdmin(identity, onFound, onError);
}

void DM_AccessTools::createOrFindCompanyAccountForTeamAdmin(SmartPtr<::service::CompanyProperties> const& properties,
    dm::CompanyAccountIdentity const& identity, OnFound const& onFound, OnError const& onError)
{
    if (!mRepository) {
        if (onError)
            dm::DistributedDO::postFailure(onError, hx::sl_NotConnectedToServer);
        return;
    }
    mRepository->createOrFindCompanyAccountForTeamAdmin(properties, identity, onFound, onError);
}

SmartPtr<dm::SupporterConfig> DM_AccessTools::createSupporterConfig(
    SmartPtr<::service::SupporterDescriptionValue> const& description, dm::Supporter const& supporter)
{
    return mRepository ? mRepository->createSupporterConfig(description, supporter) : nullptr;
}

bool DM_AccessTools::refusedWithoutRepository(OnError const& onError) const
{
    if (mRepository)
        return false;
    if (onError)
        dm::DistributedDO::postFailure(onError, hx::sl_NotConnectedToServer);
    return true;
}

void DM_AccessTools::findComputerInquiriesOf(
    dm::Identity const& computer, OnFound const& onFound, OnError const& onError)
{
    if (!refusedWithoutRepository(onError))
        mRepository->findComputerInquiriesOf(computer, onFound, onError);
}

void DM_AccessTools::createOrFindComputer(OnFound const& onFound, OnError const& onError)
{
    if (!refusedWithoutRepository(onError))
        mRepository->createOrFindComputer(onFound, onError);
}

void DM_AccessTools::createSessionOf(SmartPtr<dm::RemoteAccessConfigurationValue> const& configuration,
    SmartPtr<dm::Inquiry> const& inquiry, SmartPtr<dm::Supporter> const& supporter, OnFound const& onCreated,
    OnError const& onError)
{
    if (!refusedWithoutRepository(onError))
        mRepository->createSessionOf(configuration, inquiry, supporter, onCreated, onError);
}

void DM_AccessTools::findSessionOf(SmartPtr<dm::Inquiry> const& inquiry, OnFound const& onFound, OnError const& onError)
{
    if (!refusedWithoutRepository(onError))
        mRepository->findSessionOf(inquiry, onFound, onError);
}

void DM_AccessTools::destroySessionAt(
    dm::SessionIdentity const& session, dm::DO_Shortcuts::OnDone const& onDone, OnError const& onError)
{
    if (!refusedWithoutRepository(onError))
        mRepository->destroySessionAt(session, onDone, onError);
}

void DM_AccessTools::findChat(dm::Identity const& identity, OnFound const& onFound, OnError const& onError)
{
    if (!refusedWithoutRepository(onError))
        mRepository->findChat(identity, onFound, onError);
}

void DM_AccessTools::destroyInquiry(
    SmartPtr<dm::Inquiry> const& inquiry, dm::DO_Shortcuts::OnDone const& onDone, OnError const& onError)
{
    if (!refusedWithoutRepository(onError))
        mRepository->destroyInquiry(inquiry, onDone, onError);
}

} // namespace application
