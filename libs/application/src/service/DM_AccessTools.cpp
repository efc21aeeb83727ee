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

} // namespace application
