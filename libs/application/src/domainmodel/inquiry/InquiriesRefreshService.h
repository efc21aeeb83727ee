// application::dm::InquiriesRefreshService: refreshes the support requests a view shows.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class InquiriesRefreshService : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "InquiriesRefreshService"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
