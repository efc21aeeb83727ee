// application::dm::InquiriesAndArchiveUpdaterService: keeps a company account's support requests and their archive up
// to date.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class InquiriesAndArchiveUpdaterService : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "InquiriesAndArchiveUpdaterService"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
