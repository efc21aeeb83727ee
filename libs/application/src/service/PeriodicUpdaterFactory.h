// application::service::PeriodicUpdaterFactory: the one periodic updater of a version range and a
// component role, made on first use and kept in the facade's local cache under a name built from
// both, so every later request of the same pair gets the same updater.
//
// Lives as long as its facade and is called on the facade's thread, within the caller's call;
// nothing is posted and nothing is locked.
#pragma once

#include "delegate/SmartPtr.h"
#include "vorna/VersionInfo.h"
#include "vorna/VornaEnums.h"

#include <string>

namespace application::dm {
class PeriodicUpdater;
}

namespace application::service {

class DO_Repository;

class PeriodicUpdaterFactory : public hx::smart_ptr::Obj {
public:
    explicit PeriodicUpdaterFactory(DO_Repository* repository);

    SmartPtr<dm::PeriodicUpdater> instance(vorna::VersionRange const& versions, vorna::COMPONENT_ROLE role);
    // The updater of the running product: versions above its own within its major version, and
    // the setup role of its product role.
    SmartPtr<dm::PeriodicUpdater> instanceWithCurrentProperties();

    // "PeriodicUpdater_<first>_<second>_<role>".
    static std::string createObjName(vorna::VersionRange const& versions, vorna::COMPONENT_ROLE role);

private:
    DO_Repository* mRepository;
};

} // namespace application::service
