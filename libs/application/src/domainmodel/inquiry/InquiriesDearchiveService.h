// application::dm::InquiriesDearchiveService: brings support requests back from a company account's archive.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class InquiriesDearchiveService : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "InquiriesDearchiveService"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
