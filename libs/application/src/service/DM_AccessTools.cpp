#include "service/DM_AccessTools.h"

#include "service/DO_Repository.h"

#include "domainmodel/DistributedDO.h"
#include "domainmodel/computer/PeriodicUpdater.h"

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

SmartPtr<dm::PeriodicUpdater> DM_AccessTools::instanceOfPeriodicUpdaterWithCurrentProperties()
{
    return mRepository ? mRepository->instanceOfPeriodicUpdaterWithCurrentProperties() : nullptr;
}

} // namespace application
