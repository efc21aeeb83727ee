#include "service/DM_AccessTools.h"

#include "service/DO_Repository.h"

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
    return mRepository->localInstance(type);
}

SmartPtr<dm::DomainObject> DM_AccessTools::findLocalObject(std::string const& type) const
{
    return mRepository->findLocalObject(type);
}

SmartPtr<dm::DomainObject> DM_AccessTools::createDistributedObject(std::string const& type)
{
    return mRepository->createDistributedObject(type);
}

void DM_AccessTools::findDistributed(std::deque<dm::Identity> const& identities, OnList const& onDone)
{
    mRepository->findDistributed(identities, onDone);
}

} // namespace application
