#include "service/PeriodicUpdaterFactory.h"

#include "domainmodel/ProductRole.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "service/DO_Repository.h"

#include <sstream>

namespace application::service {

namespace {

// Above every minor, patch and build of the major version.
constexpr int32_t cOpenPart = 100000;

} // namespace

PeriodicUpdaterFactory::PeriodicUpdaterFactory(DO_Repository* repository)
    : mRepository(repository)
{
}

SmartPtr<dm::PeriodicUpdater> PeriodicUpdaterFactory::instance(
    vorna::VersionRange const& versions, vorna::COMPONENT_ROLE role)
{
    std::string const name = createObjName(versions, role);
    if (SmartPtr<dm::DomainObject> const cached = mRepository->localRepo()->find(name))
        return checkedCast<dm::PeriodicUpdater>(cached);
    SmartPtr<dm::PeriodicUpdater> const made
        = mRepository->createLocal_w_Name<dm::PeriodicUpdater>(name, versions, role);
    mRepository->localRepo()->add(made);
    return made;
}

SmartPtr<dm::PeriodicUpdater> PeriodicUpdaterFactory::instanceWithCurrentProperties()
{
    vorna::VersionInfo const& running = mRepository->instanceOfProductVersion()->fullVersion();
    vorna::VersionRange const versions { vorna::VersionInfo(running.part(0), cOpenPart, cOpenPart, cOpenPart),
        vorna::VersionInfo(running.part(0), running.part(1), running.part(2), running.part(3) + 1) };
    SmartPtr<dm::ProductRole> const productRole = mRepository->instance<dm::ProductRole>();
    vorna::COMPONENT_ROLE const role = productRole ? productRole->role() : vorna::roleUndefined;
    return instance(versions, vorna::setupRoleFromProductRole(role));
}

std::string PeriodicUpdaterFactory::createObjName(vorna::VersionRange const& versions, vorna::COMPONENT_ROLE role)
{
    std::ostringstream name;
    name << "PeriodicUpdater_" << versions.first.asString() << "_" << versions.second.asString() << "_" << role;
    return name.str();
}

} // namespace application::service
