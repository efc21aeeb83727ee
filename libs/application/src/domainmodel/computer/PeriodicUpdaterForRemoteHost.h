// application::dm::PeriodicUpdaterForRemoteHost: the remote host's periodic update checks, a local singleton the start
// template makes and caches.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class PeriodicUpdaterForRemoteHost : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "PeriodicUpdaterForRemoteHost"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
